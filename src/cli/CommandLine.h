#pragma once

#include "cli/Failure.h"
#include "link/TypedFrame.h"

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
    Send,
    Verify,
    Listen,
};

enum class Format
{
    Text,
    Json,
    Csv,
};

// What comm.set in the program's folder says: its two fields as they stand
// (blanks trimmed), so that one the program cannot use is named in its
// message rather than taken for no setting at all. Empty when the file or
// the field is missing.
struct Defaults
{
    std::optional<std::string> port; // the number n of COMn
    std::optional<std::string> baud;
};

// verify: how the run goes and where its record goes.
struct VerifyOptions
{
    std::string serial;
    std::string operatorName;
    std::string points{"0-330/30"};
    bool bothWays = true;
    double toleranceDeg = 3.0;
    int samples = 10;
    int settleMs = 2000;
    double settleDeg = 0.5;
    // Empty: the tool's records folder.
    std::optional<std::string> recordDir;
    // The turntable's command, cut into words ({angle} and {direction} still
    // in them); empty: the operator turns the vane and presses Enter.
    std::vector<std::string> turntable;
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
    // --output FILE [--append]: the lines go there instead of standard output.
    std::optional<std::string> output;
    bool append = false;
    bool header = true; // CSV
    // watch
    std::chrono::milliseconds interval{1000};
    std::optional<long long> count;
    std::optional<std::chrono::seconds> duration; // watch, listen
    // coefficient VALUE, address NEW
    std::optional<int> value;
    // scan
    int from = 1;
    int to = 247;
    // scan --all-rates: the range at every rate in turn, from the first;
    // `baud` is then the first.
    bool allRates = false;
    // send FRAME: the bytes to send, the CRC appended unless --no-crc.
    std::vector<std::uint8_t> frame;
    VerifyOptions verify;
};

struct Parsed
{
    std::optional<Invocation> invocation; // set when there is work to do
    std::string help;                     // set when help was asked for
    std::optional<Failure> error;         // bad usage: names the option, the value and the range
    // What was decided for the user that they should know (a rate from
    // comm.set that the sensor does not have, say), one sentence each.
    std::vector<std::string> notes;
    // As far as it was read: a usage error is an object on standard output
    // too when JSON was asked for.
    Format format = Format::Text;
};

// `args` leaves out the program name. Nothing here touches a port.
Parsed parseCommandLine(std::span<const std::string_view> args, const Defaults& defaults);

// An option of the table the parser reads: its name, which commands take
// it, and the whole numbers it allows, for the help to be checked against.
// Options with decimal values (verify's --tolerance and --settle-deg) have
// their limits in verify/RunSettings.h.
struct OptionRange
{
    std::string_view name;
    long long lowest;
    long long highest;
};
std::vector<OptionRange> optionRanges();

// The shortest --timeout-ms a command may have at `baud`: the time its
// request and its longest reply take on the wire, and a margin for the
// sensor to turn round and an adapter to pass the bytes on.
std::chrono::milliseconds shortestTimeout(const Invocation& invocation);

// Why a frame typed as hex (`text`, read by rtu::typedFrame) cannot be sent,
// in the words of the window's "发送帧…"; `crcAppended` as it was read.
std::string frameRefusal(const rtu::TypedFrame& typed, std::string_view text, bool crcAppended);

} // namespace cli
