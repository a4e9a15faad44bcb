#pragma once

#include "MasterSettings.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// One exchange of the played master: the bytes it puts on the line, in
// order, and the note each is logged with.
struct PlayedExchange
{
    std::vector<std::uint8_t> request;
    std::string requestNote;         // "master request", "master request: no reply", ...
    std::vector<std::uint8_t> reply; // empty when none follows
    std::string replyNote;           // "master reply", "master reply: bad crc", ...
};

// The master the simulator plays (MasterSettings), exchange by exchange,
// with no line in between: the simulated sensor writes what it returns.
class PlayedMaster
{
public:
    // How the sensor answers an intact request: the reply with its CRC, or
    // nothing when it keeps silent.
    using Answer = std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t, 8>)>;

    // `sensorAddress` is asked when the settings name no station. Throws
    // std::invalid_argument for settings it cannot play.
    PlayedMaster(const MasterSettings& settings, std::uint8_t sensorAddress);

    std::chrono::milliseconds every() const { return m_settings.every; }
    // The request as the master sends it when nothing spoils it.
    const std::array<std::uint8_t, 8>& request() const { return m_request; }
    // The next exchange. `answer` is asked only when the sensor hears the
    // request and is due to answer it.
    PlayedExchange play(const Answer& answer);
    // Exchanges played so far.
    std::uint64_t played() const { return m_played; }

private:
    MasterSettings m_settings;
    std::array<std::uint8_t, 8> m_request{};
    std::uint64_t m_played = 0;
};

// The names faults go by on the command line and in the exchange log.
std::string_view masterFaultName(MasterFault fault);
std::optional<MasterFault> masterFaultNamed(std::string_view name);

} // namespace sim
