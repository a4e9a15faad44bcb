/*
 * Runs a simulated sensor in the foreground, over TCP or on a local link, until SIGINT or SIGTERM
 * arrives. main turns the arguments into a command, builds the one kind of sensor it asks for, and
 * hands it print as listener before announcing it on stdout. From then on each exchange the sensor
 * reports becomes one line of log, while main only waits for a signal. The exit status is 0 after
 * help or a stop signal, 1 when an exception ends the run and 2 for a command line that does not
 * parse.
 */
#include "SimCommandLine.h"
#include "SimulatedSensor.h"
#include "TcpSensor.h"

#include "link/HexText.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace {

// A burst of noise would otherwise make one line hundreds of kilobytes long.
constexpr std::size_t kShownBytes = 64;

// The steady clock has no relation to the time of day, so the age of `at` is taken off the current
// wall time. An entry made 3 ms ago gives the wall time of 3 ms ago, in the local time zone.
std::string timeOfDay(std::chrono::steady_clock::time_point at)
{
    const auto wall = std::chrono::system_clock::now() - (std::chrono::steady_clock::now() - at);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(wall.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(micros / 1'000'000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%06lld", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<long long>(micros % 1'000'000));
    return text;
}

const char* kindName(sim::Exchange::Kind kind)
{
    switch (kind) {
    case sim::Exchange::Kind::Request:
        return "request";
    case sim::Exchange::Kind::Reply:
        return "reply";
    case sim::Exchange::Kind::Ignored:
        return "ignored";
    case sim::Exchange::Kind::Abandoned:
        return "abandoned";
    case sim::Exchange::Kind::Connection:
        return "client";
    }
    // Reached only by a value outside the enumerators; with no default label, compilers can warn
    // when a new kind lacks a case.
    return "?";
}

void print(const sim::Exchange& entry)
{
    const std::size_t shown = std::min(entry.bytes.size(), kShownBytes);
    std::string hex = rtu::requestText(std::span(entry.bytes).first(shown));
    // pop_back on an empty string is undefined, and an entry may carry no bytes.
    if (!hex.empty()) {
        hex.pop_back();
    }
    // For 300 bytes the line shows the first 64, then " ... 300 bytes in all".
    if (shown < entry.bytes.size()) {
        hex += " ... " + std::to_string(entry.bytes.size()) + " bytes in all";
    }
    std::string line = timeOfDay(entry.at) + " " + kindName(entry.kind);
    // Lines up the hex column: 15 characters of time, a space and the longest name, "abandoned"
    // with 9, make 25, and one more separates the hex. max keeps resize from ever cutting the
    // line.
    line.resize(std::max<std::size_t>(line.size(), 26), ' ');
    line += hex;
    if (!entry.note.empty()) {
        // Without hex the padding already separates the note, so no further space is added.
        line += (hex.empty() ? "(" : " (") + entry.note + ")";
    }
    std::printf("%s\n", line.c_str());
    // Output to a pipe or file is block buffered, so without this a reader would see exchanges
    // late.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const sim::ParsedCommand parsed = sim::parseCommandLine(args);
    if (!parsed.command) {
        std::fprintf(stderr, "wx7140d-sim: %s\nTry wx7140d-sim --help.\n", parsed.error.c_str());
        return 2;
    }
    const sim::SimCommand& command = *parsed.command;
    if (command.help) {
        std::printf("%s", sim::usageText().c_str());
        return 0;
    }

    // Blocked before the sensor's thread exists, so only sigwait below sees
    // them and the sensor can take its link down on the way out.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        sim::SensorOptions options = command.sensor;
        options.logLimit = 256;
        std::string addresses = std::to_string(options.address);
        // to_string takes the station as a number, not a character: address 1 with stations 2 and
        // 3 gives "1,2,3".
        for (std::uint8_t more : options.moreStations) {
            addresses += ',';
            addresses += std::to_string(more);
        }
        // Exactly one of the two is filled. Both live inside the try block, so a constructor that
        // throws is reported below, and the sensor is destroyed before main returns.
        std::optional<sim::SimulatedSensor> sensor;
        std::optional<sim::TcpSensor> tcpSensor;
        if (command.tcp) {
            tcpSensor.emplace(*command.tcp, options);
            tcpSensor->setListener(print);
            std::printf("wx7140d-sim: serving %s on %s (address %s, line behind it %d baud)\n",
                        command.tcp->framing == sim::Framing::Mbap ? "Modbus TCP" : "RTU over TCP",
                        tcpSensor->endpoint().c_str(), addresses.c_str(), options.lineRate);
        } else {
            sensor.emplace(command.folder, command.port, options);
            // Before the line is announced, so no frame goes unprinted.
            sensor->setListener(print);
            std::printf("wx7140d-sim: serving %s as %s (address %s, %d baud)\n",
                        sensor->slavePath().c_str(), sensor->linkPath().c_str(), addresses.c_str(),
                        options.lineRate);
        }
        if (options.vane) {
            std::printf("wx7140d-sim: vane control at %s\n", options.vane->control.c_str());
        }
        std::fflush(stdout);

        int received = 0;
        // sigwait takes the pending signal instead of letting it kill the process, so the block
        // ends normally and the destructors run.
        sigwait(&stopSignals, &received);
        std::printf("wx7140d-sim: stopping on %s\n", received == SIGINT ? "SIGINT" : "SIGTERM");
        std::fflush(stdout);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "wx7140d-sim: %s\n", error.what());
        return 1;
    }
    return 0;
}
