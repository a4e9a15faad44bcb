/*
 * Checks how mbap::matchReply decides whether a Modbus TCP reply belongs to the request in flight.
 * Every row of kMatches is held against the same kRequest, and the test compares the kind of
 * mismatch, the yes or no of answers() and the message in why.
 */
#include "link/MbapMatch.h"

#include <gtest/gtest.h>

namespace {

using mbap::Adu;
using mbap::Mismatch;

// The request in flight: transaction 12, a read of register 0 at unit 1.
const Adu kRequest{
    .transaction = 12, .length = 6, .unit = 1, .pdu = {0x03, 0x00, 0x00, 0x00, 0x01}};

struct MatchCase
{
    const char* name;
    Adu reply;
    Mismatch mismatch;
    // Empty exactly in the rows that match.
    const char* why;
};

// GoogleTest finds this by the type's namespace, so it has to stay beside MatchCase; the
// instantiation gives no names, and this puts the row's name in a failure.
void PrintTo(const MatchCase& c, std::ostream* out)
{
    *out << c.name;
}

// An exception answers its request when the function agrees without the high bit: 0x83 fits 03,
// 0x84 does not. Protocol is judged before transaction, and transaction before unit, so a frame
// with several faults reports the first of these.
const MatchCase kMatches[] = {
    {"Answer",
     {.transaction = 12, .length = 5, .unit = 1, .pdu = {0x03, 0x02, 0x07, 0x08}},
     Mismatch::None,
     ""},
    {"Exception",
     {.transaction = 12, .length = 3, .unit = 1, .pdu = {0x83, 0x02}},
     Mismatch::None,
     ""},
    {"GatewayTargetSilent",
     {.transaction = 12, .length = 3, .unit = 1, .pdu = {0x83, 0x0B}},
     Mismatch::None,
     ""},
    {"LateAnswer",
     {.transaction = 11, .length = 5, .unit = 1, .pdu = {0x03, 0x02, 0x07, 0x08}},
     Mismatch::Transaction,
     "应答事务号 11 与请求事务号 12 不符"},
    {"OtherProtocol",
     {.transaction = 12, .protocol = 1, .length = 5, .unit = 1, .pdu = {0x03, 0x02, 0x07, 0x08}},
     Mismatch::Protocol,
     "协议标识 1 不是 Modbus (0)"},
    {"OtherUnit",
     {.transaction = 12, .length = 5, .unit = 2, .pdu = {0x03, 0x02, 0x07, 0x08}},
     Mismatch::Unit,
     "应答单元 2 与请求单元 1 不符"},
    {"OtherFunction",
     {.transaction = 12, .length = 5, .unit = 1, .pdu = {0x04, 0x02, 0x07, 0x08}},
     Mismatch::Function,
     "应答功能码 04 与请求功能码 03 不符"},
    {"ExceptionToOtherFunction",
     {.transaction = 12, .length = 3, .unit = 1, .pdu = {0x84, 0x02}},
     Mismatch::Function,
     "应答功能码 84 与请求功能码 03 不符"},
    {"NoFunction",
     {.transaction = 12, .length = 1, .unit = 1, .pdu = {}},
     Mismatch::Function,
     "应答功能码 （无） 与请求功能码 03 不符"},
    // Checked in order: a frame of another protocol is that first of all.
    {"WrongInEverything",
     {.transaction = 99, .protocol = 7, .length = 3, .unit = 9, .pdu = {0x10, 0x00}},
     Mismatch::Protocol,
     "协议标识 7 不是 Modbus (0)"},
    {"WrongTransactionAndUnit",
     {.transaction = 13, .length = 5, .unit = 2, .pdu = {0x03, 0x02, 0x07, 0x08}},
     Mismatch::Transaction,
     "应答事务号 13 与请求事务号 12 不符"},
};

class MbapMatch : public testing::TestWithParam<MatchCase>
{
};

TEST_P(MbapMatch, TakesOnlyTheAnswerToTheRequestInFlight)
{
    const MatchCase& c = GetParam();
    const mbap::ReplyMatch match = mbap::matchReply(kRequest, c.reply);
    EXPECT_EQ(match.mismatch, c.mismatch);
    // Exceptions count as answers too, a gateway's 0B included.
    EXPECT_EQ(match.answers(), c.mismatch == Mismatch::None);
    EXPECT_EQ(match.why, c.why);
}

INSTANTIATE_TEST_SUITE_P(Replies, MbapMatch, testing::ValuesIn(kMatches));

} // namespace
