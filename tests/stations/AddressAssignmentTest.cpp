#include "stations/AddressAssignment.h"

#include "ModelLine.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace std::chrono_literals;
using stations::AddressAssignment;
using stations::AssignmentRange;
using stations::Exchange;
using stations::Outcome;
using Step = AddressAssignment::Step;
using Tone = AddressAssignment::Tone;
using Progress = AddressAssignment::Progress;

const AddressAssignment::WallTime kWall = AddressAssignment::WallTime{} + 24h * 20000;

struct Sent
{
    Step step;
    rtu::RequestFrame frame;
};

// Drives the assignment on the line as the dialog and the command line do,
// for `asks` requests or until it has nothing more to send. Every request
// it sends, and every turn that ended, are kept.
class Bench
{
public:
    explicit Bench(AssignmentRange range) : assignment(range, line.now) {}

    void run(int asks)
    {
        for (int i = 0; i < asks; ++i) {
            if (!step()) {
                return;
            }
        }
    }
    // Runs until `done` holds after a settle, at most `asks` requests.
    bool runUntil(const std::function<bool()>& done, int asks = 100)
    {
        for (int i = 0; i < asks; ++i) {
            if (!step()) {
                return done();
            }
            if (done()) {
                return true;
            }
        }
        return false;
    }
    bool step()
    {
        const auto upcoming = assignment.upcoming();
        if (!upcoming) {
            return false;
        }
        line.waitUntil(upcoming->notBefore);
        const auto ask = assignment.begin(line.now);
        EXPECT_TRUE(ask);
        if (!ask) {
            return false;
        }
        EXPECT_FALSE(assignment.upcoming()) << "a second request while one is in flight";
        sent.push_back({ask->step, ask->frame});
        const Exchange exchange = line.exchange(ask->frame, ask->timeout);
        const Progress progress = assignment.settle(exchange, line.now, kWall);
        if (progress != Progress::None) {
            ended.push_back(progress);
        }
        return true;
    }
    int changesSent() const
    {
        return static_cast<int>(std::count_if(
            sent.begin(), sent.end(), [](const Sent& s) { return s.step == Step::Change; }));
    }
    ModelLine line;
    AddressAssignment assignment;
    std::vector<Sent> sent;
    std::vector<Progress> ended;
};

