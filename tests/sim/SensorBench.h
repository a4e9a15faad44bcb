#pragma once

#include "SerialLine.h"
#include "SimulatedSensor.h"
#include "TempFolder.h"

#include "link/Crc16.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

using namespace std::chrono_literals;

// Generous, since a loaded machine may be slow; waits end as soon as the
// bytes are in.
inline constexpr auto kReplyTimeout = 5s;

// A simulated sensor and the tool's end of its line, opened through the link
// as the tool would open COMn.
struct SensorBench
{
    explicit SensorBench(sim::SensorOptions options = {}, int toolRate = 9600)
        : sensor(folder.path(), 3, options), line(sensor.linkPath(), toolRate)
    {
    }

    // Sends `request` and collects up to `replySize` bytes of what comes back.
    std::vector<std::uint8_t> exchange(std::span<const std::uint8_t> request, std::size_t replySize)
    {
        line.write(request);
        return line.read(replySize, kReplyTimeout);
    }

    TempFolder folder;
    sim::SimulatedSensor sensor;
    SerialLine line;
};

// `body` completed with its CRC, low byte first.
inline std::vector<std::uint8_t> sealed(std::vector<std::uint8_t> body)
{
    const std::uint16_t crc = rtu::modbusCrc(body);
    body.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    body.push_back(static_cast<std::uint8_t>(crc >> 8));
    return body;
}

// The reply to a one-register read: function 03 from `address` carrying `value`.
inline std::vector<std::uint8_t> registerReply(std::uint8_t address, std::uint16_t value)
{
    return sealed({address, 0x03, 0x02, static_cast<std::uint8_t>(value >> 8),
                   static_cast<std::uint8_t>(value & 0xFF)});
}

// A one-register read of the range coefficient: its reply shows both that the
// sensor still listens at `address` and that nothing else came first.
inline std::vector<std::uint8_t> rangeRead(std::uint8_t address)
{
    return sealed({address, 0x03, 0x00, 0x05, 0x00, 0x01});
}
