#include "PeerServer.h"
#include "SerialLine.h"

#include "link/Crc16.h"
#include "link/RequestFrame.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;

// The fixture itself: the peer answers a plain read the way any Modbus server
// must, so a test that fails against it points at the tool, not at the peer.
TEST(PeerServer, AnswersReadsAndRefusesWhatItDoesNotHold)
{
    if (const auto why = PeerServer::unavailable()) {
        GTEST_SKIP() << *why;
    }
    TempFolder folder;
    const std::string link = (folder.path() / "COM4").string();
    PeerServer server(link, {.station = 3, .direction = 2345});
    SerialLine line(link, 9600);

    const auto query = rtu::queryFrame(3, 0x03, 0, 2);
    line.write(query);
    const auto reply = line.read(9, 2s);
    ASSERT_EQ(reply.size(), 9U) << server.output();
    EXPECT_TRUE(rtu::crcMatches(reply));
    EXPECT_EQ(std::vector<std::uint8_t>(reply.begin(), reply.begin() + 7),
              (std::vector<std::uint8_t>{3, 0x03, 4, 0x09, 0x29, 0x00, 101}));

    line.write(rtu::queryFrame(3, 0x04, 30, 1));
    const auto refusal = line.read(5, 2s);
    ASSERT_EQ(refusal.size(), 5U);
    EXPECT_EQ(refusal[1], 0x84);
    EXPECT_EQ(refusal[2], 0x02); // illegal data address

    line.write(rtu::queryFrame(4, 0x03, 0, 1));
    EXPECT_TRUE(line.read(1, 300ms).empty());
}

} // namespace
