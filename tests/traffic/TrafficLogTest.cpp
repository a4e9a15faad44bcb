/*
 * Feeds a traffic log bytes with made-up times and compares the rows, counters and CSV text that
 * come out. The fixture turns hex text into calls to `sent` and `received`, so no port or real
 * clock is involved, and `poll` stands for time passing on a silent line. The first tests cover
 * the tool's own requests and their replies; the later ones switch the log to listening, where
 * whatever is received may be a request or a reply. Rows are addressed by sequence numbers that
 * start at 0 and go on rising when old rows are dropped.
 */
#include "traffic/TrafficLog.h"
#include "support/HexBytes.h"

#include "util/Csv.h"
#include "util/FieldFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using traffic::TrafficLog;

// Times are given to the log in nanoseconds, so `5 * ms` is 5,000,000.
constexpr std::int64_t ms = 1'000'000;

// CRCs computed with Python's arithmetic.
const std::string query = "01 03 00 00 00 01 84 0A";
const std::string reply = "01 03 02 07 08 BB B2";
// The data ends in 07 09 but the CRC is still the one for 07 08. The log is expected to name the
// CRC that would fit, 7A 72.
const std::string badReply = "01 03 02 07 09 BB B2";
// Function 05 with its high bit set gives 85; the next byte, 01, is the exception code.
const std::string exception = "01 85 01 83 50";

// A session as the tool sees it: what it sent, what came back and when.
class Session : public ::testing::Test
{
protected:
    void send(const std::string& bytes, std::int64_t at) { log.sent(hex(bytes), at); }
    void answer(const std::string& bytes, std::int64_t at) { log.received(hex(bytes), at); }

    std::vector<std::vector<std::string>> rows() const
    {
        std::vector<std::vector<std::string>> out;
        // Goes from the oldest row kept up to, but not including, `endSeq()`.
        for (auto seq = log.firstSeq(); seq < log.endSeq(); ++seq) {
            const auto r = log.row(seq);
            out.push_back({r.direction, r.hex, r.crc, r.replyMs});
        }
        return out;
    }

    TrafficLog log{9600};
};

TEST_F(Session, PairsRepliesMarksMissingOnesAndCounts)
{
    send(query, 0);
    answer(reply, 5 * ms);
    send(query, 50 * ms); // never answered
    // Sending this request settles the one before it as unanswered, which changes row 2 after it
    // was recorded.
    send("01 05 00 01 FF 00 DD FA", 100 * ms);
    answer(exception, 103 * ms);
    // The exception at 103 ms has already answered the last request, so this frame gets a row and
    // a bad CRC count but no reply time.
    answer(badReply, 110 * ms); // nobody asked for this one

    const std::vector<std::vector<std::string>> expected = {
        {"发送", "01 03 00 00 00 01 84 0A", "正确", ""},
        {"接收", "01 03 02 07 08 BB B2", "正确", "5.00"},
        {"发送", "01 03 00 00 00 01 84 0A", "正确", "无应答"},
        {"发送", "01 05 00 01 FF 00 DD FA", "正确", ""},
        {"接收", "01 85 01 83 50", "正确", "3.00"},
        {"接收", "01 03 02 07 09 BB B2", "错误（应为 7A 72）", ""},
    };
    EXPECT_EQ(rows(), expected);
    // The reply is described with its request: register 0 is the direction.
    EXPECT_EQ(log.row(1).meaning,
              "应答：读保持寄存器 (03)，站 1，1 个寄存器：0x0000 = 1800（风向 180.0°）");
    EXPECT_EQ(log.row(4).meaning, "异常应答：非法功能 (01)，站 1，写单个线圈 (05)");

    const traffic::Counters c = log.counters();
    EXPECT_EQ(c.requests, 3U);
    // Replies are counted whatever their state: one good, one exception and one with a bad CRC
    // make three.
    EXPECT_EQ(c.replies, 3U);
    EXPECT_EQ(c.goodReplies, 1U);
    EXPECT_EQ(c.exceptions, 1U);
    EXPECT_EQ(c.badCrc, 1U);
    EXPECT_EQ(c.unanswered, 1U);
    ASSERT_TRUE(c.medianReplyNs && c.p99ReplyNs);
    // Two reply times were taken, 3 ms and 5 ms. The median is the lower one, not their mean of 4
    // ms, and the tolerance of a thousandth allows for rounding in how times are kept.
    EXPECT_NEAR(static_cast<double>(*c.medianReplyNs), 3.0 * ms, 0.003 * ms);
    EXPECT_NEAR(static_cast<double>(*c.p99ReplyNs), 5.0 * ms, 0.005 * ms);
    EXPECT_EQ(log.takeChangedFrom(), 2U) << "the unanswered request changed after it was shown";
    // Asking takes the mark away, so a second call with no change in between has nothing to tell.
    EXPECT_EQ(log.takeChangedFrom(), std::nullopt);
}

