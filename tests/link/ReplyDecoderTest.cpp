#include "link/ReplyDecoder.h"
#include "support/HexBytes.h"
#include "support/ReplyCases.h"

#include "link/RequestFrame.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using rtu::ReplyFault;
using rtu::ReplyKind;

// Frames and CRCs below were computed independently of the project's code
// (Python's own CRC-16 loop); a CRC is given as the 16-bit value whose
// low-order byte goes first on the wire.
struct DecodeCase
{
    const char* name;
    ReplyKind kind;
    int replyLen;
    std::string request;
    std::string received;
    std::map<int, int> registers; // place in the reply -> value
    std::optional<int> parameter;
    std::optional<int> address;
    bool taken;
    rtu::ReplyVerdict refused;
};

void PrintTo(const DecodeCase& c, std::ostream* out)
{
    *out << c.name;
}

class DecodeReply : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(DecodeReply, TakesOnlyAReplyToTheRequest)
{
    const DecodeCase& c = GetParam();
    const auto request = hex(c.request);
    const rtu::DecodedReply out = rtu::decodeReply(c.kind, c.replyLen, hex(c.received), request);

    std::map<int, int> registers;
    for (const auto& reg : out.registers) {
        registers[reg.index] = reg.value;
    }
    EXPECT_EQ(registers, c.registers);
    EXPECT_EQ(out.parameterValue, c.parameter);
    EXPECT_EQ(out.address, c.address);
    EXPECT_EQ(out.taken(), c.taken);
    EXPECT_EQ(out.refused.fault, c.refused.fault);
    EXPECT_EQ(out.refused.expected, c.refused.expected);
    EXPECT_EQ(out.refused.received, c.refused.received);
    EXPECT_EQ(out.refused.position, c.refused.position);
}

const char* const query21 = "02 03 00 00 00 01 84 39";
const char* const query22 = "02 03 00 00 00 02 C4 38";
const char* const read2 = "02 03 00 05 00 01 94 38";
const char* const addressQuery = "FA 25 02 00 00 01 99 FE";
const char* const change12 = "01 06 0B 00 00 02 0A 2F";

