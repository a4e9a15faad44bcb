/*
 * Turns the command-line arguments into a SimCommand or a message saying which option is wrong and
 * why. One pass over the arguments splits off inline values, offers each option to the TCP, vane
 * and master groups in that order, and handles the rest itself. Checks that span several options
 * run after the pass, when all of them are known. The first problem ends the parse, and a
 * half-filled command is never returned with it. The usage text is put together here too, with the
 * sections of the other groups added to it.
 */
#include "SimCommandLine.h"

#include "MasterOptions.h"
#include "PseudoTerminal.h"
#include "ReplyFaults.h"
#include "SensorModel.h"
#include "TcpOptions.h"
#include "VaneOptions.h"

#include <charconv>
#include <limits>

namespace sim {

namespace {

// Accepts a decimal number only if it takes up the whole text, so an empty text, "12x" and " 5"
// all fail. It parses into a long long and checks the limits before the cast, so 300 for a bus
// address is refused and not cut down to 44. The caller must pass limits that fit Number.
template <typename Number>
std::optional<Number> number(std::string_view text, long long lowest, long long highest)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < lowest ||
        value > highest) {
        return std::nullopt;
    }
    return static_cast<Number>(value);
}

} // namespace

ParsedCommand parseCommandLine(std::span<const std::string_view> args)
{
    SimCommand command;
    TcpOptions tcp;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view option = args[i];
        std::optional<std::string_view> inlineValue;
        // Splits at the first equals sign, so --folder=a=b gives the value "a=b". Short options
        // are not split.
        if (const auto equals = option.find('=');
            option.starts_with("--") && equals != option.npos) {
            inlineValue = option.substr(equals + 1);
            option = option.substr(0, equals);
        }
        // Captures the option by reference, and by now any inline value has been cut off it, so
        // messages name the bare option.
        const auto fail = [&](const std::string& why) {
            return ParsedCommand{std::nullopt, std::string(option) + ": " + why};
        };
        const auto flag = [&] { return !inlineValue; };
        std::string_view value;
        // An inline value wins; otherwise the next argument is used up, whatever it looks like. In
        // "--port --pace" the port's value is "--pace", which then fails as a number. Call this
        // once at most for each option, since it moves the loop index.
        const auto takeValue = [&] {
            if (inlineValue) {
                value = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                return false;
            }
            value = args[++i];
            return true;
        };

        if (option == "-h" || option == "--help") {
            // The pass goes on, so a mistake further along is still reported in place of the help.
            command.help = true;
            continue;
        }
        if (option == "--pace") {
            if (!flag()) {
                return fail("takes no value");
            }
            command.sensor.pace = true;
            continue;
        }
        // Catches stray words and unknown single-dash options, so what follows deals with long
        // options only.
        if (!option.starts_with("--")) {
            return {std::nullopt, "unexpected argument " + std::string(option)};
        }
        if (tcp.takes(option)) {
            // Only one branch runs: calling takeValue() for a flag would swallow the argument
            // after it.
            if (tcp.isFlag(option) ? !flag() : !takeValue()) {
                return fail(tcp.isFlag(option) ? "takes no value" : "needs a value");
            }
            // An empty string means the option was accepted; the vane and master calls below
            // follow the same convention.
            if (const std::string why = tcp.apply(option, value); !why.empty()) {
                return fail(why);
            }
            continue;
        }
        if (isVaneOption(option)) {
            if (!takeValue()) {
                return fail("needs a value");
            }
            if (const std::string why = applyVaneOption(option, value, command.sensor);
                !why.empty()) {
                return fail(why);
            }
            continue;
        }
        if (isMasterOption(option)) {
            if (!takeValue()) {
                return fail("needs a value");
            }
            if (const std::string why = applyMasterOption(option, value, command.sensor);
                !why.empty()) {
                return fail(why);
            }
            continue;
        }
        // Unknown names are turned away before a value is looked for, so a mistyped last option is
        // reported as unknown and not as lacking a value. A new option must be added both here and
        // to the chain below: with only this entry it would be accepted and ignored.
        if (option != "--folder" && option != "--port" && option != "--address" &&
            option != "--direction" && option != "--directions" && option != "--coefficient" &&
            option != "--rate" && option != "--delay-ms" && option != "--fault" &&
            option != "--fault-every" && option != "--seed" && option != "--registers") {
            return {std::nullopt, "unknown option " + std::string(option)};
        }
        if (!takeValue()) {
            return fail("needs a value");
        }

        if (option == "--folder") {
            if (value.empty()) {
                return fail("needs a folder");
            }
            command.folder = std::string(value);
        } else if (option == "--port") {
            const auto port = number<int>(value, 1, 255);
            if (!port) {
                return fail("must be a port number 1 to 255");
            }
            command.port = *port;
        } else if (option == "--address") {
            // A list stands for several sensors on one line.
            std::vector<std::uint8_t> addresses;
            // Takes one item per turn. For "1,5" the first turn reads "1" and leaves "5"; the
            // second finds no comma, reads the rest and stops. An empty item fails in number(), so
            // "1," and "1,,5" are refused.
            for (std::string_view rest = value;;) {
                const auto comma = rest.find(',');
                const auto address =
                    number<std::uint8_t>(rest.substr(0, comma), 1, SensorModel::kMaxAddress);
                if (!address) {
                    return fail("must be a bus address 1 to 247, or a list of them");
                }
                // Caught here so the user gets a message naming the option; the SensorModel
                // constructor would throw for the same list.
                for (std::uint8_t earlier : addresses) {
                    if (earlier == *address) {
                        return fail("names address " + std::to_string(earlier) + " twice");
                    }
                }
                addresses.push_back(*address);
                if (comma == std::string_view::npos) {
                    break;
                }
                rest = rest.substr(comma + 1);
            }
            // The loop stores an address before it can end, so there is a first one. Both fields
            // are replaced, so a repeated --address discards the earlier list entirely.
            command.sensor.address = addresses.front();
            command.sensor.moreStations.assign(addresses.begin() + 1, addresses.end());
        } else if (option == "--direction") {
            const auto tenths = number<std::uint16_t>(value, 0, SensorModel::kMaxDirection);
            if (!tenths) {
                return fail("must be 0 to 3599 tenths of a degree");
            }
            command.sensor.direction = *tenths;
        } else if (option == "--directions") {
            std::vector<std::uint16_t> values;
            // Split like the address list, but repeated values are allowed, and the full 16-bit
            // range is open so that values which are no direction can be sent too.
            for (std::string_view rest = value;;) {
                const auto comma = rest.find(',');
                const auto raw = number<std::uint16_t>(rest.substr(0, comma), 0, 0xFFFF);
                if (!raw) {
                    return fail("must be a list of register values 0 to 65535, such as 1800,65535");
                }
                values.push_back(*raw);
                if (comma == std::string_view::npos) {
                    break;
                }
                rest = rest.substr(comma + 1);
            }
            command.sensor.directions = std::move(values);
        } else if (option == "--coefficient") {
            const auto range =
                number<std::uint16_t>(value, SensorModel::kMinRange, SensorModel::kMaxRange);
            if (!range) {
                return fail("must be 20 to 60000");
            }
            command.sensor.rangeCoefficient = *range;
        } else if (option == "--rate") {
            // The limits only keep the value within an int; the table behind isLineRate() decides,
            // so 9601 is refused there.
            const auto rate = number<int>(value, 1, std::numeric_limits<int>::max());
            if (!rate || !PseudoTerminal::isLineRate(*rate)) {
                return fail(
                    "must be a line rate the sensor has: 300 to 921600 baud, 14400 among them");
            }
            command.sensor.lineRate = *rate;
        } else if (option == "--delay-ms") {
            const auto delay = number<int>(value, 0, 60'000);
            if (!delay) {
                return fail("must be 0 to 60000 milliseconds");
            }
            command.sensor.replyDelay = std::chrono::milliseconds(*delay);
        } else if (option == "--fault") {
            // Without a colon the position is npos and substr() takes the whole value, so "noise"
            // and "noise:1000" both give the kind "noise".
            const auto colon = value.find(':');
            const auto kind = faultNamed(value.substr(0, colon));
            if (!kind) {
                return fail("unknown fault " + std::string(value.substr(0, colon)));
            }
            // Stored before the size is checked, which does no harm because a failure drops the
            // whole command.
            command.sensor.fault.kind = *kind;
            if (colon != value.npos) {
                // The upper limit is 16 times 1048576, or 16777216 bytes. A plain "noise" leaves
                // the size as it was: the default, or that of an earlier --fault.
                const auto bytes = number<std::size_t>(value.substr(colon + 1), 1, 16 << 20);
                if (*kind != Fault::Noise || !bytes) {
                    return fail("only noise takes a size, 1 byte to 16 MiB");
                }
                command.sensor.fault.noiseBytes = *bytes;
            }
        } else if (option == "--fault-every") {
            // Starts at 1 because the interval counts replies: 1 strikes each of them.
            const auto every = number<unsigned>(value, 1, 1'000'000);
            if (!every) {
                return fail("must be 1 or more");
            }
            command.sensor.fault.every = *every;
        } else if (option == "--registers") {
            // Zero is refused because registerLimit uses it for "no limit"; leaving the option out
            // is how to get that.
            const auto limit = number<std::uint16_t>(value, 1, 0xFFFF);
            if (!limit) {
                return fail("must be 1 to 65535 registers");
            }
            command.sensor.registerLimit = *limit;
        } else if (option == "--seed") {
            // The whole unsigned 32-bit range is allowed, which number() can check because it
            // parses into a wider type.
            const auto seed =
                number<std::uint32_t>(value, 0, std::numeric_limits<std::uint32_t>::max());
            if (!seed) {
                return fail("must be a number");
            }
            command.sensor.seed = *seed;
        }
    }
    // These checks run after the loop, so the order of options on the command line does not matter
    // to them. When several would complain, the master's message is the one shown, then the
    // vane's, then the TCP one.
    if (std::string why = checkMasterOptions(command.sensor); !why.empty()) {
        return {std::nullopt, std::move(why)};
    }
    if (std::string why = checkVaneOptions(command.sensor); !why.empty()) {
        return {std::nullopt, std::move(why)};
    }
    if (std::string why = tcp.finish(command); !why.empty()) {
        return {std::nullopt, std::move(why)};
    }
    // An empty message goes with a command, just as a missing command goes with a message.
    return {command, {}};
}

