/*
 * Runs a request and its reply through a real ListeningFramer and checks what registersRead and
 * directionRead make of the reply frame. The table covers pairs heard in full, with each row
 * stating both results; the last test pushes a reply with no request before it.
 */
#include "listening/RegistersRead.h"
#include "listening/ListeningFramer.h"
#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

// What the window's value box takes from the other master's reads: register
// 0 of the station it shows, from replies that answer a read of it whole.
namespace {

using listening::HeardFrame;

struct ReadCase
{
    const char* name;
    const char* request;                    // hex
    const char* reply;                      // hex
    std::optional<std::uint16_t> direction; // of station 5
    std::uint16_t start = 0;
    // Left empty, it means registersRead must give nothing, and start goes unchecked.
    std::vector<std::uint16_t> values{};
};

void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << c.name;
}

// The reply as the framer hands it over after its request.
HeardFrame heardReply(const char* request, const char* reply)
{
    listening::ListeningFramer framer(9600);
    std::vector<HeardFrame> frames;
    // The request goes in first, so that the framer can pair the reply with it.
    framer.push(hex(request), 1'000'000, frames);
    framer.push(hex(reply), 20'000'000, frames);
    // Closes a reply the framer still holds open, without polling past its silence.
    framer.flush(frames);
    EXPECT_EQ(frames.size(), 2U);
    return frames.back();
}

class DirectionRead : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(DirectionRead, ComesOnlyFromAWholeReadOfRegisterZero)
{
    const ReadCase& c = GetParam();
    const HeardFrame reply = heardReply(c.request, c.reply);
    // The station is fixed at 5, so AnotherStation expects no direction even though its registers
    // read as 3600.
    EXPECT_EQ(listening::directionRead(reply, 5), c.direction);
    const auto read = listening::registersRead(reply);
    if (c.values.empty()) {
        EXPECT_FALSE(read);
        return;
    }
    ASSERT_TRUE(read);
    EXPECT_EQ(read->start, c.start);
    EXPECT_EQ(read->values, c.values);
}

// In Holding, the reply's 04 counts four data bytes: 0E 10 is 3600 and 00 2A is 42, and the
// request's 00 00 gives the start. BadCrc is the same exchange with the last byte changed from 01
// to 02.
INSTANTIATE_TEST_SUITE_P(
    Table, DirectionRead,
    ::testing::Values(
        ReadCase{"Holding",
                 "05 03 00 00 00 02 C5 8F",
                 "05 03 04 0E 10 00 2A 3D 01",
                 3600,
                 0,
                 {3600, 42}},
        ReadCase{
            "Input", "05 04 00 00 00 02 70 4F", "05 04 04 0E 10 00 2A 3C B6", 3600, 0, {3600, 42}},
        ReadCase{"NotFromRegisterZero",
                 "05 03 00 01 00 01 D4 4E",
                 "05 03 02 0E 10 4C 28",
                 std::nullopt,
                 1,
                 {3600}},
        ReadCase{"AnotherStation",
                 "01 03 00 00 00 01 84 0A",
                 "01 03 02 0E 10 BD E8",
                 std::nullopt,
                 0,
                 {3600}},
        ReadCase{"BadCrc", "05 03 00 00 00 02 C5 8F", "05 03 04 0E 10 00 2A 3D 02", std::nullopt},
        ReadCase{"Exception", "05 03 00 00 00 02 C5 8F", "05 83 02 81 30", std::nullopt},
        // Two registers asked, one answered: not taken, as the window would
        // not take it.
        ReadCase{"ByteCountNotAsked", "05 03 00 00 00 02 C5 8F", "05 03 02 0E 10 4C 28",
                 std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DirectionRead, NeedsTheRequestItAnswers)
{
    listening::ListeningFramer framer(9600);
    std::vector<HeardFrame> frames;
    // A read reply carries no start address, so without its request nothing shows that 0E 10 came
    // from register 0.
    framer.push(hex("05 03 02 0E 10 4C 28"), 1'000'000, frames);
    framer.flush(frames);
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(listening::directionRead(frames[0], 5), std::nullopt);
}

} // namespace