TEST_F(Session, ShortReplyEndsWithSilenceOrTheNextRequest)
{
    send(query, 0);
    answer("01 03 02 07", 4 * ms);
    // Six milliseconds after the last byte is not yet silence enough to give up on the rest; the
    // 26 ms at the next poll are.
    log.poll(10 * ms);
    EXPECT_EQ(log.size(), 1U) << "a reply short of its length waits for a late rest";
    log.poll(30 * ms);
    ASSERT_EQ(log.size(), 2U);
    EXPECT_EQ(log.row(1).crc, "过短");
    // The time runs to when the bytes came, 4 ms, not to the poll at 30 ms that ended the frame.
    EXPECT_EQ(log.row(1).replyMs, "4.00");

    // Cut off by the next request instead, before the silence has passed.
    send(query, 50 * ms);
    answer("01 03 02", 52 * ms);
    send(query, 60 * ms);
    // Two rows from the first exchange, then request, cut-off reply and new request make five.
    ASSERT_EQ(log.size(), 5U);
    EXPECT_EQ(log.row(3).hex, "01 03 02");
    EXPECT_EQ(log.row(3).replyMs, "2.00");
    // A reply cut short still answers its request: it is neither unanswered nor good.
    EXPECT_EQ(log.counters().unanswered, 0U);
    EXPECT_EQ(log.counters().goodReplies, 0U);
}

TEST_F(Session, KeepsTheNewestRowsAndGoesOnCounting)
{
    TrafficLog small(9600, 4);
    for (int i = 0; i < 10; ++i) {
        small.sent(hex(query), i * 50 * ms);
        small.received(hex(reply), i * 50 * ms + 5 * ms);
    }
    EXPECT_EQ(small.size(), 4U);
    // Ten exchanges make 20 rows, 0 to 19. With room for four, rows 16 to 19 remain: even numbers
    // are requests, odd ones replies. The counters below still cover all ten exchanges.
    EXPECT_EQ(small.firstSeq(), 16U);
    EXPECT_EQ(small.endSeq(), 20U);
    EXPECT_EQ(small.row(16).direction, "发送");
    EXPECT_EQ(small.row(19).replyMs, "5.00");
    EXPECT_EQ(small.counters().requests, 10U);
    EXPECT_EQ(small.counters().goodReplies, 10U);

    small.clear();
    EXPECT_EQ(small.size(), 0U);
    EXPECT_EQ(small.firstSeq(), 20U) << "sequence numbers never repeat";
    EXPECT_EQ(small.counters().requests, 0U);
    EXPECT_FALSE(small.counters().medianReplyNs);
}

TEST_F(Session, RecordsNothingWhilePaused)
{
    send(query, 0);
    log.setPaused(true);
    answer(reply, 5 * ms);
    send(query, 50 * ms);
    log.addNote(60 * ms, "x");
    log.setPaused(false);
    answer(reply, 55 * ms);
    EXPECT_EQ(log.size(), 2U);
    EXPECT_EQ(log.row(1).replyMs, "") << "not paired across the pause";
    EXPECT_EQ(log.counters().requests, 1U);
    // The request sent before the pause may have been answered unseen, so it must not be counted
    // as unanswered.
    EXPECT_EQ(log.counters().unanswered, 0U);
}

TEST_F(Session, CsvReadsBackRowForRow)
{
    // The offset is a whole number of seconds, so the milliseconds in the CSV come from the times
    // given below.
    log.setEpochOffsetNs(1'798'700'000'000LL * ms); // late 2026
    send(query, 0);
    answer(reply, 5 * ms);
    log.addNote(7 * ms, "线路断开, \"COM4\"");
    send(query, 50 * ms);
    answer("01 03 02 07", 60 * ms);
    // Ends the short reply, which would otherwise have no row yet and be absent from the CSV.
    log.poll(100 * ms);

    const std::string text = log.csv();
    ASSERT_EQ(text.substr(0, 3), util::kUtf8Bom);
    const auto parsed = util::parseCsv(text);
    ASSERT_EQ(parsed.size(), log.size() + 1);
    EXPECT_EQ(parsed[0],
              (std::vector<std::string>{"时间", "方向", "报文", "含义", "CRC", "应答时间(ms)"}));
    for (auto seq = log.firstSeq(); seq < log.endSeq(); ++seq) {
        const auto r = log.row(seq);
        EXPECT_EQ(parsed[seq + 1], (std::vector<std::string>{util::isoTime(r.epochMs), r.direction,
                                                             r.hex, r.meaning, r.crc, r.replyMs}));
    }
    EXPECT_EQ(parsed[3][3], "线路断开, \"COM4\"");
    // Date and time up to the seconds take 19 characters, so the four from position 19 are the
    // point and the milliseconds of the reply at 5 ms.
    EXPECT_EQ(parsed[2][0].substr(19, 4), ".005") << "milliseconds kept";
}

