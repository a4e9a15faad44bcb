/*
 * Plays exchanges of PlayedMaster with a lambda in the sensor's place and compares frames and
 * notes. The request follows from the settings and the sensor's address given to the constructor;
 * each play counts one exchange, applies the fault that strikes, if one does, and calls the lambda
 * only when the request is to be answered. Frames are turned into hex text first, so a failure
 * shows readable bytes.
 */
#include "PlayedMaster.h"

#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The master the simulator plays, exchange by exchange and with no line:
// its request from the settings, the sensor's reply, and the faults that
// strike. Frames were written by hand, CRCs from a separate Python Modbus CRC.
namespace {

using sim::MasterFault;
using sim::MasterSettings;
using sim::PlayedMaster;
using namespace std::chrono_literals;

// One register holding 0x0708, then the CRC.
const std::vector<std::uint8_t> kReply = hex("01 03 02 07 08 BB B2");

// Whole vectors of these are compared, which needs ==; the << below lets GoogleTest print both
// sides.
struct Played
{
    std::string request, requestNote, reply, replyNote;
    bool operator==(const Played&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Played& p)
{
    return out << "{" << p.request << " (" << p.requestNote << "), " << p.reply << " ("
               << p.replyNote << ")}";
}

std::string text(const std::vector<std::uint8_t>& bytes)
{
    std::string out;
    for (std::uint8_t byte : bytes) {
        static const char digits[] = "0123456789ABCDEF";
        // A space goes before each byte but the first; then come the high and low halves, so 0x84
        // gives "84".
        out += out.empty() ? "" : " ";
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

std::string requestText(const PlayedMaster& master)
{
    return text({master.request().begin(), master.request().end()});
}

TEST(PlayedMaster, AsksWhatItsSettingsSay)
{
    EXPECT_EQ(requestText(PlayedMaster(MasterSettings{}, 1)), "01 03 00 00 00 01 84 0A")
        << "the sensor's own address, register 0, one register";
    EXPECT_EQ(requestText(PlayedMaster(
                  MasterSettings{.station = 7, .function = 0x04, .start = 0x0010, .count = 2}, 1)),
              "07 04 00 10 00 02 70 68");
    // In a write, count travels as the value: 500 is the 01 F4 before the CRC.
    EXPECT_EQ(
        requestText(PlayedMaster(
            MasterSettings{.station = 0, .function = 0x06, .start = 0x0A05, .count = 500}, 1)),
        "00 06 0A 05 01 F4 9B D5");
    // Settings that cannot be played are refused when the object is made, before an exchange is
    // tried.
    EXPECT_THROW(PlayedMaster(MasterSettings{.function = 0x10}, 1), std::invalid_argument);
    EXPECT_THROW(PlayedMaster(MasterSettings{.every = 0ms}, 1), std::invalid_argument);
}

// Faults every 2nd, 3rd and 5th exchange: the first listed that strikes
// spoils it, the rest are played whole.
TEST(PlayedMaster, SpoilsTheExchangesItsFaultsStrike)
{
    // Exchange 6 is struck by both the 2nd and the 3rd; NoReply is listed first and wins, so
    // ReplyCrc shows only at 3.
    PlayedMaster master(MasterSettings{.faults = {{MasterFault::NoReply, 2},
                                                  {MasterFault::ReplyCrc, 3},
                                                  {MasterFault::Exception, 5},
                                                  {MasterFault::RequestCrc, 7}}},
                        1);
    int asked = 0;
    const auto answer = [&](std::span<const std::uint8_t, 8> request) {
        ++asked;
        EXPECT_EQ(text({request.begin(), request.end()}), "01 03 00 00 00 01 84 0A");
        return kReply;
    };
    std::vector<Played> played;
    for (int i = 0; i < 7; ++i) {
        const sim::PlayedExchange e = master.play(answer);
        played.push_back({text(e.request), e.requestNote, text(e.reply), e.replyNote});
    }
    const std::string request = "01 03 00 00 00 01 84 0A";
    const std::string reply = "01 03 02 07 08 BB B2";
    // A spoilt CRC has its last byte inverted: B2 becomes 4D, 0A becomes F5. The exception sets
    // the top bit of the function, 03 to 83, and carries code 04 with a matching CRC.
    EXPECT_EQ(played,
              (std::vector<Played>{
                  {request, "master request", reply, "master reply"},
                  {request, "master request: no-reply", "", ""},
                  {request, "master request", "01 03 02 07 08 BB 4D", "master reply: reply-crc"},
                  {request, "master request: no-reply", "", ""},
                  {request, "master request", "01 83 04 40 F3", "master reply: exception"},
                  {request, "master request: no-reply", "", ""},
                  {"01 03 00 00 00 01 84 F5", "master request: request-crc", "", ""},
              }));
    // These are exchanges 1, 3 and 5; the last two are spoilt after the sensor has answered.
    EXPECT_EQ(asked, 3) << "a request nobody hears or answers is never put to the sensor";
    EXPECT_EQ(master.played(), 7U);
}

TEST(PlayedMaster, LeavesARequestNobodyAnswersAlone)
{
    PlayedMaster master(MasterSettings{.station = 9}, 1);
    const sim::PlayedExchange e =
        master.play([](std::span<const std::uint8_t, 8>) { return std::vector<std::uint8_t>(); });
    // An empty answer is not a fault, so the request's note stays bare and no reply is noted.
    EXPECT_EQ(e.requestNote, "master request");
    EXPECT_TRUE(e.reply.empty());
    EXPECT_TRUE(e.replyNote.empty());
}

TEST(PlayedMaster, NamesItsFaultsBothWays)
{
    for (const MasterFault fault : {MasterFault::NoReply, MasterFault::RequestCrc,
                                    MasterFault::ReplyCrc, MasterFault::Exception}) {
        // Goes to the name and back, so two faults sharing a name would fail.
        EXPECT_EQ(sim::masterFaultNamed(sim::masterFaultName(fault)), fault);
    }
    EXPECT_EQ(sim::masterFaultNamed("bad-crc"), std::nullopt);
}

} // namespace