// Limits and defaults are written out by hand here, and the limits again in the messages above. A
// change to SensorModel's constants or SensorOptions' defaults must be repeated in them: 65536
// noise bytes, for instance, is the 64 * 1024 in FaultPlan.
std::string usageText()
{
    return R"(Usage: wx7140d-sim [options]

A simulated WX7140D wind-direction sensor on a pseudo-terminal. The pty's
slave side is linked as DIR/COMn, so the bench tool opens it as port n.
It prints the pty and the link it serves, then one line for every frame it
hears or sends: local time, what it was, the bytes in hex, and why, where
that matters. Stop it with Ctrl-C (SIGINT) or SIGTERM; the link goes with it.

Built as tools/sim/wx7140d-sim in the build folder.

Options:
  --folder DIR        folder for the link (default: the current folder)
  --port N            link as DIR/COMN, N 1 to 255 (default 1)
  --address N         bus address, 1 to 247 (default 1); a list such as
                      1,5 puts a sensor at each address on the one line
  --direction D       hold the wind direction at D tenths of a degree,
                      0 to 3599 (default: it wanders slowly)
  --directions A,B,.. answer register 0 with these values in turn, one a
                      read, over and over: any of 0 to 65535, so 3600 and
                      65535 (no measurement) too; wins over --direction
  --coefficient N     range coefficient, 20 to 60000 (default 1000)
  --registers N       hold registers 0 to N-1 only: reads beyond them get
                      the exception "illegal data address" (default: all)
  --rate BAUD         the line rate it listens at (default 9600); frames
                      sent at any other rate go unanswered
  --pace              send replies at the wire speed of the line rate,
                      ten bit times a byte (default: all at once)
  --delay-ms MS       wait MS milliseconds before each reply (default 0)
  --fault KIND        spoil replies: bad-crc, silence, short, garbage,
                      or noise[:BYTES] (a burst of BYTES random bytes,
                      default 65536) in place of the reply
  --fault-every N     the fault strikes every N-th reply (default 1)
  --seed N            seed of the wander and of random fault bytes (default 1)
  -h, --help          show this text
)" + masterUsageText() +
           R"(
Example:
  wx7140d-sim --folder /tmp/ports --port 4 --address 7
  mbpoll -m rtu -a 7 -b 9600 -P none -t 4 -r 0 -c 6 -0 -1 /tmp/ports/COM4
)" + vaneUsageText() +
           tcpUsageText();
}

} // namespace sim
