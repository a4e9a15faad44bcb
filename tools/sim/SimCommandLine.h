#pragma once

#include "SensorOptions.h"
#include "TcpSettings.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sim {

struct SimCommand
{
    std::filesystem::path folder = ".";
    int port = 1;
    SensorOptions sensor;
    // Serve over TCP in place of the pseudo-terminal.
    std::optional<TcpSettings> tcp{};
    bool help = false;

    bool operator==(const SimCommand&) const = default;
};

struct ParsedCommand
{
    std::optional<SimCommand> command; // empty when the arguments make no sense
    std::string error;
};

// `args` leaves out the program name.
ParsedCommand parseCommandLine(std::span<const std::string_view> args);
std::string usageText();

} // namespace sim