const DecodeCase decodeCases[] = {
    // Measurements.
    {"OneRegister",
     ReplyKind::Measurement,
     7,
     query21,
     "02 03 02 07 08 FF B2",
     {{0, 1800}},
     {},
     {},
     true,
     {}},
    {"TwoRegisters",
     ReplyKind::Measurement,
     9,
     query22,
     "02 03 04 07 08 00 64 48 6E",
     {{0, 1800}, {1, 100}},
     {},
     {},
     true,
     {}},
    {"ThreeRegisters",
     ReplyKind::Measurement,
     11,
     "01 03 00 00 00 03 05 CB",
     "01 03 06 07 08 00 64 00 05 40 DF",
     {{0, 1800}, {1, 100}, {2, 5}},
     {},
     {},
     true,
     {}},
    {"AllOnesIsAValueToo",
     ReplyKind::Measurement,
     9,
     query22,
     "02 03 04 07 08 FF FF 48 35",
     {{0, 1800}, {1, 65535}},
     {},
     {},
     true,
     {}},
    {"LongReplyDecodesLeadingBytes",
     ReplyKind::Measurement,
     7,
     query21,
     "02 03 02 07 08 FF B2 00 11 22",
     {{0, 1800}},
     {},
     {},
     true,
     {}},
    {"BadCrc",
     ReplyKind::Measurement,
     7,
     query21,
     "02 03 02 07 09 FF B2",
     {},
     {},
     {},
     false,
     {ReplyFault::Crc, 0x723E, 0xB2FF}},
    {"Short",
     ReplyKind::Measurement,
     7,
     query21,
     "02 03 02 07",
     {},
     {},
     {},
     false,
     {ReplyFault::Short, 7, 4}},
    {"Empty", ReplyKind::Measurement, 7, query21, "", {}, {}, {}, false, {ReplyFault::Short, 7, 0}},
    {"AnotherStation",
     ReplyKind::Measurement,
     7,
     "01 03 00 00 00 01 84 0A",
     "02 03 02 07 08 FF B2",
     {},
     {},
     {},
     false,
     {ReplyFault::Station, 1, 2}},
    {"WrongFunction",
     ReplyKind::Measurement,
     7,
     query21,
     "02 04 02 07 08 FE C6",
     {},
     {},
     {},
     false,
     {ReplyFault::Function, 3, 4}},
    {"WrongByteCount",
     ReplyKind::Measurement,
     7,
     query21,
     "02 03 04 07 08 1F B3",
     {},
     {},
     {},
     false,
     {ReplyFault::ByteCount, 2, 4}},
    // A two-register reply cut at the seven bytes a one-register read waits for.
    {"LateTwoRegisterReplyAfterARead",
     ReplyKind::ParameterRead,
     7,
     read2,
     "02 03 04 07 08 00 64 48 6E",
     {},
     {},
     {},
     false,
     {ReplyFault::Crc, 0xB31F, 0x6400}},
    // Parameter reads.
    {"ParameterValue",
     ReplyKind::ParameterRead,
     7,
     read2,
     "02 03 02 03 E8 FC FA",
     {},
     1000,
     {},
     true,
     {}},
    {"ParameterWithBadCrc",
     ReplyKind::ParameterRead,
     7,
     read2,
     "02 03 02 03 E9 FC FA",
     {},
     {},
     {},
     false,
     {ReplyFault::Crc, 0x3A3D, 0xFAFC}},
    {"ParameterFromAnotherStation",
     ReplyKind::ParameterRead,
     7,
     read2,
     "01 03 02 03 E8 B8 FA",
     {},
     {},
     {},
     false,
     {ReplyFault::Station, 2, 1}},
    // One register of the same station and function looks the same on the
    // line whether it answers a query or a parameter read: a late query
    // reply is still taken for the read.
    {"LookAlikeQueryReplyIsTakenForTheRead",
     ReplyKind::ParameterRead,
     7,
     read2,
     "02 03 02 07 08 FF B2",
     {},
     1800,
     {},
     true,
     {}},
    // Address query: six bytes, FA 25 01, the address, the CRC.
    {"AddressIsByteThree",
     ReplyKind::Address,
     7,
     addressQuery,
     "FA 25 01 07 61 65",
     {},
     {},
     7,
     true,
     {}},
    {"AddressWithBadCrc",
     ReplyKind::Address,
     7,
     addressQuery,
     "FA 25 01 07 61 66",
     {},
     {},
     {},
     false,
     {ReplyFault::Crc, 0x6561, 0x6661}},
    {"AddressReplyTooShort",
     ReplyKind::Address,
     7,
     addressQuery,
     "FA 25 01",
     {},
     {},
     {},
     false,
     {ReplyFault::Short, 6, 3}},
    {"AddressReplyWithWrongCount",
     ReplyKind::Address,
     7,
     addressQuery,
     "FA 25 02 07 61 95",
     {},
     {},
     {},
     false,
     {ReplyFault::ByteCount, 1, 2}},
    {"StrayBytesAsAnAddressReply",
     ReplyKind::Address,
     7,
     addressQuery,
     "12 34 56 78 9A BC",
     {},
     {},
     {},
     false,
     {ReplyFault::Crc, 0x107B, 0xBC9A}},
    // Address change: only the echo of the frame sent.
    {"ChangeEchoCarriesTheNewAddress",
     ReplyKind::Address,
     6,
     change12,
     "01 06 0B 00 00 02 0A 2F",
     {},
     {},
     2,
     true,
     {}},
    {"ChangeEchoBeforeItsCrc",
     ReplyKind::Address,
     6,
     change12,
     "01 06 0B 00 00 02",
     {},
     {},
     2,
     true,
     {}},
    {"ChangeEchoWithBadCrc",
     ReplyKind::Address,
     6,
     change12,
     "01 06 0B 00 00 02 0A 2E",
     {},
     {},
     {},
     false,
     {ReplyFault::Crc, 0x2F0A, 0x2E0A}},
    {"ChangeAnsweredByAnotherFrame",
     ReplyKind::Address,
     6,
     change12,
     "01 06 0B 05 00 02 0A 2F",
     {},
     {},
     {},
     false,
     {ReplyFault::NotEcho, 0x00, 0x05, 3}},
    {"ChangeAnsweredTooShort",
     ReplyKind::Address,
     6,
     change12,
     "01 06 0B",
     {},
     {},
     {},
     false,
     {ReplyFault::Short, 6, 3}},
    // Kinds that decode nothing.
    {"WriteAnswerIsOnlyShown",
     ReplyKind::ParameterWrite,
     6,
     "02 06 0A 05 03 E8 9A 9E",
     "02 06 0A 05 03 E8 9A 9E",
     {},
     {},
     {},
     true,
     {}},
    {"NothingExpected", ReplyKind::None, 11, "", "02 03 02 07 08 FF B2", {}, {}, {}, true, {}},
};