// Listening to another master: every frame heard is a row of its side,
// paired and marked as the listening framer tells, and counted with the rest.
class Listening : public Session
{
protected:
    void SetUp() override { log.setListening(true); }
};

TEST_F(Listening, HeardFramesAreRowsOfTheirSidesPairedMarkedAndCounted)
{
    answer(query, 0);
    answer(reply, 5 * ms);
    answer(query, 50 * ms); // left unanswered by the next
    answer(query, 100 * ms);
    answer(badReply, 105 * ms);
    answer("01 03 00 00 00 02 C4 0B", 150 * ms);
    answer("01 83 04 40 F3", 155 * ms);
    answer("FF FF FF", 200 * ms); // noise: neither side
    ASSERT_TRUE(log.deadlineNs()) << "the noise waits for its silence";
    log.poll(300 * ms);

    const std::vector<std::vector<std::string>> expected = {
        {"请求", query, "正确", ""},
        {"应答", reply, "正确", "5.00"},
        {"请求", query, "正确", "无应答"},
        {"请求", query, "正确", ""},
        {"应答", badReply, "错误（应为 7A 72）", "5.00"},
        {"请求", "01 03 00 00 00 02 C4 0B", "正确", ""},
        {"应答", "01 83 04 40 F3", "正确", "5.00"},
        {"未知", "FF FF FF", "", ""},
    };
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(log.row(1).meaning,
              "应答：读保持寄存器 (03)，站 1，1 个寄存器：0x0000 = 1800（风向 180.0°）");
    EXPECT_EQ(log.takeChangedFrom(), 2U) << "the unanswered request changed after it was shown";

    const traffic::Counters c = log.counters();
    EXPECT_EQ(c.requests, 4U);
    // The noise is counted as unknown and not as a reply, while the damaged reply and the
    // exception are both included.
    EXPECT_EQ(c.replies, 3U);
    EXPECT_EQ(c.goodReplies, 1U);
    EXPECT_EQ(c.badCrc, 1U);
    EXPECT_EQ(c.exceptions, 1U);
    EXPECT_EQ(c.unanswered, 1U);
    EXPECT_EQ(c.unknown, 1U);
    ASSERT_TRUE(c.medianReplyNs);
    EXPECT_NEAR(static_cast<double>(*c.medianReplyNs), 5.0 * ms, 0.005 * ms);
    const listening::TallyCounts heard = log.heardCounts();
    EXPECT_EQ(heard.frames, 8U);
    EXPECT_EQ(heard.stations, std::vector<std::uint8_t>{1});
    // The exception came with function byte 83, yet 83 is not listed as a function of its own.
    EXPECT_EQ(heard.functions, std::vector<std::uint8_t>{3});

    log.clear();
    EXPECT_EQ(log.counters().unknown, 0U);
    EXPECT_EQ(log.heardCounts().frames, 0U);
}

TEST_F(Listening, TheToolsOwnFramesAndTheHeardOnesNeverPair)
{
    log.setListening(false);
    send(query, 0);
    log.setListening(true);
    answer(reply, 5 * ms);  // heard: answers no request heard
    answer(query, 50 * ms); // does not leave the tool's request unanswered
    log.setListening(false);
    answer(reply, 55 * ms); // the tool's framer again: answers nothing the tool sent

    const std::vector<std::vector<std::string>> expected = {
        {"发送", query, "正确", ""},
        {"应答", reply, "正确", ""},
        {"请求", query, "正确", ""},
        {"接收", reply, "正确", ""},
    };
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(log.counters().unanswered, 0U);
    // The tool's request at row 0 was left as it was, so there is no earlier row to draw again.
    EXPECT_EQ(log.takeChangedFrom(), std::nullopt);
}

TEST_F(Listening, WhilePausedNothingIsRecordedButEveryFrameIsStillSeen)
{
    std::vector<std::vector<std::uint8_t>> seen;
    log.setHeardSink([&](const listening::HeardFrame& frame) { seen.push_back(frame.bytes); });
    log.setPaused(true);
    answer(query, 0);
    answer(reply, 5 * ms);
    log.setPaused(false);
    answer(reply, 10 * ms); // its request came before the pause ended
    log.poll(50 * ms);      // with none awaited, it may be a request until the line is silent
    EXPECT_EQ(seen, (std::vector<std::vector<std::uint8_t>>{hex(query), hex(reply), hex(reply)}));
    EXPECT_EQ(rows(), (std::vector<std::vector<std::string>>{{"应答", reply, "正确", ""}}));
    EXPECT_EQ(log.counters().requests, 0U);
    // Three frames reached the sink, but the two heard during the pause are left out of the counts
    // as well as the rows.
    EXPECT_EQ(log.heardCounts().frames, 1U);
}

} // namespace
