#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

enum class Command
{
    Read,
    Watch,
    Coefficient,
    Address,
    Scan,
};

enum class Format
{
    Text,
    Json,
    Csv,
};

// What comm.set in the program's folder says, when it says anything.
struct Defaults
{
    std::optional<int> port; // COMn
    std::optional<int> baud;
};

struct Invocation
{
    Command command = Command::Read;
    // As given: "COM4", "/dev/ttyUSB0"; "COMn" from comm.set when not given.
    std::string port;
    int baud = 9600;
    int station = 1;
    Format format = Format::Text;
    bool verbose = false;
    std::chrono::milliseconds timeout{500};
    int retries = 0;
    int function = 3;
    int registers = 1;
    // watch
    std::chrono::milliseconds interval{1000};
    std::optional<long long> count;
    std::optional<std::chrono::seconds> duration;
    // coefficient VALUE, address NEW
    std::optional<int> value;
    // scan
    int from = 1;
    int to = 247;
};

struct Parsed
{
    std::optional<Invocation> invocation; // set when there is work to do
    std::string help;                     // set when help was asked for
    std::string error;                    // set on bad usage: name, value and range
};

// `args` leaves out the program name. Nothing here touches a port.
Parsed parseCommandLine(std::span<const std::string_view> args, const Defaults& defaults);

// The program's help, or one command's.
std::string helpText();
std::string helpText(Command command);

// The exit codes, documented in the help.
enum ExitCode
{
    kDone = 0,
    kNoValidReply = 1,
    kBadUsage = 2,
    kPortUnavailable = 3,
    kException = 4,
};

} // namespace cli
