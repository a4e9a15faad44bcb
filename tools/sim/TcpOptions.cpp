/*
 * Gathers the TCP options one at a time and, once the command line is read, decides whether they
 * fit together and with the rest of the command. takes() has to be asked first, since apply() lets
 * an option it does not know pass without complaint. apply() judges a value on its own and
 * finish() what depends on other options, so their order on the command line does not matter.
 * Refusals come back as text, and the command gets its TCP settings once finish() has found none.
 */
#include "TcpOptions.h"

#include "StreamFaults.h"
#include "TcpEndpoint.h"

#include <array>
#include <charconv>

namespace sim {

namespace {

constexpr std::array<std::string_view, 5> kOptions = {"--tcp", "--framing", "--allow-remote",
                                                      "--unknown-unit", "--max-clients"};
constexpr std::size_t kMostClients = 64;

} // namespace

bool TcpOptions::takes(std::string_view option) const
{
    for (const std::string_view known : kOptions) {
        if (known == option) {
            return true;
        }
    }
    return false;
}

bool TcpOptions::isFlag(std::string_view option) const
{
    return option == "--allow-remote";
}

std::string TcpOptions::apply(std::string_view option, std::string_view value)
{
    // Noted even when --tcp has not been seen yet, as it may still follow; finish() reads this
    // name only if it never came.
    if (option != "--tcp" && m_firstOther.empty()) {
        m_firstOther = std::string(option);
    }
    if (option == "--tcp") {
        const auto endpoint = parseHostAndPort(value);
        // Both checks come before anything is stored, so a refused --tcp changes no setting.
        // Whether the host is loopback is left to finish(), because --allow-remote may still
        // follow.
        if (!endpoint || !isListenableHost(endpoint->host)) {
            return "must be HOST:PORT with HOST a numeric address (127.0.0.1, [::1]) or "
                   "localhost, and PORT 0 to 65535 (0: any free port)";
        }
        m_settings.host = endpoint->host;
        m_settings.port = endpoint->port;
        m_given = true;
        return {};
    }
    TcpSettings& settings = m_settings;
    if (option == "--framing") {
        if (value == "mbap") {
            settings.framing = Framing::Mbap;
        } else if (value == "rtu") {
            settings.framing = Framing::Rtu;
        } else {
            return "must be mbap (Modbus TCP) or rtu (RTU over TCP)";
        }
    } else if (option == "--allow-remote") {
        settings.allowRemote = true;
    } else if (option == "--unknown-unit") {
        if (value == "silent") {
            settings.unknownUnit = UnknownUnit::Silent;
        } else if (value == "0A" || value == "0a") {
            settings.unknownUnit = UnknownUnit::PathUnavailable;
        } else if (value == "0B" || value == "0b") {
            settings.unknownUnit = UnknownUnit::TargetSilent;
        } else {
            return "must be silent, 0A or 0B";
        }
    } else if (option == "--max-clients") {
        std::size_t count = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
        // "8x" parses as 8 but leaves `end` short of the text's end, so it is refused. Empty text
        // and a number too big for size_t come back as errors.
        if (error != std::errc() || end != value.data() + value.size() || count < 1 ||
            count > kMostClients) {
            return "must be 1 to " + std::to_string(kMostClients);
        }
        settings.maxClients = count;
    }
    return {};
}

std::string TcpOptions::finish(SimCommand& command) const
{
    // No framing stands for the pseudo-terminal, so the fault is checked against the way the
    // sensor will serve. This comes ahead of the return for a command without --tcp, so that such
    // a command has its fault checked too.
    const auto framing = m_given ? std::optional(m_settings.framing) : std::nullopt;
    if (const std::string why = faultRefused(command.sensor.fault.kind, framing); !why.empty()) {
        return "--fault: " + why;
    }
    if (!m_given) {
        if (!m_firstOther.empty()) {
            return m_firstOther + ": only with --tcp HOST:PORT";
        }
        return {};
    }
    // The comparison is with a fresh SimCommand, so --port or --folder given with its default
    // value passes as not given.
    if (command.port != SimCommand{}.port || command.folder != SimCommand{}.folder) {
        return "--port and --folder name the pseudo-terminal's link: with --tcp the sensor "
               "serves no pseudo-terminal, and its port goes in HOST:PORT";
    }
    if (!m_settings.allowRemote && !isLoopback(m_settings.host)) {
        return "--tcp: " + m_settings.host +
               " is not a loopback address. The simulated sensor answers anyone who reaches "
               "it, with no password, and lets them change its bus address and coefficient; "
               "give --allow-remote to serve beyond this machine all the same";
    }
    if (command.sensor.master) {
        return "--master-every: another master shares a serial pair; a sensor behind a "
               "gateway has a TCP connection to each client instead";
    }
    // In RTU over TCP the sensor stays silent for other units whatever this setting says, so 0A or
    // 0B is refused rather than ignored.
    if (m_settings.framing == Framing::Rtu && m_settings.unknownUnit != UnknownUnit::Silent) {
        return "--unknown-unit: a gateway in transparent mode (--framing rtu) answers nothing "
               "of its own";
    }
    // Reached once every check has passed, so a refused command keeps its `tcp` as it was.
    command.tcp = m_settings;
    return {};
}

std::string tcpUsageText()
{
    return R"(
Serving over TCP, as the sensor behind an Ethernet gateway (in place of the
pseudo-terminal):
  --tcp HOST:PORT     listen on HOST:PORT, HOST a numeric address such as
                      127.0.0.1 or [::1], or localhost; PORT 0 takes any
                      free port, printed on start. Loopback only unless
                      --allow-remote is given
  --framing KIND      mbap: Modbus TCP, answering with each request's
                      transaction id (default); rtu: RTU over TCP, the RTU
                      frame with its CRC as a transparent gateway passes it
  --allow-remote      listen on an address other than loopback. Anyone who
                      reaches it can change the sensor's address and
                      coefficient, with no password
  --unknown-unit HOW  Modbus TCP: what the gateway answers for a unit no
                      sensor answers: silent (default), 0A (gateway path
                      unavailable, at once) or 0B (gateway target device
                      failed to respond, after --delay-ms)
  --max-clients N     connections at once, 1 to 64 (default 8); requests
                      are answered one at a time, in the order they come
  --rate and --pace   --rate is the serial line's behind the gateway: with
                      --pace an RTU-over-TCP reply goes out a byte at a
                      time at that rate, and a Modbus TCP reply whole once
                      request and reply would have crossed that line
  Faults of a TCP stream (--fault): close-mid-reply (half the reply, then
  the connection closes); Modbus TCP only: wrong-transaction,
  wrong-protocol (protocol id 1), length-0, length-65535, half-header
  (three bytes of the header, then nothing); noise is 64 KiB of garbage.
  bad-crc needs --framing rtu.

Example:
  wx7140d-sim --tcp 127.0.0.1:5020 --address 1
  mbpoll -m tcp -p 5020 -a 1 -t 4 -r 0 -c 6 -0 -1 127.0.0.1
)";
}

} // namespace sim