TEST(AddressAssignment, GivesThreeSensorsTheirAddressesOneAfterTheOther)
{
    Bench bench(AssignmentRange{2, 4, 1});
    EXPECT_EQ(bench.assignment.prompt().text, "请接上一台新传感器（出厂地址 1）");

    // Nobody on the line yet: the query is repeated, nothing else is sent.
    bench.run(5);
    for (const Sent& s : bench.sent) {
        EXPECT_EQ(s.step, Step::AddressQuery);
        EXPECT_EQ(s.frame, (rtu::RequestFrame{0xFA, 0x25, 0x02, 0x00, 0x00, 0x01, 0x99, 0xFE}));
    }
    EXPECT_EQ(bench.assignment.prompt().tone, Tone::Waiting);

    const sim::SensorModel* first = &bench.line.plug(1);
    bench.assignment.setSerialNumber("WX-0001");
    bench.sent.clear();
    ASSERT_TRUE(bench.runUntil([&] { return !bench.ended.empty(); }));
    EXPECT_EQ(first->address(), 2);
    EXPECT_EQ(bench.ended.back(), Progress::Assigned);
    EXPECT_EQ(bench.assignment.prompt().text, "已分配 2 号，请接下一台");
    EXPECT_EQ(bench.assignment.prompt().tone, Tone::Assigned);
    EXPECT_EQ(bench.assignment.serialNumber(), "") << "taken into the log";
    // The query until it answered, a read where the sensor is to go, the
    // change, a read where it went.
    ASSERT_GE(bench.sent.size(), 4U);
    const auto tail = std::vector<Sent>(bench.sent.end() - 4, bench.sent.end());
    EXPECT_EQ(tail[0].step, Step::AddressQuery);
    EXPECT_EQ(tail[1].step, Step::CheckNext);
    EXPECT_EQ(tail[1].frame, rtu::queryFrame(2, 3, 0, 1));
    EXPECT_EQ(tail[2].step, Step::Change);
    EXPECT_EQ(tail[2].frame, rtu::addressChangeFrame(1, 2));
    EXPECT_EQ(tail[3].step, Step::Confirm);
    EXPECT_EQ(tail[3].frame, rtu::queryFrame(2, 3, 0, 1));

    // Still plugged in, it answers the query with its new address: no second
    // change, the prompt stays.
    bench.run(10);
    EXPECT_EQ(bench.changesSent(), 1);
    EXPECT_EQ(bench.assignment.prompt().text, "已分配 2 号，请接下一台");

    // Unplugged, a silence; then the next one at the factory address.
    bench.line.unplug(*first);
    bench.run(3);
    const sim::SensorModel* second = &bench.line.plug(1);
    ASSERT_TRUE(bench.runUntil([&] { return bench.ended.size() == 2; }));
    EXPECT_EQ(second->address(), 3);
    EXPECT_EQ(bench.assignment.prompt().text, "已分配 3 号，请接下一台");

    // The third is swapped in before a query went unanswered: its factory
    // address can only be a new sensor, since the one before now has 3.
    bench.line.unplug(*second);
    const sim::SensorModel* third = &bench.line.plug(1);
    bench.assignment.setSerialNumber("WX-0003, \"rack B\"");
    ASSERT_TRUE(bench.runUntil([&] { return bench.ended.size() == 3; }));
    EXPECT_EQ(third->address(), 4);
    EXPECT_EQ(bench.assignment.prompt().text, "已分配 4 号，2-4 号已全部分配");
    EXPECT_EQ(bench.assignment.prompt().tone, Tone::Finished);
    EXPECT_TRUE(bench.assignment.finished());
    EXPECT_FALSE(bench.assignment.upcoming()) << "nothing more to send once the last is given";
    EXPECT_EQ(bench.changesSent(), 3);

    const auto& log = bench.assignment.log();
    ASSERT_EQ(log.size(), 3U);
    const std::vector<std::tuple<int, int, std::string>> rows{
        {1, 2, "WX-0001"}, {1, 3, ""}, {1, 4, "WX-0003, \"rack B\""}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(log[i].oldAddress, std::get<0>(rows[i]));
        EXPECT_EQ(log[i].newAddress, std::get<1>(rows[i]));
        EXPECT_EQ(log[i].serialNumber, std::get<2>(rows[i]));
        EXPECT_TRUE(log[i].assigned);
        EXPECT_EQ(log[i].result, "已分配");
        EXPECT_EQ(log[i].at, kWall);
    }
}

