#include "LineTap.h"
#include "SimulatedSensor.h"
#include "TempFolder.h"

#include "listening/FrameRow.h"
#include "listening/ListeningSession.h"
#include "listening/RegistersRead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

// The simulated sensor playing another master as well, heard for a few
// seconds at 100 ms through the tool's end of its pseudo-terminal, opened
// for reading only: every frame the other master and the sensor put on the
// line is heard in order, on its side, with its meaning; the faults show as
// they were made; and the sensor heard nothing from the tool.
namespace {

using namespace std::chrono_literals;
using listening::HeardFrame;
using listening::Side;
using sim::Exchange;
using sim::MasterFault;

constexpr std::size_t kExchanges = 20;
// Generous, since a loaded machine may be slow; the wait ends once the
// frames are in.
constexpr auto kPatience = 30s;

struct LineCase
{
    const char* name;
    int rate;
    bool pace; // the frames at wire speed, so they come a byte or two a read
    sim::MasterSettings master;
    const char* goodReply; // how the meaning of an intact reply begins
    const char* exception; // the meaning of the exception reply
};

void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.name;
}

bool isMasterRequest(const Exchange& entry)
{
    return entry.kind == Exchange::Kind::Reply && entry.note.starts_with("master request");
}

bool noted(const Exchange& entry, const char* fault)
{
    return entry.note.ends_with(std::string(": ") + fault);
}

class ListeningToThePlayedMaster : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(ListeningToThePlayedMaster, HearsBothSidesInOrderAndSendsNothing)
{
    const LineCase& c = GetParam();
    TempFolder folder;
    sim::SensorOptions options;
    options.direction = 1800;
    options.lineRate = c.rate;
    options.pace = c.pace;
    options.master = c.master;
    sim::SimulatedSensor sensor(folder.path(), 3, options);
    LineTap tap(sensor.linkPath(), c.rate);
    listening::ListeningSession session(c.rate);

