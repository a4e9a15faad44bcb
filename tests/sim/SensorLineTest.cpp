/*
 * Drops the simulated sensor's line under an open connection and checks what both ends see. Each
 * test builds its own bench, so the tool side is already connected when the drop comes. The
 * restore test then opens the link anew to be served again.
 */
#include "SensorBench.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

bool linked(const std::string& path)
{
    std::error_code error;
    // symlink_status does not follow the link, so one left dangling still counts as there.
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, error));
}

TEST(SimSensorLine, DroppedLineHangsUpAndTakesTheLinkAway)
{
    SensorBench bench;
    bench.sensor.dropLine();

    EXPECT_TRUE(bench.line.hangsUp(kReplyTimeout));
    EXPECT_FALSE(linked(bench.sensor.linkPath()));
    EXPECT_FALSE(bench.sensor.lineUp());
    EXPECT_TRUE(bench.sensor.slavePath().empty());
}

TEST(SimSensorLine, RestoredLineServesAtTheSamePathWithSettingsKept)
{
    SensorBench bench;
    // The value written, 0x01F4, is 500, which the read after the restore must return in place of
    // 1000.
    const Bytes write = sealed({0x01, 0x06, 0x0A, 0x05, 0x01, 0xF4});
    ASSERT_EQ(bench.exchange(write, write.size()), write);

    bench.sensor.dropLine();
    bench.sensor.restoreLine();

    ASSERT_TRUE(linked(bench.sensor.linkPath()));
    EXPECT_EQ(std::filesystem::read_symlink(bench.sensor.linkPath()), bench.sensor.slavePath());
    SerialLine again(bench.sensor.linkPath(), 9600);
    again.write(rangeRead(1));
    EXPECT_EQ(again.read(7, kReplyTimeout), registerReply(1, 500));
}

// A reply nobody reads fills the pty; dropping the line must still get the
// sensor's thread out of its write.
TEST(SimSensorLine, DropsWhileAReplyIsStuckOnTheLine)
{
    SensorBench bench;
    bench.sensor.setFault({.kind = sim::Fault::Noise, .noiseBytes = 1 << 20});
    bench.line.write(rangeRead(1));
    ASSERT_EQ(bench.sensor.waitForLog(2, kReplyTimeout).size(), 2U);

    bench.sensor.dropLine();
    EXPECT_FALSE(bench.sensor.lineUp());
}

} // namespace