INSTANTIATE_TEST_SUITE_P(Replies, DecodeReply, ::testing::ValuesIn(decodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeReply, AReplyIsTakenOnce)
{
    // After a reply has been handled, even a perfect answer to the request
    // decodes into nothing, whatever the kind.
    const struct
    {
        ReplyKind kind;
        int replyLen;
        const char* request;
        const char* received;
    } cases[] = {
        {ReplyKind::Measurement, 7, query21, "02 03 02 07 08 FF B2"},
        {ReplyKind::ParameterRead, 7, read2, "02 03 02 03 E8 FC FA"},
        {ReplyKind::Address, 7, addressQuery, "FA 25 01 07 61 65"},
        {ReplyKind::Address, 6, change12, "01 06 0B 00 00 02 0A 2F"},
        {ReplyKind::None, 11, "", "12 34 56 78 9A BC"},
    };
    for (const auto& c : cases) {
        const auto out =
            rtu::decodeReply(c.kind, c.replyLen, hex(c.received), hex(c.request), true);
        EXPECT_TRUE(out.registers.empty() && !out.parameterValue && !out.address) << c.received;
        EXPECT_FALSE(out.taken());
        EXPECT_EQ(out.refused.fault, ReplyFault::AlreadyTaken);
    }
}

TEST(DecodeReply, NeverReadsPastTheBytesReceived)
{
    // A reply length far beyond what arrived, with every kind: the decoder
    // must stay inside the buffer (the sanitizer build checks the reads).
    const auto bytes = hex("02 03");
    const auto request = rtu::queryFrame(2, 3, 0, 1);
    for (auto kind : {ReplyKind::None, ReplyKind::Measurement, ReplyKind::ParameterRead,
                      ReplyKind::ParameterWrite, ReplyKind::Address, static_cast<ReplyKind>(-7)}) {
        for (int replyLen : {32767, 0, -5, 3}) {
            const auto out = rtu::decodeReply(kind, replyLen, bytes, request);
            EXPECT_TRUE(out.registers.empty());
            EXPECT_FALSE(out.parameterValue);
        }
    }
}

class DecodeSharedReplies : public ::testing::TestWithParam<ReplyCase>
{
};

// The window's decoder on the replies every path must agree on: it takes
// only the reply to the request, with register 0 as sent; an exception is
// fewer bytes than a measurement needs (the window shows it as a reply cut
// short); the others are refused with a reason.
TEST_P(DecodeSharedReplies, TakesOnlyWhatAnswersTheRequest)
{
    const ReplyCase& c = GetParam();
    const auto request = hex(c.request);
    const int replyLen = 5 + 2 * request[5];
    const rtu::DecodedReply out =
        rtu::decodeReply(ReplyKind::Measurement, replyLen, hex(c.reply), request);
    if (c.verdict == ReplyCase::Verdict::Taken) {
        EXPECT_EQ(out.refused.fault, ReplyFault::None);
        ASSERT_FALSE(out.registers.empty());
        EXPECT_EQ(out.registers.front().value, c.value);
        return;
    }
    EXPECT_TRUE(out.registers.empty());
    EXPECT_FALSE(out.taken());
    switch (c.verdict) {
    case ReplyCase::Verdict::Exception:
        EXPECT_EQ(out.refused.fault, ReplyFault::Short);
        break;
    case ReplyCase::Verdict::NotOurs:
        EXPECT_TRUE(out.refused.fault == ReplyFault::Station ||
                    out.refused.fault == ReplyFault::Function);
        break;
    default:
        EXPECT_NE(out.refused.fault, ReplyFault::None);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Shared, DecodeSharedReplies, ::testing::ValuesIn(replyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
