#include "FaultWatch.h"

namespace {

struct ReplyFaultCase
{
    const char* name;
    sim::FaultPlan fault;
    int inBufferSize; // 0: the component's own
};

void PrintTo(const ReplyFaultCase& c, std::ostream* out)
{
    *out << c.name;
}

class FaultReplies : public SensorWindowTest, public ::testing::WithParamInterface<ReplyFaultCase>
{
};

// Spoilt replies to a parameter read, to an address read and to polls every
// 50 ms of both registers, then the same polls with the fault gone.
TEST_P(FaultReplies, NeverShowAValueTheLineDidNotCarryAndStayBounded)
{
    const ReplyFaultCase& c = GetParam();
    startWith({.rangeCoefficient = 1500, .direction = 1234});
    if (c.inBufferSize != 0) {
        window->comm().setInBufferSize(c.inBufferSize);
    }
    const int capacity = window->comm().InBufferSize();
    type("txtDataLength", "2");
    type("txtTimerSet", "50");
    sensor->setFault(c.fault);

    click("cmdREAD_4");
    ASSERT_TRUE(waitForLog([](const auto& log) { return replies(log) >= 1; }));
    click("cmdReadAdd");
    ASSERT_TRUE(waitForLog([](const auto& log) { return replies(log) >= 2; }));
    click("cmdOneM");
    ASSERT_TRUE(waitForLog([&](const auto& log) { return spoilt(log, c.fault.kind) >= 4; }));

    sensor->setFault({});
    sensor->setDirection(2345);
    ASSERT_TRUE(waitForText("txtValue_0", "234.5")) << "the window answers again";
    click("cmdStopOnce");

    const CarriedValues carried = carriedBy(sensor->log());
    for (const char* box : kValueBoxes) {
        for (const QString& value : watch->shown(box)) {
            EXPECT_TRUE(carried.forBox(box).contains(value))
                << box << " showed " << value.toStdString();
        }
    }
    EXPECT_LE(watch->mostBuffered(), capacity);
    EXPECT_LE(watch->longestReply(), 3 * capacity);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultReplies,
    ::testing::Values(
        ReplyFaultCase{"Garbage", {.kind = sim::Fault::Garbage}, 0},
        ReplyFaultCase{"ShortReplies", {.kind = sim::Fault::ShortReply}, 0},
        ReplyFaultCase{"BadCrc", {.kind = sim::Fault::BadCrc}, 0},
        ReplyFaultCase{"EveryOtherReplyBadCrc", {.kind = sim::Fault::BadCrc, .every = 2}, 0},
        ReplyFaultCase{"NoiseBursts", {.kind = sim::Fault::Noise, .noiseBytes = 64 * 1024}, 0},
        // Smaller than one read of the pty, so every read overflows it.
        ReplyFaultCase{"NoiseBurstsIntoASmallBuffer", {.kind = sim::Fault::Noise}, 1000}),
    [](const auto& info) { return std::string(info.param.name); });

// Bytes the sensor cannot produce on its own, written in one go as the answer
// to a single query of one register.
struct LineCase
{
    const char* name;
    std::string written;
    std::set<QString> rightly; // what txtValue_0 may show afterwards
};

void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.name;
}

class FaultLine : public WindowOnLine, public ::testing::WithParamInterface<LineCase>
{
};

TEST_P(FaultLine, ExtraBytesNeverReachTheNextExchange)
{
    const LineCase& c = GetParam();
    WindowWatch watch(*window);

    click("comDoOnce");
    ASSERT_EQ(received(*line, 8), "01 03 00 00 00 01 84 0A ");
    const auto written = bytes(c.written);
    line->write(written);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return watch.bytesShown() >= static_cast<qsizetype>(written.size()); }, kWaitMs));
    EXPECT_TRUE(c.rightly.contains(text("txtValue_0"))) << "the reply in front is read";
    for (const QString& value : watch.shown("txtValue_0")) {
        EXPECT_TRUE(c.rightly.contains(value)) << value.toStdString();
    }

    const std::size_t before = watch.shown("txtValue_0").size();
    click("comDoOnce");
    ASSERT_EQ(received(*line, 8), "01 03 00 00 00 01 84 0A ");
    answer("01 03 02 00 64 B9 AF ");
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("txtValue_0") == "10.0"; }, kWaitMs));
    const auto& shown = watch.shown("txtValue_0");
    EXPECT_EQ(std::vector<QString>(shown.begin() + static_cast<long>(before), shown.end()),
              std::vector<QString>{"10.0"})
        << "the next query shows its own answer and nothing left over";
}

INSTANTIATE_TEST_SUITE_P(Contents, FaultLine,
                         ::testing::Values(
                             // 180.0 then 90.0 degrees.
                             LineCase{"TwoRepliesInOneRead",
                                      "01 03 02 07 08 BB B2 01 03 02 03 84 B8 D7 ",
                                      {"180.0", "90.0"}},
                             LineCase{"ReplyWithNoiseBehind",
                                      "01 03 02 07 08 BB B2 5A 00 FF 13 37 C0 DE 01 03 ",
                                      {"180.0"}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
