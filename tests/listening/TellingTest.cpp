#include "listening/Telling.h"
#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <ostream>

// Which side a whole frame is on, from its content and the request the line
// waits on; most rows are the cases where the content alone cannot say.
namespace {

using listening::Side;

struct TellCase
{
    const char* name;
    const char* awaited; // hex; empty when nothing is awaited
    const char* frame;
    Side side;
    bool answers;
};

void PrintTo(const TellCase& c, std::ostream* out)
{
    *out << c.name;
}

class Telling : public ::testing::TestWithParam<TellCase>
{
};

TEST_P(Telling, TellsTheSideByContentThenByOrder)
{
    const TellCase& c = GetParam();
    const auto told = listening::tell(hex(c.frame), hex(c.awaited));
    EXPECT_EQ(told.side, c.side);
    EXPECT_EQ(told.answersAwaited, c.answers);
}

const char* const readOne = "01 03 00 00 00 01 84 0A";
const char* const write = "01 06 0A 05 01 F4 9A 04";

INSTANTIATE_TEST_SUITE_P(
    Table, Telling,
    ::testing::Values(
        // A single write and its echo are the same bytes: the order tells.
        TellCase{"EchoOfTheAwaitedWrite", write, write, Side::Reply, true},
        TellCase{"WriteWithNothingAwaited", "", write, Side::Request, false},
        TellCase{"AnotherWriteToTheSameStation", write, "01 06 0A 05 03 E8 9A AD", Side::Request,
                 false},
        TellCase{"ReadWhileAReadIsAwaited", readOne, readOne, Side::Request, false},
        TellCase{"ReadReply", readOne, "01 03 02 07 08 BB B2", Side::Reply, true},
        TellCase{"ReadReplyWithNothingAwaited", "", "01 03 02 07 08 BB B2", Side::Reply, false},
        // Four bytes where two were asked for: still its station's answer.
        TellCase{"ReadReplyOfAnotherByteCount", readOne, "01 03 04 07 08 00 64 7B 6E", Side::Reply,
                 true},
        TellCase{"ReadReplyToAnotherFunction", "05 04 00 00 00 02 70 4F",
                 "05 03 04 0E 10 00 2A 3D 01", Side::Reply, false},
        // Twenty coils take three bytes: a reply of eight, as long as a
        // request; with eight coils asked it can only be a request.
        TellCase{"CoilReplyOfARequestsLength", "01 01 00 00 00 14 3C 05", "01 01 03 AA BB 0C 6E 9B",
                 Side::Reply, true},
        TellCase{"CoilRequestOfAReplysLength", "01 01 00 00 00 08 3D CC", "01 01 03 AA BB 0C 6E 9B",
                 Side::Request, false},
        TellCase{"Exception", readOne, "01 83 02 C0 F1", Side::Reply, true},
        TellCase{"ExceptionFromAnotherStation", readOne, "02 83 02 30 F1", Side::Reply, false},
        TellCase{"ReplyFromAnotherStation", readOne, "02 03 02 01 2C FC 09", Side::Reply, false},
        TellCase{"AddressReply", "FA 25 02 00 00 01 99 FE", "FA 25 01 07 61 65", Side::Reply, true},
        // The query asked again is a request, not the reply it awaits.
        TellCase{"AddressQueryAskedAgain", "FA 25 02 00 00 01 99 FE", "FA 25 02 00 00 01 99 FE",
                 Side::Request, false},
        TellCase{"MultipleWriteReply", "01 10 00 00 00 02 04 00 0A 00 0B 92 6A",
                 "01 10 00 00 00 02 41 C8", Side::Reply, true},
        TellCase{"MultipleWriteReplyOfAnotherStart", "01 10 00 00 00 02 04 00 0A 00 0B 92 6A",
                 "01 10 00 01 00 02 10 08", Side::Reply, false},
        // A damaged reply is told by its form all the same.
        TellCase{"BadCrcReply", readOne, "01 03 02 07 08 BB B3", Side::Reply, true},
        TellCase{"BadCrcRequest", "", "01 03 00 00 00 01 84 0B", Side::Request, false},
        TellCase{"FunctionOfNoKnownLength", "", "01 41 00 00 51 CC", Side::Unknown, false},
        TellCase{"ThreeBytes", readOne, "01 03 02", Side::Unknown, false},
        TellCase{"ReplyCutShort", readOne, "01 03 02 07 08 BB", Side::Unknown, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Telling, EveryRequestButABroadcastAwaitsAReply)
{
    EXPECT_TRUE(listening::awaitsReply(hex(readOne)));
    EXPECT_TRUE(listening::awaitsReply(hex("FA 25 02 00 00 01 99 FE")));
    EXPECT_FALSE(listening::awaitsReply(hex("00 06 0B 00 00 05 4A 3C")));
}

} // namespace