    // Until the exchanges and the request after them (which settles the
    // last) are all in: the sensor's log says what went on the line.
    std::vector<Exchange> played;
    std::vector<HeardFrame> heard;
    std::size_t bytesRead = 0;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
        const std::vector<Exchange> log = sensor.log();
        std::size_t requests = 0;
        std::size_t bytesDue = 0;
        played.clear();
        for (const Exchange& entry : log) {
            requests += isMasterRequest(entry) ? 1 : 0;
            if (requests > kExchanges + 1) {
                break;
            }
            played.push_back(entry);
            bytesDue += entry.bytes.size();
        }
        if (requests > kExchanges && bytesRead >= bytesDue) {
            break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << bytesRead << " of " << bytesDue << " bytes heard";
        const LineTap::Chunk chunk = tap.read(20ms);
        if (!chunk.bytes.empty()) {
            bytesRead += chunk.bytes.size();
            session.received(chunk.bytes, chunk.atNs);
        } else {
            session.poll(std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
        }
        for (HeardFrame& frame : session.take()) {
            heard.push_back(std::move(frame));
        }
    }
    for (HeardFrame& frame : session.finish()) {
        heard.push_back(std::move(frame));
    }

    ASSERT_EQ(heard.size(), played.size());
    std::size_t unanswered = 0, badCrcRequests = 0, badCrc = 0, exceptions = 0, replies = 0;
    for (std::size_t i = 0; i < played.size(); ++i) {
        const Exchange& entry = played[i];
        const HeardFrame& frame = heard[i];
        const listening::FrameRow row = listening::frameRow(frame);
        SCOPED_TRACE("frame " + std::to_string(i) + ": " + row.hex + " (" + entry.note + ")");
        ASSERT_EQ(entry.kind, Exchange::Kind::Reply) << "the sensor heard something";
        EXPECT_EQ(frame.bytes, entry.bytes);
        if (isMasterRequest(entry)) {
            EXPECT_EQ(frame.side, Side::Request);
            EXPECT_EQ(row.meaning.rfind("请求：", 0), 0U) << row.meaning;
            const bool noReply = noted(entry, "no-reply") || noted(entry, "request-crc");
            EXPECT_EQ(frame.crcCorrect, !noted(entry, "request-crc"));
            badCrcRequests += noted(entry, "request-crc") ? 1 : 0;
            // The last request has no request after it to settle it.
            if (i + 1 < played.size()) {
                EXPECT_EQ(frame.unanswered, noReply);
                EXPECT_EQ(row.replyMs, noReply ? "无应答" : "");
            }
            unanswered += noReply && i + 1 < played.size() ? 1 : 0;
            continue;
        }
        ++replies;
        EXPECT_EQ(frame.side, Side::Reply);
        ASSERT_GT(i, 0U);
        EXPECT_EQ(frame.answers, heard[i - 1].seq);
        EXPECT_GT(frame.replyNs, 0);
        EXPECT_LT(frame.replyNs, 100'000'000);
        if (noted(entry, "reply-crc")) {
            ++badCrc;
            EXPECT_FALSE(frame.crcCorrect);
            EXPECT_EQ(row.crc.rfind("错误", 0), 0U) << row.crc;
            EXPECT_EQ(listening::directionRead(frame, 1), std::nullopt);
        } else if (noted(entry, "exception")) {
            ++exceptions;
            EXPECT_TRUE(frame.crcCorrect);
            EXPECT_EQ(row.meaning, c.exception);
        } else {
            EXPECT_TRUE(frame.crcCorrect);
            EXPECT_EQ(row.meaning.rfind(c.goodReply, 0), 0U) << row.meaning;
            EXPECT_EQ(listening::directionRead(frame, 1), 1800);
        }
    }
    // Each fault struck at least once, so each was seen.
    EXPECT_GT(unanswered, 0U);
    EXPECT_GT(badCrc, 0U);
    EXPECT_GT(exceptions, 0U);

    const listening::TallyCounts counts = session.counts();
    EXPECT_EQ(counts.frames, played.size());
    EXPECT_EQ(counts.requests, kExchanges + 1);
    EXPECT_EQ(counts.replies, replies);
    EXPECT_EQ(counts.unanswered, unanswered);
    EXPECT_EQ(counts.badCrcRequests, badCrcRequests);
    EXPECT_EQ(counts.badCrcReplies, badCrc);
    EXPECT_EQ(counts.exceptions, exceptions);
    EXPECT_EQ(counts.unknown, 0U);
    EXPECT_EQ(counts.stations, (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(counts.functions, (std::vector<std::uint8_t>{c.master.function}));

    // Nothing from the tool's side: the sensor logs every byte it hears, and
    // by now it has logged the master's frames that came after any.
    for (const Exchange& entry : sensor.log()) {
        EXPECT_NE(entry.kind, Exchange::Kind::Request) << entry.note;
        EXPECT_NE(entry.kind, Exchange::Kind::Ignored) << entry.note;
    }
}

const std::vector<sim::MasterFaultPlan> kFaults = {
    {MasterFault::NoReply, 4}, {MasterFault::ReplyCrc, 5}, {MasterFault::Exception, 7}};

INSTANTIATE_TEST_SUITE_P(
    Line, ListeningToThePlayedMaster,
    ::testing::Values(
        LineCase{"AllAtOnce", 9600, false, sim::MasterSettings{.every = 100ms, .faults = kFaults},
                 "应答：读保持寄存器 (03)，站 1，1 个寄存器：0x0000 = 1800（风向 180.0°）",
                 "异常应答：从站设备故障 (04)，站 1，读保持寄存器 (03)"},
        LineCase{
            "AtWireSpeed", 19200, true,
            sim::MasterSettings{.every = 100ms,
                                .function = 0x04,
                                .count = 2,
                                .faults = {{MasterFault::RequestCrc, 4},
                                           {MasterFault::ReplyCrc, 5},
                                           {MasterFault::Exception, 7}}},
            "应答：读输入寄存器 (04)，站 1，2 个寄存器：0x0000 = 1800（风向 180.0°），0x0001 = ",
            "异常应答：从站设备故障 (04)，站 1，读输入寄存器 (04)"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
