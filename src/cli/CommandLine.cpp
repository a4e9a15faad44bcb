/*
 * Turns the program's arguments, together with the fields of comm.set, into one checked
 * invocation, a help text or a usage error. A table describes each option's name, kind, limits,
 * commands and setter, and the parser is driven by it. Arguments are first sorted into command,
 * options and positional words, then values are checked, then applied, then checked against each
 * other. Port and rate from comm.set fill in only where no option gave them, and the time-out is
 * judged last because it depends on the rest.
 */
#include "cli/CommandLine.h"

#include "cli/CommandWords.h"
#include "cli/HelpText.h"
#include "link/Crc16.h"
#include "link/LineTiming.h"
#include "link/Protocol.h"
#include "link/TypedFrame.h"
#include "util/Version.h"
#include "verify/ReferencePoints.h"
#include "verify/RunSettings.h"

#include <algorithm>
#include <charconv>
#include <variant>

namespace cli {

namespace {

struct CommandName
{
    std::string_view name;
    Command command;
};

constexpr CommandName kCommands[] = {
    {"read", Command::Read},
    {"watch", Command::Watch},
    {"coefficient", Command::Coefficient},
    {"address", Command::Address},
    {"scan", Command::Scan},
    {"send", Command::Send},
    {"verify", Command::Verify},
    {"listen", Command::Listen},
};

// Written out by hand for the messages; a command added to the table above must be added here as
// well.
constexpr std::string_view kCommandList =
    "read、watch、coefficient、address、scan、send、verify 或 listen";

std::string_view nameOf(Command command)
{
    for (const auto& entry : kCommands) {
        if (entry.command == command) {
            return entry.name;
        }
    }
    return "?";
}

std::optional<Command> commandNamed(std::string_view name)
{
    for (const auto& entry : kCommands) {
        if (entry.name == name) {
            return entry.command;
        }
    }
    return std::nullopt;
}

// The whole text must be a number: "12x", "5 " and a value too large for the type give nothing.
// The plus sign is removed by hand because from_chars does not accept one.
std::optional<long long> integer(std::string_view text)
{
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// A decimal number, whatever the locale: "3", "2.5", "-0.5".
std::optional<double> decimal(std::string_view text)
{
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    double value = 0;
    // The fixed format leaves the exponent of "1e3" unread, so the end check refuses it. Words
    // such as "nan" do get through and are left to the range check in decimalCheck.
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// "0.1", "30": a limit as the messages write it, with a point whatever the
// locale (the program runs in the user's).
std::string limitText(double value)
{
    // Without a precision, to_chars writes the shortest digits that give the same double back,
    // which fit well within this buffer.
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

// Why a decimal option's value is refused; empty when it is taken.
std::string decimalCheck(std::string_view value, double lowest, double highest)
{
    const auto number = decimal(value);
    // Written as a negated "within range" because comparisons with NaN are false: NaN is refused
    // here, while a test for below or above would let it pass.
    if (!number || !(*number >= lowest && *number <= highest)) {
        return std::string(value) + " 无效，应为 " + limitText(lowest) + " 到 " +
               limitText(highest) + " 的数";
    }
    return {};
}

// Puts `last` before the final item and a list comma between the others: three items a, b and c
// become "a、b 或 c" when `last` is " 或 ". One item stands alone, and none gives an empty text.
std::string joined(std::span<const std::string> items, std::string_view last)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            out += i + 1 == items.size() ? last : "、";
        }
        out += items[i];
    }
    return out;
}

std::string commandList(std::span<const Command> commands)
{
    std::vector<std::string> names;
    for (const Command command : commands) {
        names.emplace_back(nameOf(command));
    }
    return joined(names, " 和 ");
}

Failure usage(std::string what, std::string why)
{
    return {"usage", std::move(what), std::move(why), kBadUsage};
}

// ---- the option table ---------------------------------------------------------

enum class Kind
{
    Flag,   // no value
    Number, // a whole number in [lowest, highest], or one of `choices`
    Word,   // one of `words`
    Text,   // any text `check` lets through
};

// One row of the table. The parser runs a row's setter only after refusal() has accepted the
// value, so setters need not handle bad input. A row may have no setter at all, as --no-crc does;
// the parser then looks for it by name.
struct Option
{
    std::string_view name;
    Kind kind;
    // The commands that take it; empty: every command.
    std::vector<Command> commands = {};
    // These limits count only while `choices` is empty.
    long long lowest = 0;
    long long highest = 0;
    std::vector<long long> choices = {};
    std::vector<std::string_view> words = {};
    // Number: the value; Word: the index of the word; Flag: nothing.
    void (*set)(Invocation&, long long) = nullptr;
    void (*setText)(Invocation&, std::string_view) = nullptr;
    // Text: why the value is refused, empty when it is taken.
    std::string (*check)(std::string_view) = nullptr;
};

// Declared ahead because the table refers to it, while its definition needs the helpers further
// down.
std::string portCheck(std::string_view value);

// Leaves out listen as well as send, so --station, --retries and --function are refused for both.
constexpr auto kEveryCommandButSend = {Command::Read,    Command::Watch, Command::Coefficient,
                                       Command::Address, Command::Scan,  Command::Verify};

// Built once, on first use, and kept until the program ends. The parser holds pointers to rows and
// views of their names, which stay valid for that reason.
const std::vector<Option>& options()
{
    using C = Command;
    // The words of --format must stand in the order of Format's values, because its setter casts
    // the word's index straight to that type.
    static const std::vector<Option> table = {
        {.name = "--port",
         .kind = Kind::Text,
         .setText = [](Invocation& i, std::string_view v) { i.port = std::string(v); },
         .check = portCheck},
        {.name = "--baud",
         .kind = Kind::Number,
         .choices = {rtu::kLineRates.begin(), rtu::kLineRates.end()},
         .set = [](Invocation& i, long long v) { i.baud = static_cast<int>(v); }},
        {.name = "--station",
         .kind = Kind::Number,
         .commands = kEveryCommandButSend,
         .lowest = rtu::kLowestStation,
         .highest = rtu::kHighestStation,
         .set = [](Invocation& i, long long v) { i.station = static_cast<int>(v); }},
        {.name = "--format",
         .kind = Kind::Word,
         .words = {"text", "json", "csv"},
         .set = [](Invocation& i, long long v) { i.format = static_cast<Format>(v); }},
        {.name = "--output",
         .kind = Kind::Text,
         .setText = [](Invocation& i, std::string_view v) { i.output = std::string(v); },
         .check =
             [](std::string_view v) {
                 return v.empty() ? std::string("缺少文件名") : std::string();
             }},
        {.name = "--append",
         .kind = Kind::Flag,
         .set = [](Invocation& i, long long) { i.append = true; }},
        {.name = "--no-header",
         .kind = Kind::Flag,
         .set = [](Invocation& i, long long) { i.header = false; }},
        {.name = "--timeout-ms",
         .kind = Kind::Number,
         .lowest = 10,
         .highest = 60000,
         .set = [](Invocation& i, long long v) { i.timeout = std::chrono::milliseconds(v); }},
        {.name = "--retries",
         .kind = Kind::Number,
         .commands = kEveryCommandButSend,
         .lowest = 0,
         .highest = 10,
         .set = [](Invocation& i, long long v) { i.retries = static_cast<int>(v); }},
        {.name = "-v",
         .kind = Kind::Flag,
         .set = [](Invocation& i, long long) { i.verbose = true; }},
        {.name = "--verbose",
         .kind = Kind::Flag,
         .set = [](Invocation& i, long long) { i.verbose = true; }},
        {.name = "--function",
         .kind = Kind::Number,
         .commands = kEveryCommandButSend,
         .choices = {rtu::kReadHolding, rtu::kReadInput},
         .set = [](Invocation& i, long long v) { i.function = static_cast<int>(v); }},
        {.name = "--registers",
         .kind = Kind::Number,
         .commands = {C::Read, C::Watch},
         .lowest = 1,
         .highest = 24,
         .set = [](Invocation& i, long long v) { i.registers = static_cast<int>(v); }},
        {.name = "--interval-ms",
         .kind = Kind::Number,
         .commands = {C::Watch, C::Verify},
         .lowest = 50,
         .highest = 60000,
         .set = [](Invocation& i, long long v) { i.interval = std::chrono::milliseconds(v); }},
        {.name = "--count",
         .kind = Kind::Number,
         .commands = {C::Watch},
         .lowest = 1,
         .highest = 1'000'000'000,
         .set = [](Invocation& i, long long v) { i.count = v; }},
        {.name = "--duration",
         .kind = Kind::Number,
         .commands = {C::Watch, C::Listen},
         .lowest = 1,
         .highest = 2'592'000,
         .set = [](Invocation& i, long long v) { i.duration = std::chrono::seconds(v); }},
        {.name = "--from",
         .kind = Kind::Number,
         .commands = {C::Scan},
         .lowest = rtu::kLowestStation,
         .highest = rtu::kHighestStation,
         .set = [](Invocation& i, long long v) { i.from = static_cast<int>(v); }},
        {.name = "--to",
         .kind = Kind::Number,
         .commands = {C::Scan},
         .lowest = rtu::kLowestStation,
         .highest = rtu::kHighestStation,
         .set = [](Invocation& i, long long v) { i.to = static_cast<int>(v); }},
        {.name = "--no-crc", .kind = Kind::Flag, .commands = {C::Send}},
        {.name = "--serial",
         .kind = Kind::Text,
         .commands = {C::Verify},
         .setText = [](Invocation& i, std::string_view v) { i.verify.serial = std::string(v); },
         .check =
             [](std::string_view v) {
                 // A scanner's CR or tab is no serial: something printable must be there.
                 const bool some = std::any_of(v.begin(), v.end(), [](char c) {
                     // The cast matters where char is signed: the bytes of Chinese text in UTF-8
                     // would be negative and count as blanks. As unsigned values they are above
                     // 0x20 and make a valid serial.
                     return static_cast<unsigned char>(c) > 0x20 && c != 0x7F;
                 });
                 return some ? std::string() : std::string("缺少传感器序列号");
             }},
        {.name = "--operator",
         .kind = Kind::Text,
         .commands = {C::Verify},
         .setText = [](Invocation& i,
                       std::string_view v) { i.verify.operatorName = std::string(v); }},
        {.name = "--points",
         .kind = Kind::Text,
         .commands = {C::Verify},
         .setText = [](Invocation& i, std::string_view v) { i.verify.points = std::string(v); },
         .check =
             [](std::string_view v) {
                 // Parsed here only to find out whether the list is good; the invocation keeps the
                 // text as typed.
                 const auto points = verify::parseReferencePoints(v);
                 const auto* why = std::get_if<std::string>(&points);
                 return why != nullptr ? *why : std::string();
             }},
        {.name = "--one-way",
         .kind = Kind::Flag,
         .commands = {C::Verify},
         .set = [](Invocation& i, long long) { i.verify.bothWays = false; }},
        {.name = "--tolerance",
         .kind = Kind::Text,
         .commands = {C::Verify},
         .setText = [](Invocation& i,
                       std::string_view v) { i.verify.toleranceDeg = decimal(v).value_or(0); },
         .check =
             [](std::string_view v) {
                 // This check has passed by the time the setter reads the number again, so the
                 // setter's fallback of 0 is not reached from the parser.
                 return decimalCheck(v, verify::kLeastToleranceDeg, verify::kMostToleranceDeg);
             }},
        {.name = "--samples",
         .kind = Kind::Number,
         .commands = {C::Verify},
         .lowest = 1,
         .highest = static_cast<long long>(verify::kMostSamples),
         .set = [](Invocation& i, long long v) { i.verify.samples = static_cast<int>(v); }},
        {.name = "--settle-ms",
         .kind = Kind::Number,
         .commands = {C::Verify},
         .lowest = verify::kShortestSettleMs,
         .highest = verify::kLongestSettleMs,
         .set = [](Invocation& i, long long v) { i.verify.settleMs = static_cast<int>(v); }},
        {.name = "--settle-deg",
         .kind = Kind::Text,
         .commands = {C::Verify},
         .setText = [](Invocation& i,
                       std::string_view v) { i.verify.settleDeg = decimal(v).value_or(0); },
         .check =
             [](std::string_view v) {
                 return decimalCheck(v, verify::kNarrowestSettleDeg, verify::kWidestSettleDeg);
             }},
        {.name = "--record-dir",
         .kind = Kind::Text,
         .commands = {C::Verify},
         .setText = [](Invocation& i, std::string_view v) { i.verify.recordDir = std::string(v); },
         .check =
             [](std::string_view v) {
                 return v.empty() ? std::string("缺少文件夹") : std::string();
             }},
        {.name = "--turntable-cmd",
         .kind = Kind::Text,
         .commands = {C::Verify},
         .setText = [](Invocation& i,
                       std::string_view v) { i.verify.turntable = splitCommandWords(v).words; },
         .check = [](std::string_view v) { return splitCommandWords(v).error; }},
        {.name = "--all-rates",
         .kind = Kind::Flag,
         .commands = {C::Scan},
         .set = [](Invocation& i, long long) { i.allRates = true; }},
    };
    return table;
}

// Names must match exactly; shortened forms are unknown options. Null means there is no such
// option.
const Option* optionNamed(std::string_view name)
{
    for (const Option& option : options()) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

// Says in words what an option takes, for the end of an error message. Flags and texts give
// nothing: a flag has no value, and a text option's own check writes its full message.
std::string allowed(const Option& option)
{
    std::vector<std::string> items;
    switch (option.kind) {
    case Kind::Number:
        if (option.choices.empty()) {
            return std::to_string(option.lowest) + " 到 " + std::to_string(option.highest) +
                   " 的整数";
        }
        for (const long long choice : option.choices) {
            items.push_back(std::to_string(choice));
        }
        return joined(items, " 或 ");
    case Kind::Word:
        for (const std::string_view word : option.words) {
            items.emplace_back(word);
        }
        return joined(items, " 或 ");
    case Kind::Flag:
    case Kind::Text:
        break;
    }
    return {};
}

// Why `value` is not one `option` takes; empty when it is.
std::string refusal(const Option& option, std::string_view value, long long& taken)
{
    // `taken` is written only when a number or a word is accepted. For a word it is the index, so
    // --format csv gives 2; for flags and texts it keeps its earlier value.
    switch (option.kind) {
    case Kind::Flag:
        return {};
    case Kind::Number: {
        const auto number = integer(value);
        // A list of choices replaces the range altogether. With the range 0 to 10, --retries 11 is
        // refused.
        const bool fits = number && (option.choices.empty()
                                         ? *number >= option.lowest && *number <= option.highest
                                         : std::find(option.choices.begin(), option.choices.end(),
                                                     *number) != option.choices.end());
        if (!fits) {
            return std::string(value) + " 无效，应为 " + allowed(option);
        }
        taken = *number;
        return {};
    }
    case Kind::Word:
        for (std::size_t i = 0; i < option.words.size(); ++i) {
            if (option.words[i] == value) {
                taken = static_cast<long long>(i);
                return {};
            }
        }
        return std::string(value) + " 无效，应为 " + allowed(option);
    case Kind::Text:
        return option.check != nullptr ? option.check(value) : std::string();
    }
    return {};
}

// ---- ports --------------------------------------------------------------------

// MSComm takes port numbers 1 to 255, as the window does: COMn names one of
// them, in any case; anything else is a device path.
constexpr long long kLowestPort = 1;
constexpr long long kHighestPort = 255;
constexpr std::string_view kPortRange = "COM1 到 COM255";

// Looks at the first three letters only, so that a slip such as COMx is refused as a bad port
// number and not taken for a device path.
bool numbered(std::string_view value)
{
    return value.size() >= 3 && (value[0] == 'C' || value[0] == 'c') &&
           (value[1] == 'O' || value[1] == 'o') && (value[2] == 'M' || value[2] == 'm');
}

std::string portCheck(std::string_view value)
{
    const std::string expected =
        "应为 " + std::string(kPortRange) + " 或设备路径（如 /dev/ttyUSB0）";
    if (value.empty()) {
        return "缺少串口，" + expected;
    }
    if (numbered(value)) {
        const std::string_view digits = value.substr(3);
        // com3 passes; COM alone, COM03, COM+3 and COM256 do not. The sign and the leading zero
        // need tests of their own because integer() accepts both. Any other non-empty value is
        // taken as a path without looking for the device.
        const auto n = integer(digits);
        if (!n || digits.starts_with('0') || digits.starts_with('+') || *n < kLowestPort ||
            *n > kHighestPort) {
            return std::string(value) + " 无效，" + expected;
        }
    }
    return {};
}

// Also removes the carriage return that stays at the end of the line when comm.set has Windows
// line ends, since the line is cut at the line feed alone.
std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// A field of comm.set fit to be shown: a damaged or binary file is not
// copied onto the terminal.
bool showable(std::string_view text)
{
    return text.size() <= 16 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

constexpr std::string_view kCommSetForm = "第一行应为“串口号,波特率”，如 4,9600";
constexpr std::string_view kRatesText = "4800、9600、14400 和 19200";

// comm.set's port number as COMn, or why it names none the program can use.
std::variant<std::string, Failure> portOfCommSet(const Defaults& defaults)
{
    // A missing file and a blank field end in the same message, which names --port because that is
    // the option that helps.
    if (!defaults.port || trimmed(*defaults.port).empty()) {
        return usage("--port", "未指定串口，程序目录中的 comm.set 也没有给出串口");
    }
    const std::string text = trimmed(*defaults.port);
    // Tested before the number is parsed, because the message for a bad number repeats the text.
    if (!showable(text)) {
        return usage("comm.set",
                     "已损坏（" + std::string(kCommSetForm) + "）；或用 --port 指定串口");
    }
    const auto n = integer(text);
    if (!n || *n < kLowestPort || *n > kHighestPort) {
        return usage("comm.set", "串口号 " + text + " 无效，应为 1 到 255（" +
                                     std::string(kPortRange) + "）；或用 --port 指定串口");
    }
    // Written from the number and not from the text, so " 04" becomes COM4, a form portCheck would
    // accept too.
    return "COM" + std::to_string(*n);
}

// comm.set's rate; 9600 and a note when it has none the sensor runs at. A
// rate of 0 is the window's own way of saying 9600.
int baudOfCommSet(const Defaults& defaults, std::vector<std::string>& notes)
{
    if (!defaults.port && !defaults.baud) {
        return rtu::kDefaultRate; // no comm.set
    }
    const std::string text = defaults.baud ? trimmed(*defaults.baud) : std::string();
    const auto rate = integer(text);
    // Clamped before the cast, because a huge number could otherwise wrap round to a valid rate:
    // 4294976896 is 9600 in 32 bits. Clamped to 1000000 it is no line rate and gets a note.
    if (rate && rtu::isLineRate(static_cast<int>(std::clamp<long long>(*rate, 0, 1'000'000)))) {
        return static_cast<int>(*rate);
    }
    if (rate && *rate == 0) {
        return rtu::kDefaultRate;
    }
    // A bad rate does not stop the program as a bad port does; the user gets a note and the
    // default. An empty text must be tested first, because showable() accepts it.
    if (text.empty()) {
        notes.push_back("comm.set 没有给出波特率，按 9600 波特");
    } else if (!showable(text)) {
        notes.push_back("comm.set 的波特率已损坏（" + std::string(kCommSetForm) +
                        "），按 9600 波特");
    } else {
        notes.push_back("comm.set 的波特率 " + text +
                        " 无效（应为 4800、9600、14400 或 19200），按 9600 波特");
    }
    return rtu::kDefaultRate;
}

// ---- the line's times -------------------------------------------------------------

// The sensor turns round after a request and an adapter may hold bytes back
// for up to 16 ms: a time-out must leave room for both beyond the wire time.
constexpr std::chrono::milliseconds kTimeoutMargin{10};

// Address, function, exception code and CRC: no reply is shorter.
constexpr std::size_t kShortestReply = 5;

// Length in bytes of the longest reply the command expects, CRC included. A read's reply has
// address, function, byte count and two CRC bytes around two bytes for each register, so 2
// registers make 9 bytes.
std::size_t longestReply(const Invocation& inv)
{
    switch (inv.command) {
    case Command::Read:
    case Command::Watch:
        return 5 + 2 * static_cast<std::size_t>(inv.registers);
    case Command::Coefficient:
    case Command::Address:
        return 8; // the echo of a write is the longest of their replies
    case Command::Scan:
    case Command::Verify:
        return 7; // one register, or the coefficient
    case Command::Send:
    case Command::Listen:
        break;
    }
    // A read's reply says how long it is from the request; any other frame
    // of one's own is given the shortest reply there is.
    const auto& f = inv.frame;
    // Bytes 4 and 5 of a read request hold the register count, high byte first: 01 03 00 00 00 02
    // asks for 2 registers and gets 9 bytes. The size test comes first so that a short frame is
    // not read past its end.
    if (f.size() >= 6 && (f[1] == rtu::kReadHolding || f[1] == rtu::kReadInput)) {
        return 5 + 2 * static_cast<std::size_t>(f[4] << 8 | f[5]);
    }
    return kShortestReply;
}

std::size_t requestLength(const Invocation& inv)
{
    // A request built by the program takes 8 bytes: address, function, two 16-bit fields and the
    // CRC. A frame of the user's own is measured as stored, so it must be in the invocation before
    // this is asked.
    return inv.command == Command::Send ? inv.frame.size() : 8;
}

std::string wireText(std::int64_t ns)
{
    // One decimal of a millisecond, rounded up: what the wire takes at least.
    const std::int64_t tenths = (ns + 99'999) / 100'000;
    // Works in whole tenths to keep the rounding exact: 17708334 ns become 178 tenths and are
    // written as 17.8.
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

} // namespace

std::vector<OptionRange> optionRanges()
{
    std::vector<OptionRange> out;
    for (const Option& option : options()) {
        // Options with a list of choices are left out, since their lowest and highest are unused
        // zeros.
        if (option.kind == Kind::Number && option.choices.empty()) {
            out.push_back({option.name, option.lowest, option.highest});
        }
    }
    return out;
}

std::chrono::milliseconds shortestTimeout(const Invocation& invocation)
{
    const std::int64_t wire = rtu::wireTimeNs(
        static_cast<std::int64_t>(requestLength(invocation) + longestReply(invocation)),
        invocation.baud);
    return std::chrono::ceil<std::chrono::milliseconds>(std::chrono::nanoseconds(wire)) +
           kTimeoutMargin;
}

std::string frameRefusal(const rtu::TypedFrame& typed, std::string_view text, bool crcAppended)
{
    // Where the text goes wrong, counted in characters from 1 as the
    // window's "发送帧…" counts them: UTF-8 continuation bytes are no
    // characters of their own.
    const auto place = [&text](std::size_t offset) {
        const std::string_view before = text.substr(0, offset);
        // Counts the bytes that begin a character, plus one. In "01 中" the last character starts
        // at byte offset 3 and is reported as character 4.
        return 1 + std::count_if(before.begin(), before.end(), [](char c) {
                   return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
               });
    };
    switch (typed.fault) {
    case rtu::TypedFrame::Fault::None:
        break;
    case rtu::TypedFrame::Fault::Empty:
        return "请输入要发送的报文，如 01 03 00 00 00 01";
    case rtu::TypedFrame::Fault::NotHex: {
        // A fault at the very end has no character to quote, so the message says that a digit is
        // missing there.
        if (typed.at >= text.size()) {
            return "第 " + std::to_string(place(typed.at)) + " 个字符处缺少十六进制数字";
        }
        std::size_t end = typed.at + 1;
        // Takes in the remaining bytes of a UTF-8 character, so that the message quotes it whole
        // and not just its first byte.
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            ++end;
        }
        return "第 " + std::to_string(place(typed.at)) + " 个字符“" +
               std::string(text.substr(typed.at, end - typed.at)) + "”不是十六进制数字";
    }
    case rtu::TypedFrame::Fault::OddDigits:
        return "从第 " + std::to_string(place(typed.at)) + " 个字符起的数字个数为奇数，分不成字节";
    case rtu::TypedFrame::Fault::TooLong:
        return "报文共 " + std::to_string(typed.length) + " 字节" +
               (crcAppended ? "（含 CRC）" : "") + "，一帧最多 " +
               std::to_string(rtu::kLongestFrame) + " 字节";
    }
    return {};
}

// The order of the stages decides which error is told first: unknown names, then missing values,
// then bad values, then a missing command, then options that do not suit the command or each
// other. Only one error is returned. On success `notes` may hold remarks about comm.set.
Parsed parseCommandLine(std::span<const std::string_view> args, const Defaults& defaults)
{
    Parsed parsed;
    // Drops the invocation and notes gathered so far, so a failed result carries only its error
    // and the format to tell it in.
    const auto fail = [&parsed](Failure failure) {
        parsed.error = std::move(failure);
        parsed.invocation.reset();
        parsed.notes.clear();
        return parsed;
    };

    struct Given
    {
        const Option* option;
        std::string_view name;
        std::string_view value;
        bool missing; // the value was not there: the end of the line, or an option
    };
    // Looked for first: a usage error found before it is reached is still
    // told in JSON.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--format=json" ||
            (args[i] == "--format" && i + 1 < args.size() && args[i + 1] == "json")) {
            parsed.format = Format::Json;
        }
    }
    std::optional<Command> command;
    std::vector<Given> given;
    std::vector<std::string_view> positional;
    bool help = false;
    // A minus followed by a digit is a value, so `--tolerance -5` reaches the range check and is
    // not reported as lacking a value. A lone minus is no option either.
    const auto looksLikeOption = [](std::string_view arg) {
        const bool negativeNumber =
            arg.size() > 1 && arg[0] == '-' && arg[1] >= '0' && arg[1] <= '9';
        return arg.size() > 1 && arg[0] == '-' && !negativeNumber;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // Only remembered here, so that a command after it still counts: `-h read` gives the help
        // of read. An unknown option or command on the line is still an error.
        if (arg == "-h" || arg == "--help") {
            help = true;
            continue;
        }
        if (arg == "--version") {
            parsed.help = "wx7140d " + std::string(util::kVersion) + "\n";
            return parsed;
        }
        if (looksLikeOption(arg)) {
            std::optional<std::string_view> inlineValue;
            // Cut at the first equals sign, so --output=a=b gives the value a=b. Short options are
            // not cut, which makes -v=1 an unknown option.
            if (const auto equals = arg.find('='); arg.starts_with("--") && equals != arg.npos) {
                inlineValue = arg.substr(equals + 1);
                arg = arg.substr(0, equals);
            }
            const Option* option = optionNamed(arg);
            if (option == nullptr) {
                return fail(usage(std::string(arg), "未知选项"));
            }
            if (option->kind == Kind::Flag) {
                if (inlineValue) {
                    return fail(usage(std::string(arg), "不带值"));
                }
                given.push_back({option, arg, {}, false});
                continue;
            }
            if (inlineValue) {
                given.push_back({option, arg, *inlineValue, false});
            } else if (i + 1 < args.size() && !looksLikeOption(args[i + 1])) {
                given.push_back({option, arg, args[++i], false});
            } else {
                // Noted and not refused at once, because a later --help on the same line is
                // answered before missing values are reported.
                given.push_back({option, arg, {}, true});
            }
            continue;
        }
        if (!command) {
            command = commandNamed(arg);
            if (!command) {
                return fail(usage({}, "未知命令 " + std::string(arg) + "（应为 " +
                                          std::string(kCommandList) + "）"));
            }
            continue;
        }
        positional.push_back(arg);
    }
    if (help) {
        parsed.help = command ? helpText(*command) : helpText();
        return parsed;
    }

    // An option's value that is a command's name is the command, and the
    // option before it has none: `--station read`.
    for (const Given& g : given) {
        // The second test applies only while no command was found. In `read --output scan` the
        // command is already known, so scan is a file name.
        if (g.missing || (!command && commandNamed(g.value))) {
            return fail(usage(std::string(g.name), "缺少值"));
        }
    }
    Invocation out;
    // Runs parallel to `given`: the number each option's value stands for, kept for the setters.
    // Checking the values before anything is applied means a bad one is told even when the command
    // is missing.
    std::vector<long long> taken(given.size());
    for (std::size_t i = 0; i < given.size(); ++i) {
        const std::string why = refusal(*given[i].option, given[i].value, taken[i]);
        if (!why.empty()) {
            return fail(usage(std::string(given[i].name), why));
        }
    }
    if (!command) {
        return fail(usage({}, "缺少命令（" + std::string(kCommandList) + "）"));
    }

    out.command = *command;
    // These defaults depend on the command, so they are set before the options are applied;
    // --timeout-ms and --interval-ms then override them.
    if (*command == Command::Scan) {
        out.timeout = std::chrono::milliseconds(100);
    }
    if (*command == Command::Verify) {
        out.interval = std::chrono::milliseconds(100);
    }
    bool portGiven = false;
    bool baudGiven = false;
    bool noCrc = false;
    // Applied in the order typed, so the last of a repeated option wins.
    for (std::size_t i = 0; i < given.size(); ++i) {
        const Option& option = *given[i].option;
        if (!option.commands.empty() && std::find(option.commands.begin(), option.commands.end(),
                                                  *command) == option.commands.end()) {
            return fail(
                usage(std::string(given[i].name), "只用于 " + commandList(option.commands)));
        }
        portGiven = portGiven || option.name == "--port";
        baudGiven = baudGiven || option.name == "--baud";
        // This option has no setter, since it changes only how the typed frame is read further
        // down.
        noCrc = noCrc || option.name == "--no-crc";
        if (option.setText != nullptr) {
            option.setText(out, given[i].value);
        } else if (option.set != nullptr) {
            option.set(out, taken[i]);
        }
    }
    // Tells an option that was typed from a default with the same value, which the invocation
    // alone cannot show.
    const auto givenNamed = [&](std::string_view name) {
        return std::any_of(given.begin(), given.end(),
                           [name](const Given& g) { return g.option->name == name; });
    };

    // Options that cannot go together.
    if (out.count && out.duration) {
        return fail(usage("--count", "与 --duration 不能同时使用：只给出其中之一"));
    }
    if (out.append && !out.output) {
        return fail(usage("--append", "只能与 --output 一起使用"));
    }
    if (givenNamed("--no-header") && out.format != Format::Csv) {
        return fail(usage("--no-header", "只用于 --format csv"));
    }
    // One bound given alone is compared with the other's default.
    if (out.from > out.to) {
        return fail(
            usage("--from", std::to_string(out.from) + " 大于 --to " + std::to_string(out.to)));
    }
    if (*command == Command::Verify && !givenNamed("--serial")) {
        return fail(usage("--serial", "verify 须给出传感器的序列号"));
    }
    if (*command == Command::Verify) {
        // Judged after the options are applied, because the settling time and the polling interval
        // may each come from an option or a default and only the pair can be refused.
        const verify::SettleRule settle{out.verify.settleMs, out.verify.settleDeg};
        if (const auto why = verify::pollRefusal(settle, out.interval.count())) {
            return fail(usage("--settle-ms", *why));
        }
    }
    if (out.allRates && baudGiven) {
        return fail(usage("--baud", "与 --all-rates 不能同时使用：--all-rates 依次用 " +
                                        std::string(kRatesText) + " 波特"));
    }
    // Listening sends nothing: there is no request to time out, retry or show.
    if (*command == Command::Listen) {
        // These are open to every command in the table, so listen has to refuse them here.
        // --retries needs no entry, for its own list of commands leaves listen out.
        for (const std::string_view name : {"--timeout-ms", "-v", "--verbose"}) {
            if (givenNamed(name)) {
                return fail(usage(std::string(name), "不用于 listen：监听时不发送任何帧"));
            }
        }
    }

    // What follows the command.
    const bool takesValue = *command == Command::Coefficient || *command == Command::Address;
    const bool takesFrame = *command == Command::Send;
    // A frame must come as one quoted argument: `send 01 03` has two positional words and is
    // refused. coefficient and address may have no value at all, and `value` is then left as it
    // was.
    if (positional.size() > (takesValue || takesFrame ? 1U : 0U)) {
        return fail(usage({}, "多余的参数 " + std::string(positional.back())));
    }
    if (takesFrame) {
        if (positional.empty()) {
            return fail(
                usage("send FRAME", "缺少要发送的帧（十六进制，如 \"01 03 00 00 00 01\"）"));
        }
        const std::string_view text = positional.front();
        // The same CRC choice goes to frameRefusal, so a frame that is too long is reported with
        // the length that includes the CRC exactly when one is appended.
        rtu::TypedFrame frame = rtu::typedFrame(text, !noCrc);
        if (frame.fault != rtu::TypedFrame::Fault::None) {
            return fail(usage("send FRAME", frameRefusal(frame, text, !noCrc)));
        }
        out.frame = std::move(frame.bytes);
    } else if (!positional.empty()) {
        const bool coefficient = *command == Command::Coefficient;
        const long long lowest = coefficient ? 20 : 1;
        const long long highest = coefficient ? 60000 : 35;
        // A negative number arrives here as a positional word and not as an unknown option, so -5
        // is refused with the valid range.
        const auto v = integer(positional.front());
        if (!v || *v < lowest || *v > highest) {
            return fail(usage(coefficient ? "coefficient VALUE" : "address NEW",
                              std::string(positional.front()) + " 无效，应为 " +
                                  std::to_string(lowest) + " 到 " + std::to_string(highest) +
                                  " 的整数"));
        }
        out.value = static_cast<int>(*v);
    }

    // The port and rate of comm.set, where no option names them.
    if (!portGiven) {
        auto port = portOfCommSet(defaults);
        if (auto* failure = std::get_if<Failure>(&port)) {
            return fail(std::move(*failure));
        }
        out.port = std::get<std::string>(port);
    }
    if (out.allRates) {
        // comm.set's rate is not read either, so no note about it appears. The time-out check
        // below reckons with this first rate.
        out.baud = rtu::kLineRates.front();
    } else if (!baudGiven) {
        out.baud = baudOfCommSet(defaults, parsed.notes);
    }

    const auto shortest = shortestTimeout(out);
    // A time-out shorter than the exchange itself could never see a full reply, so it is refused
    // with the least value that works. Listening sends no request and is exempt.
    if (out.command != Command::Listen && out.timeout < shortest) {
        const std::int64_t wire = rtu::wireTimeNs(
            static_cast<std::int64_t>(requestLength(out) + longestReply(out)), out.baud);
        return fail(usage("--timeout-ms", std::to_string(out.timeout.count()) + " 太短：" +
                                              std::to_string(out.baud) +
                                              " 波特下请求与应答在线上就要 " + wireText(wire) +
                                              " ms，至少应为 " + std::to_string(shortest.count())));
    }
    // Replaces the early guess with the format really parsed. It is read before the move, which
    // leaves `out` unfit for use.
    parsed.format = out.format;
    parsed.invocation = std::move(out);
    return parsed;
}

} // namespace cli
