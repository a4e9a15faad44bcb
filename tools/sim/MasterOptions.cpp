/*
 * Turns the --master-... command-line options into the MasterSettings inside SensorOptions. Each
 * option is checked on its own as it arrives and stored at once; since options may come in any
 * order, the rules that tie several together wait for checkMasterOptions, to be called after the
 * last one. Both report a refusal as text and success as an empty string.
 */
#include "MasterOptions.h"

#include "PlayedMaster.h"

#include <charconv>

namespace sim {

namespace {

// Parses a decimal or 0x-prefixed number and accepts it only if the entire text is used and the
// value lies within the limits, both included. "0xFF00" gives 65280; "10ms", "+5", a bare "0x" and
// a number too large for long long give nothing.
std::optional<long long> whole(std::string_view text, long long lowest, long long highest)
{
    long long value = 0;
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        value < lowest || value > highest) {
        return std::nullopt;
    }
    return value;
}

} // namespace

bool isMasterOption(std::string_view option)
{
    // Each name here needs its branch in applyMasterOption, which returns the empty "taken" string
    // for a name it has no branch for.
    return option == "--master-every" || option == "--master-station" ||
           option == "--master-function" || option == "--master-register" ||
           option == "--master-count" || option == "--master-fault";
}

std::string applyMasterOption(std::string_view option, std::string_view value,
                              SensorOptions& sensor)
{
    if (!sensor.master) {
        // Until --master-every comes, the interval marks the master as not
        // asked for.
        sensor.master.emplace().every = std::chrono::milliseconds(0);
    }
    MasterSettings& master = *sensor.master;
    if (option == "--master-every") {
        // The lower limit of 10 keeps a given interval apart from the 0 that marks it as missing.
        const auto every = whole(value, 10, 60'000);
        if (!every) {
            return "must be 10 to 60000 milliseconds";
        }
        master.every = std::chrono::milliseconds(*every);
    } else if (option == "--master-station") {
        // Without this option the station stays empty, which asks the sensor's own address; 0 is a
        // different thing, a broadcast.
        const auto station = whole(value, 0, 247);
        if (!station) {
            return "must be a station 0 to 247 (0: a broadcast)";
        }
        master.station = static_cast<std::uint8_t>(*station);
    } else if (option == "--master-function") {
        const auto function = whole(value, 1, 6);
        if (!function) {
            return "must be a function code 1 to 6";
        }
        master.function = static_cast<std::uint8_t>(*function);
    } else if (option == "--master-register") {
        const auto start = whole(value, 0, 0xFFFF);
        if (!start) {
            return "must be a register 0 to 65535";
        }
        master.start = static_cast<std::uint16_t>(*start);
    } else if (option == "--master-count") {
        // Takes any 16-bit number for now, because what it means depends on the function code,
        // which may follow later on the command line.
        const auto count = whole(value, 0, 0xFFFF);
        if (!count) {
            return "must be 0 to 65535";
        }
        master.count = static_cast<std::uint16_t>(*count);
    } else if (option == "--master-fault") {
        // Without a colon, find gives npos and substr(0, npos) is the whole value, so "no-reply"
        // strikes every exchange. "reply-crc:11" splits into the kind and 11; "no-reply:" is
        // refused, as nothing follows the colon.
        const auto colon = value.find(':');
        const auto kind = masterFaultNamed(value.substr(0, colon));
        if (!kind) {
            return "unknown fault " + std::string(value.substr(0, colon)) +
                   ": no-reply, request-crc, reply-crc or exception";
        }
        MasterFaultPlan plan{*kind, 1};
        if (colon != value.npos) {
            const auto every = whole(value.substr(colon + 1), 1, 1'000'000);
            if (!every) {
                return "strikes every N-th exchange, N 1 to 1000000";
            }
            plan.every = static_cast<unsigned>(*every);
        }
        // Appended in command-line order, which matters: the first plan that strikes an exchange
        // is the one that spoils it.
        master.faults.push_back(plan);
    }
    return {};
}

std::string checkMasterOptions(const SensorOptions& sensor)
{
    if (!sensor.master) {
        return {};
    }
    const MasterSettings& master = *sensor.master;
    // Still zero only if some other master option created the settings and --master-every never
    // came.
    if (master.every.count() == 0) {
        return "the --master-... options need --master-every MS";
    }
    const unsigned count = master.count;
    // Judges the count by the function code. The default count of 1 suits the reads, but function
    // 5 on its own is refused, since 1 is neither 0 nor 0xFF00.
    switch (master.function) {
    case 0x01:
    case 0x02:
        if (count < 1 || count > 2000) {
            return "--master-count: reads 1 to 2000 coils or inputs";
        }
        break;
    case 0x03:
    case 0x04:
        if (count < 1 || count > 125) {
            return "--master-count: reads 1 to 125 registers";
        }
        break;
    case 0x05:
        if (count != 0 && count != 0xFF00) {
            return "--master-count: a coil is written 0 (off) or 0xFF00 (on)";
        }
        break;
    // Function 6 writes the count as a register value, so every 16-bit number will do.
    default:
        break;
    }
    return {};
}

std::string masterUsageText()
{
    // A raw string, so line breaks and the backslash in the example print as they stand. The
    // ranges and defaults quoted here are copies of those in the parsing code, the count check and
    // MasterSettings, and have to be changed together with them.
    return R"(
Playing another master (a PLC on the same pair as the tool):
  --master-every MS   every MS milliseconds (10 to 60000) put a request of
                      its own on the tool's line, then the sensor's reply to
                      it, as if another master and the sensor talked on the
                      pair the tool listens to. Both are logged and printed
                      as "reply" (what it put on the line) noted "master
                      request" and "master reply"; what the tool sends is
                      logged as always ("request", "ignored")
  --master-station N  the station asked, 0 to 247 (default: the sensor's
                      first address); 0 is a broadcast nobody answers, and
                      a station no sensor has goes unanswered
  --master-function F 3 or 4 (read registers, default 3), 1 or 2 (read coils
                      or inputs), 6 (write a register) or 5 (write a coil)
  --master-register R the register (or coil) the request starts at, 0 to
                      65535 or 0x0000 to 0xFFFF (default 0)
  --master-count N    registers to read, 1 to 125 (default 1), or coils and
                      inputs, 1 to 2000; for 6 the value written, for 5 0 or
                      0xFF00
  --master-fault KIND[:N]
                      spoil every N-th exchange (default every one):
                      no-reply (the request goes unanswered), request-crc
                      (the request's CRC is wrong, so nobody answers it),
                      reply-crc (the reply's CRC is wrong) or exception (the
                      reply is the exception 04, slave device failure).
                      Given several times, the first listed that strikes an
                      exchange spoils it
For another master reading the direction at 100 ms, every 7th request
unanswered and every 11th reply with a bad CRC:
  wx7140d-sim --folder /tmp/ports --port 4 --master-every 100 \
      --master-fault no-reply:7 --master-fault reply-crc:11
)";
}

} // namespace sim