// Lines on which no address may be changed, and what the operator is told.
struct RefusalCase
{
    const char* name;
    std::function<std::vector<const sim::SensorModel*>(ModelLine&)> setUp;
    std::string prompt;
    std::vector<std::uint8_t> addressesAfter; // of the sensors plugged, in order
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class Refusals : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P(Refusals, ChangeNoAddressAndSayWhy)
{
    const RefusalCase& c = GetParam();
    Bench bench(AssignmentRange{2, 8, 1});
    const auto plugged = c.setUp(bench.line);
    bench.run(30);
    EXPECT_EQ(bench.changesSent(), 0);
    EXPECT_EQ(bench.assignment.prompt().text, c.prompt);
    EXPECT_EQ(bench.assignment.prompt().tone, Tone::Refused);
    EXPECT_TRUE(bench.assignment.log().empty());
    EXPECT_EQ(bench.assignment.nextAddress(), 2);
    std::vector<std::uint8_t> addresses;
    for (const auto* sensor : plugged) {
        addresses.push_back(sensor->address());
    }
    EXPECT_EQ(addresses, c.addressesAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Refusals,
    ::testing::Values(
        // Both answer the query and spoil each other's reply.
        RefusalCase{"TwoSensorsAnswer",
                    [](ModelLine& line) {
                        return std::vector<const sim::SensorModel*>{&line.plug(1), &line.plug(1)};
                    },
                    "线上有多个传感器？",
                    {1, 1}},
        RefusalCase{"TwoSensorsAtDifferentAddresses",
                    [](ModelLine& line) {
                        return std::vector<const sim::SensorModel*>{&line.plug(1), &line.plug(5)};
                    },
                    "线上有多个传感器？",
                    {1, 5}},
        // As the simulator stands for two stations: the query is answered by
        // the first, and the second sits at the next address.
        RefusalCase{"NextAddressTaken",
                    [](ModelLine& line) {
                        return std::vector<const sim::SensorModel*>{&line.plug(1, 1800, {2})};
                    },
                    "2 号地址已有传感器应答，未更改地址",
                    {1}},
        RefusalCase{
            "NotAtTheFactoryAddress",
            [](ModelLine& line) { return std::vector<const sim::SensorModel*>{&line.plug(9)}; },
            "线上传感器的地址是 9，不是出厂地址 1",
            {9}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AddressAssignment, GoesOnOnceTheLineIsPutRight)
{
    Bench bench(AssignmentRange{2, 8, 1});
    const auto& a = bench.line.plug(1);
    const auto& b = bench.line.plug(1);
    bench.run(5);
    ASSERT_EQ(bench.assignment.prompt().text, "线上有多个传感器？");
    bench.line.unplug(b);
    ASSERT_TRUE(bench.runUntil([&] { return !bench.ended.empty(); }));
    EXPECT_EQ(a.address(), 2);
    EXPECT_EQ(bench.changesSent(), 1);

    // The next sensor comes with a neighbour at address 3 that ignores the
    // query: refused while it is there, assigned once it has gone.
    bench.line.unplug(a);
    bench.run(3);
    const auto& withNeighbour = bench.line.plug(1, 1800, {3});
    bench.run(12);
    EXPECT_EQ(bench.assignment.prompt().text, "3 号地址已有传感器应答，未更改地址");
    EXPECT_EQ(bench.changesSent(), 1);
    bench.line.unplug(withNeighbour);
    const auto& alone = bench.line.plug(1);
    ASSERT_TRUE(bench.runUntil([&] { return bench.ended.size() == 2; }));
    EXPECT_EQ(alone.address(), 3);
}

TEST(AddressAssignment, ASensorGivenAnAddressBeforeIsNotTakenAgain)
{
    Bench bench(AssignmentRange{2, 8, 1});
    const auto* sensor = &bench.line.plug(1);
    ASSERT_TRUE(bench.runUntil([&] { return !bench.ended.empty(); }));
    bench.line.unplug(*sensor);
    bench.run(3);
    // Plugged in again after a silence, with the address it was given.
    bench.line.plug(2);
    bench.run(10);
    EXPECT_EQ(bench.assignment.prompt().text, "这台已分配为 2 号，请接下一台");
    EXPECT_EQ(bench.changesSent(), 1);
    EXPECT_EQ(bench.assignment.nextAddress(), 3);
}

TEST(AddressAssignment, ASensorAlreadyAtTheFirstAddressKeepsItAndIsNotTakenTwice)
{
    // New sensors come with 1, and 1 is the first to give.
    Bench bench(AssignmentRange{1, 3, 1});
    const auto* first = &bench.line.plug(1);
    ASSERT_TRUE(bench.runUntil([&] { return !bench.ended.empty(); }));
    EXPECT_EQ(bench.changesSent(), 0) << "nothing to change";
    EXPECT_EQ(bench.assignment.log().back().newAddress, 1);
    EXPECT_EQ(bench.assignment.prompt().text, "已分配 1 号，请接下一台");

    // Its answer looks like a new sensor's: only a silence tells the next.
    bench.run(10);
    EXPECT_EQ(bench.assignment.log().size(), 1U);
    EXPECT_EQ(first->address(), 1);
    bench.line.unplug(*first);
    bench.run(2);
    const auto& second = bench.line.plug(1);
    ASSERT_TRUE(bench.runUntil([&] { return bench.ended.size() == 2; }));
    EXPECT_EQ(second.address(), 2);
}

// Exchanges fed by hand, for what the simulated sensor never does.
class Fed : public ::testing::Test
{
protected:
    AddressAssignment::Ask take()
    {
        const auto upcoming = assignment.upcoming();
        EXPECT_TRUE(upcoming);
        now = std::max(now, upcoming->notBefore);
        return *assignment.begin(now);
    }
    Progress feed(Step expected, Exchange exchange, std::chrono::milliseconds took = 20ms)
    {
        const auto ask = take();
        EXPECT_EQ(ask.step, expected);
        now += took;
        return assignment.settle(exchange, now, kWall);
    }
    static std::vector<std::uint8_t> addressReply(std::uint8_t address)
    {
        std::vector<std::uint8_t> reply{0xFA, 0x25, 0x01, address};
        sim::appendCrc(reply);
        return reply;
    }
    static std::vector<std::uint8_t> readReply(std::uint8_t station)
    {
        std::vector<std::uint8_t> reply{station, 0x03, 0x02, 0x07, 0x08};
        sim::appendCrc(reply);
        return reply;
    }
    void reachChange()
    {
        feed(Step::AddressQuery, {Outcome::Answered, factory, 0});
        feed(Step::CheckNext, {Outcome::TimedOut, {}, 0}, 200ms);
    }

    ModelLine::TimePoint now{};
    AddressAssignment assignment{AssignmentRange{5, 6, 1}, now};
    const std::vector<std::uint8_t> factory = addressReply(1);
    const Exchange silence{Outcome::TimedOut, {}, 0};
};

TEST_F(Fed, AChangeTheSensorRefusesEndsItsTurnUntilItIsUnplugged)
{
    reachChange();
    assignment.setSerialNumber("SN9");
    EXPECT_EQ(feed(Step::Change, {Outcome::Exception, {}, 0x03}), Progress::Failed);
    EXPECT_EQ(assignment.prompt().tone, Tone::Failed);
    EXPECT_EQ(assignment.prompt().text, "传感器拒绝改为 5 号（异常 03 非法数据值）");
    ASSERT_EQ(assignment.log().size(), 1U);
    EXPECT_FALSE(assignment.log()[0].assigned);
    EXPECT_EQ(assignment.log()[0].result, "拒绝：异常 03 非法数据值");
    EXPECT_EQ(assignment.log()[0].serialNumber, "SN9");
    EXPECT_EQ(assignment.nextAddress(), 5) << "the address is still free";

    // The same sensor still answers with the factory address: not tried again.
    for (int i = 0; i < 5; ++i) {
        feed(Step::AddressQuery, {Outcome::Answered, factory, 0});
    }
    feed(Step::AddressQuery, silence, 200ms);
    feed(Step::AddressQuery, {Outcome::Answered, factory, 0});
    EXPECT_EQ(take().step, Step::CheckNext) << "a new sensor after the silence";
}

TEST_F(Fed, ASensorThatDoesNotAnswerAtItsNewAddressIsLoggedAsFailed)
{
    reachChange();
    feed(Step::Change, {Outcome::Answered, {}, 0});
    const auto first = take();
    EXPECT_EQ(first.step, Step::Confirm);
    EXPECT_EQ(first.frame, rtu::queryFrame(5, 3, 0, 1));
    now += 200ms;
    EXPECT_EQ(assignment.settle(silence, now, kWall), Progress::None);
    // Read again after a pause, three reads in all.
    const auto again = assignment.upcoming();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->notBefore, now + AddressAssignment::Timing{}.pause);
    EXPECT_EQ(feed(Step::Confirm, {Outcome::Damaged, {}, 0}), Progress::None);
    EXPECT_EQ(feed(Step::Confirm, silence, 200ms), Progress::Failed);
    EXPECT_EQ(assignment.prompt().text, "改为 5 号后无应答");
    EXPECT_EQ(assignment.log().back().result, "改后无应答");
    EXPECT_EQ(assignment.nextAddress(), 5);
    EXPECT_EQ(take().step, Step::AddressQuery);
}

TEST_F(Fed, AnEchoLostOnTheWayIsConfirmedByTheReadAtTheNewAddress)
{
    reachChange();
    EXPECT_EQ(feed(Step::Change, silence, 500ms), Progress::None);
    const auto reply = readReply(5);
    EXPECT_EQ(feed(Step::Confirm, {Outcome::Answered, reply, 0}), Progress::Assigned);
    EXPECT_EQ(assignment.prompt().text, "已分配 5 号，请接下一台");
}

TEST_F(Fed, AReadAnsweredBySomeoneElseDoesNotConfirm)
{
    reachChange();
    feed(Step::Change, {Outcome::Answered, {}, 0});
    const auto stray = readReply(1);
    EXPECT_EQ(feed(Step::Confirm, {Outcome::Answered, stray, 0}), Progress::None);
    EXPECT_TRUE(assignment.log().empty());
}

TEST_F(Fed, AnyAnswerAtTheNextAddressKeepsItFromBeingGiven)
{
    const auto reply = readReply(5);
    for (const Exchange& there :
         {Exchange{Outcome::Answered, reply, 0}, Exchange{Outcome::Exception, {}, 0x02},
          Exchange{Outcome::Damaged, {}, 0}}) {
        feed(Step::AddressQuery, {Outcome::Answered, factory, 0});
        feed(Step::CheckNext, there);
        EXPECT_EQ(assignment.prompt().text, "5 号地址已有传感器应答，未更改地址");
        EXPECT_EQ(take().step, Step::AddressQuery);
        assignment.cancel();
    }
}

TEST_F(Fed, WaitsAPauseBetweenQueriesAndGivesEachRequestItsTimeOut)
{
    const auto query = take();
    EXPECT_EQ(query.timeout, 200ms);
    now += 200ms;
    assignment.settle(silence, now, kWall);
    EXPECT_EQ(assignment.upcoming()->notBefore, now + 200ms);
    EXPECT_FALSE(assignment.begin(now + 199ms));
    feed(Step::AddressQuery, {Outcome::Answered, factory, 0});
    // From a sensor found on, each step follows the last at once.
    EXPECT_EQ(assignment.upcoming()->notBefore, now);
    feed(Step::CheckNext, silence, 200ms);
    const auto change = take();
    EXPECT_EQ(change.timeout, 500ms);
    EXPECT_EQ(change.frame, rtu::addressChangeFrame(1, 5));
}

TEST_F(Fed, AFrameThatIsNoAddressReplyIsTakenForTwoAnswering)
{
    const auto notAnAddress = readReply(1);
    feed(Step::AddressQuery, {Outcome::Answered, notAnAddress, 0});
    EXPECT_EQ(assignment.prompt().text, "线上有多个传感器？");
    feed(Step::AddressQuery, {Outcome::Exception, {}, 0x01});
    EXPECT_EQ(assignment.prompt().text, "地址查询得到异常应答（01 非法功能），未更改地址");
    // A silence clears a refusal.
    feed(Step::AddressQuery, silence, 200ms);
    EXPECT_EQ(assignment.prompt().text, "请接上一台新传感器（出厂地址 1）");
}

} // namespace
