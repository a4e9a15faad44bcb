#include "link/ReplyDecoder.h"

#include "link/RequestFrame.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <vector>

namespace {

using rtu::ReplyKind;

std::vector<std::uint8_t> hex(const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    std::istringstream in(text);
    std::string digits;
    while (in >> digits) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits, nullptr, 16)));
    }
    return bytes;
}

// Reply CRCs below were computed independently of the project's code.
struct DecodeCase
{
    const char* name;
    ReplyKind kind;
    int replyLen;
    std::string received;
    std::map<int, std::string> registers; // value box index -> text
    int extraEvents;
    std::optional<std::string> parameter;
    std::optional<std::string> address;
    bool green;
};

class DecodeReply : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(DecodeReply, ShowsWhatTheReplyCarries)
{
    const DecodeCase& c = GetParam();
    const auto bytes = hex(c.received);
    const rtu::DecodedReply out = rtu::decodeReply(c.kind, c.replyLen, bytes, {});

    std::map<int, std::string> registers;
    for (const auto& reg : out.registers) {
        registers[reg.index] = reg.text;
    }
    EXPECT_EQ(registers, c.registers);
    EXPECT_EQ(out.extraEvents, c.extraEvents);
    EXPECT_EQ(out.parameterValue, c.parameter);
    EXPECT_EQ(out.address, c.address);
    EXPECT_EQ(out.green, c.green);
    EXPECT_EQ(out.text.size(), 3 * bytes.size()) << "the whole reply is shown, however long";
}

const DecodeCase decodeCases[] = {
    {"OneRegister",
     ReplyKind::Measurement,
     7,
     "02 03 02 07 08 FF B2",
     {{0, "180.0"}},
     0,
     {},
     {},
     true},
    {"TwoRegisters",
     ReplyKind::Measurement,
     9,
     "02 03 04 07 08 00 64 48 6E",
     {{0, "180.0"}, {1, "100"}},
     1,
     {},
     {},
     true},
    {"ThirdRegisterCountsWithoutABox",
     ReplyKind::Measurement,
     11,
     "01 03 06 07 08 00 64 00 05 40 DF",
     {{0, "180.0"}, {1, "100"}, {2, "5"}},
     2,
     {},
     {},
     true},
    {"SecondRegisterAllOnesShowsZeroAndIsNotCounted",
     ReplyKind::Measurement,
     9,
     "02 03 04 07 08 FF FF 48 35",
     {{0, "180.0"}, {1, "0"}},
     0,
     {},
     {},
     true},
    {"FirstRegisterAllOnes",
     ReplyKind::Measurement,
     7,
     "02 03 02 FF FF FD F4",
     {{0, "6553.5"}},
     0,
     {},
     {},
     true},
    {"SmallValueKeepsLeadingZero",
     ReplyKind::Measurement,
     7,
     "01 03 02 00 05 78 47",
     {{0, "0.5"}},
     0,
     {},
     {},
     true},
    {"LongReplyDecodesLeadingBytes",
     ReplyKind::Measurement,
     7,
     "02 03 02 07 08 FF B2 00 11 22",
     {{0, "180.0"}},
     0,
     {},
     {},
     true},
    {"BadCrcShowsNothing", ReplyKind::Measurement, 7, "02 03 02 07 09 FF B2", {}, 0, {}, {}, false},
    {"ShortReplyShowsNothing", ReplyKind::Measurement, 7, "02 03 02 07", {}, 0, {}, {}, false},
    {"EmptyReplyShowsNothing", ReplyKind::Measurement, 7, "", {}, 0, {}, {}, false},
    {"ParameterValue",
     ReplyKind::ParameterRead,
     7,
     "02 03 02 03 E8 FC FA",
     {},
     0,
     "1000",
     {},
     true},
    {"ParameterWithBadCrc",
     ReplyKind::ParameterRead,
     7,
     "02 03 02 03 E9 FC FA",
     {},
     0,
     {},
     {},
     false},
    {"AddressIsByteThree", ReplyKind::Address, 7, "FA 25 01 07 61 65", {}, 0, {}, "7", true},
    {"AddressReplyTooShortKeepsBoxes", ReplyKind::Address, 7, "FA 25 01", {}, 0, {}, {}, true},
    {"WriteAnswerIsOnlyShown",
     ReplyKind::ParameterWrite,
     6,
     "02 06 0A 05 03 E8 9A 9E",
     {},
     0,
     {},
     {},
     true},
    {"NothingExpected", ReplyKind::None, 11, "02 03 02 07 08 FF B2", {}, 0, {}, {}, true},
};

INSTANTIATE_TEST_SUITE_P(Replies, DecodeReply, ::testing::ValuesIn(decodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeReply, AddressChangeEchoShowsTheNewAddress)
{
    const rtu::RequestFrame change = rtu::addressChangeFrame(1, 2);
    const auto echo = hex("01 06 0B 00 00 02 0A 2F");
    EXPECT_EQ(rtu::decodeReply(ReplyKind::Address, 6, echo, change).address, "2");

    // Any other answer to the change is read at byte 3, as always.
    const auto other = hex("01 06 0B 05 00 02 0A 2F");
    EXPECT_EQ(rtu::decodeReply(ReplyKind::Address, 6, other, change).address, "5");
    // An echo of the address query is not an address change.
    const auto query = hex("FA 25 02 00 00 01 99 FE");
    EXPECT_EQ(rtu::decodeReply(ReplyKind::Address, 7, query, rtu::addressReadFrame()).address, "0");
}

TEST(DecodeReply, NeverReadsPastTheBytesReceived)
{
    // A reply length far beyond what arrived, with every kind: the decoder
    // must stay inside the buffer (the sanitizer build checks the reads).
    const auto bytes = hex("02 03");
    for (auto kind : {ReplyKind::None, ReplyKind::Measurement, ReplyKind::ParameterRead,
                      ReplyKind::ParameterWrite, ReplyKind::Address, static_cast<ReplyKind>(-7)}) {
        const auto out = rtu::decodeReply(kind, 32767, bytes, {});
        EXPECT_EQ(out.text, " 02 03");
        EXPECT_TRUE(out.registers.empty());
    }
}

} // namespace
