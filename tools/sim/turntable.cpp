// wx7140d-turntable: turns the simulated sensor's vane through its control
// socket and exits once the vane is there, as the command of a motorised
// turntable would.
#include "VaneCommand.h"
#include "VaneControl.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

constexpr const char* kUsage =
    R"(Usage: wx7140d-turntable --socket SOCKET [--timeout-s S] ANGLE [cw|ccw]

Turns the vane of a simulated sensor (wx7140d-sim --vane SOCKET) to ANGLE
degrees (0 to 360), turning clockwise (cw) or counter-clockwise (ccw), the
shorter way when neither is named, and exits 0 once the vane is there.
Exits 1 when there is no simulator at SOCKET, it refuses the command or it
does not answer within S seconds (default 120), 2 on bad usage.
)";

// Returns the exit status for bad usage, so that main can report and leave in one statement.
int usage(const std::string& why)
{
    std::fprintf(stderr, "wx7140d-turntable: %s\n%s", why.c_str(), kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    std::string socket;
    long timeoutSeconds = 120;
    std::vector<std::string_view> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Help wins as soon as it is reached, before any check for missing arguments; straight
        // after --socket or --timeout-s it is taken as that option's value instead.
        if (args[i] == "-h" || args[i] == "--help") {
            std::printf("%s", kUsage);
            return 0;
        }
        if (args[i] == "--socket" || args[i] == "--timeout-s") {
            if (i + 1 >= args.size()) {
                return usage(std::string(args[i]) + " needs a value");
            }
            const std::string value(args[++i]);
            // i has already moved on to the value, so the option's name is one place back.
            if (args[i - 1] == "--socket") {
                socket = value;
            } else {
                char* end = nullptr;
                timeoutSeconds = std::strtol(value.c_str(), &end, 10);
                // strtol leaves end at the start when it finds no number ("abc") and at the first
                // leftover character otherwise ("12s"). A number too large for long comes back as
                // the largest long, which the upper limit refuses.
                if (end == value.c_str() || *end != '\0' || timeoutSeconds < 1 ||
                    timeoutSeconds > 3600) {
                    return usage("--timeout-s must be 1 to 3600 seconds");
                }
            }
            continue;
        }
        // Unknown options land here as well, so a negative angle or a misspelt option is left for
        // the command check below to judge.
        rest.push_back(args[i]);
    }
    if (socket.empty()) {
        return usage("--socket is missing");
    }
    if (rest.empty() || rest.size() > 2) {
        return usage("give an angle and, if wanted, cw or ccw");
    }
    // The same text is checked here and then sent: the arguments 90 cw become "set 90 cw".
    std::string line = "set " + std::string(rest[0]);
    if (rest.size() == 2) {
        line += " " + std::string(rest[1]);
    }
    // Checked here too, so that a mistyped command is a usage error.
    if (const auto parsed = sim::parseVaneCommand(line);
        const auto* why = std::get_if<std::string>(&parsed)) {
        return usage(*why);
    }
    try {
        const std::string reply = sim::askVane(socket, line, std::chrono::seconds(timeoutSeconds));
        // A reply of "ok 90" prints "vane at 90"; any other reply is shown as it came and ends
        // with status 1, as an exception from askVane does.
        if (!reply.starts_with("ok ")) {
            std::fprintf(stderr, "wx7140d-turntable: %s\n", reply.c_str());
            return 1;
        }
        std::printf("vane at %s\n", reply.substr(3).c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "wx7140d-turntable: %s\n", error.what());
        return 1;
    }
}
