#include "cli/CommandLine.h"

#include "link/Protocol.h"

#include <algorithm>
#include <charconv>

namespace cli {

namespace {

struct CommandName
{
    std::string_view name;
    Command command;
};

constexpr CommandName kCommands[] = {
    {"read", Command::Read},       {"watch", Command::Watch}, {"coefficient", Command::Coefficient},
    {"address", Command::Address}, {"scan", Command::Scan},
};

std::string_view nameOf(Command command)
{
    for (const auto& entry : kCommands) {
        if (entry.command == command) {
            return entry.name;
        }
    }
    return "?";
}

std::optional<long long> integer(std::string_view text)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string rangeError(std::string_view option, std::string_view value, long long lowest,
                       long long highest)
{
    return std::string(option) + "：" + std::string(value) + " 无效，应为 " +
           std::to_string(lowest) + " 到 " + std::to_string(highest) + " 的整数";
}

// Which commands take an option: every command, or the ones listed.
struct KnownOption
{
    std::string_view name;
    bool takesValue;
    std::vector<Command> only; // empty: all commands
};

const std::vector<KnownOption>& knownOptions()
{
    static const std::vector<KnownOption> options = {
        {"--port", true, {}},
        {"--baud", true, {}},
        {"--station", true, {}},
        {"--format", true, {}},
        {"--timeout-ms", true, {}},
        {"--retries", true, {}},
        {"-v", false, {}},
        {"--verbose", false, {}},
        {"--function", true, {}},
        {"--registers", true, {Command::Read, Command::Watch}},
        {"--interval-ms", true, {Command::Watch}},
        {"--count", true, {Command::Watch}},
        {"--duration", true, {Command::Watch}},
        {"--from", true, {Command::Scan}},
        {"--to", true, {Command::Scan}},
    };
    return options;
}

const KnownOption* knownOption(std::string_view name)
{
    for (const auto& known : knownOptions()) {
        if (known.name == name) {
            return &known;
        }
    }
    return nullptr;
}

std::string commandList(const std::vector<Command>& commands)
{
    std::string out;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (i > 0) {
            out += i + 1 == commands.size() ? " 和 " : "、";
        }
        out += nameOf(commands[i]);
    }
    return out;
}

struct Given
{
    std::string_view option;
    std::string_view value;
};

} // namespace

Parsed parseCommandLine(std::span<const std::string_view> args, const Defaults& defaults)
{
    const auto fail = [](std::string message) {
        return Parsed{std::nullopt, {}, std::move(message)};
    };

    std::optional<Command> command;
    std::vector<Given> given;
    std::vector<std::string_view> positional;
    bool help = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg == "-h" || arg == "--help") {
            help = true;
            continue;
        }
        const bool negativeNumber =
            arg.size() > 1 && arg[0] == '-' && arg[1] >= '0' && arg[1] <= '9';
        if (arg.starts_with("-") && arg.size() > 1 && !negativeNumber) {
            std::optional<std::string_view> inlineValue;
            if (const auto equals = arg.find('='); arg.starts_with("--") && equals != arg.npos) {
                inlineValue = arg.substr(equals + 1);
                arg = arg.substr(0, equals);
            }
            const KnownOption* known = knownOption(arg);
            if (known == nullptr) {
                return fail("未知选项 " + std::string(arg));
            }
            if (!known->takesValue) {
                if (inlineValue) {
                    return fail(std::string(arg) + " 不带值");
                }
                given.push_back({arg, {}});
                continue;
            }
            if (inlineValue) {
                given.push_back({arg, *inlineValue});
            } else if (i + 1 < args.size()) {
                given.push_back({arg, args[++i]});
            } else {
                return fail(std::string(arg) + " 缺少值");
            }
            continue;
        }
        if (!command) {
            bool known = false;
            for (const auto& entry : kCommands) {
                if (entry.name == arg) {
                    command = entry.command;
                    known = true;
                }
            }
            if (!known) {
                return fail("未知命令 " + std::string(arg) +
                            "（应为 read、watch、coefficient、address 或 scan）");
            }
            continue;
        }
        positional.push_back(arg);
    }
    if (help) {
        return {std::nullopt, command ? helpText(*command) : helpText(), {}};
    }
    if (!command) {
        return fail("缺少命令（read、watch、coefficient、address 或 scan）");
    }

    Invocation out;
    out.command = *command;
    if (*command == Command::Scan) {
        out.timeout = std::chrono::milliseconds(100);
    }
    if (defaults.baud) {
        out.baud = *defaults.baud;
    }
    if (defaults.port) {
        out.port = "COM" + std::to_string(*defaults.port);
    }

    for (const Given& g : given) {
        const KnownOption& known = *knownOption(g.option);
        if (!known.only.empty() &&
            std::find(known.only.begin(), known.only.end(), *command) == known.only.end()) {
            return fail(std::string(g.option) + " 只用于 " + commandList(known.only));
        }
        const auto ranged = [&](long long lowest, long long highest) -> std::optional<long long> {
            const auto value = integer(g.value);
            if (!value || *value < lowest || *value > highest) {
                return std::nullopt;
            }
            return value;
        };
        const auto bad = [&](long long lowest, long long highest) {
            return fail(rangeError(g.option, g.value, lowest, highest));
        };
        const std::string_view o = g.option;
        if (o == "-v" || o == "--verbose") {
            out.verbose = true;
        } else if (o == "--port") {
            if (g.value.empty()) {
                return fail("--port：应为 COM1 到 COM255 或设备路径（如 /dev/ttyUSB0）");
            }
            const bool numbered = g.value.size() > 3 && (g.value[0] == 'C' || g.value[0] == 'c') &&
                                  (g.value[1] == 'O' || g.value[1] == 'o') &&
                                  (g.value[2] == 'M' || g.value[2] == 'm');
            if (numbered) {
                const auto n = integer(g.value.substr(3));
                if (!n || *n < 1 || *n > 255 || g.value.substr(3).starts_with('0')) {
                    return fail("--port：" + std::string(g.value) +
                                " 无效，应为 COM1 到 COM255 或设备路径（如 /dev/ttyUSB0）");
                }
            }
            out.port = std::string(g.value);
        } else if (o == "--baud") {
            const auto baud = integer(g.value);
            if (!baud || !rtu::isLineRate(static_cast<int>(*baud))) {
                return fail("--baud：" + std::string(g.value) +
                            " 无效，应为 4800、9600、14400 或 19200");
            }
            out.baud = static_cast<int>(*baud);
        } else if (o == "--station") {
            const auto v = ranged(rtu::kLowestStation, rtu::kHighestStation);
            if (!v) {
                return bad(rtu::kLowestStation, rtu::kHighestStation);
            }
            out.station = static_cast<int>(*v);
        } else if (o == "--format") {
            if (g.value == "text") {
                out.format = Format::Text;
            } else if (g.value == "json") {
                out.format = Format::Json;
            } else if (g.value == "csv") {
                out.format = Format::Csv;
            } else {
                return fail("--format：" + std::string(g.value) + " 无效，应为 text、json 或 csv");
            }
        } else if (o == "--timeout-ms") {
            const auto v = ranged(10, 60000);
            if (!v) {
                return bad(10, 60000);
            }
            out.timeout = std::chrono::milliseconds(*v);
        } else if (o == "--retries") {
            const auto v = ranged(0, 10);
            if (!v) {
                return bad(0, 10);
            }
            out.retries = static_cast<int>(*v);
        } else if (o == "--function") {
            const auto v = integer(g.value);
            if (!v || (*v != 3 && *v != 4)) {
                return fail("--function：" + std::string(g.value) + " 无效，应为 3 或 4");
            }
            out.function = static_cast<int>(*v);
        } else if (o == "--registers") {
            const auto v = ranged(1, 24);
            if (!v) {
                return bad(1, 24);
            }
            out.registers = static_cast<int>(*v);
        } else if (o == "--interval-ms") {
            const auto v = ranged(50, 60000);
            if (!v) {
                return bad(50, 60000);
            }
            out.interval = std::chrono::milliseconds(*v);
        } else if (o == "--count") {
            const auto v = ranged(1, 1'000'000'000);
            if (!v) {
                return bad(1, 1'000'000'000);
            }
            out.count = *v;
        } else if (o == "--duration") {
            const auto v = ranged(1, 2'592'000);
            if (!v) {
                return bad(1, 2'592'000);
            }
            out.duration = std::chrono::seconds(*v);
        } else if (o == "--from") {
            const auto v = ranged(rtu::kLowestStation, rtu::kHighestStation);
            if (!v) {
                return bad(rtu::kLowestStation, rtu::kHighestStation);
            }
            out.from = static_cast<int>(*v);
        } else if (o == "--to") {
            const auto v = ranged(rtu::kLowestStation, rtu::kHighestStation);
            if (!v) {
                return bad(rtu::kLowestStation, rtu::kHighestStation);
            }
            out.to = static_cast<int>(*v);
        }
    }
    if (out.from > out.to) {
        return fail("--from " + std::to_string(out.from) + " 大于 --to " + std::to_string(out.to));
    }

    const bool takesValue = *command == Command::Coefficient || *command == Command::Address;
    if (positional.size() > (takesValue ? 1U : 0U)) {
        return fail("多余的参数 " + std::string(positional.back()));
    }
    if (!positional.empty()) {
        const bool coefficient = *command == Command::Coefficient;
        const long long lowest = coefficient ? 20 : 1;
        const long long highest = coefficient ? 60000 : 35;
        const auto v = integer(positional.front());
        if (!v || *v < lowest || *v > highest) {
            return fail(rangeError(coefficient ? "coefficient VALUE" : "address NEW",
                                   positional.front(), lowest, highest));
        }
        out.value = static_cast<int>(*v);
    }
    if (out.port.empty()) {
        return fail("--port：未指定串口，程序目录中也没有给出串口的 comm.set");
    }
    return {out, {}, {}};
}

std::string helpText()
{
    return R"(用法：wx7140d 命令 [选项]

WX7140D 风向传感器的命令行工具（Modbus RTU 串口）。无需显示器。

命令：
  read [选项]            读一次：风向（度），多个寄存器时也给出原始值
  watch [选项]           按固定节拍轮询，每个读数一行；结束时在标准错误输出统计
  coefficient [VALUE]    读量程系数；给出 VALUE（20 到 60000）时写入并读回核对
  address [NEW]          用地址查询读出传感器地址（线上只接一个传感器）；
                         给出 NEW（1 到 35）时把 --station 的地址改为 NEW 并在 NEW 确认
  scan [选项]            逐个询问 --from 到 --to 的站号，列出每个应答的站及其风向

各命令通用的选项：
  --port P         串口：COMn（按窗口程序的规则：程序目录中名为 COMn 的项，否则
                   /dev/ttyS(n-1)），或设备路径，如 /dev/ttyUSB0、/dev/serial/by-id/...
                   （默认：程序目录中 comm.set 的串口）
  --baud B         波特率：4800、9600、14400 或 19200（默认：comm.set 的，否则 9600）
  --station N      站号 1 到 247（默认 1）
  --format F       输出格式：text、json（每行一个对象）或 csv（先表头，后数据行）
                   （默认 text）
  --timeout-ms MS  每次请求的超时，10 到 60000 毫秒（默认 500；scan 为 100）
  --retries N      超时或应答损坏后的重试次数，0 到 10（默认 0）
  --function F     读寄存器的功能码 3 或 4（默认 3）
  -v, --verbose    在标准错误输出每一帧的十六进制内容
  -h, --help       显示帮助；"wx7140d 命令 --help" 显示该命令的帮助

退出码：
  0  完成
  1  没有有效应答（超时，重试后仍 CRC 错误），或写入后读回不符、新地址未确认
  2  用法错误（信息指出选项及允许的范围；不发送任何帧）
  3  串口无法打开（信息说明原因：不存在、无权限（dialout 组）、被占用）
  4  传感器以异常应答（给出异常名称）

例：
  wx7140d --port COM4 read
  wx7140d --port /dev/ttyUSB0 watch --interval-ms 100 --format csv > log.csv
  wx7140d scan --from 1 --to 35
)";
}

std::string helpText(Command command)
{
    switch (command) {
    case Command::Read:
        return R"(用法：wx7140d read [--function 3|4] [--registers N] [通用选项]

从寄存器 0 起读 N 个寄存器（1 到 24，默认 1），功能码 3 或 4（默认 3）。
输出风向（度，寄存器 0 的十分之一）；N 大于 1 时也输出每个寄存器的原始值。

  text：风向 123.4°，及 "寄存器 i  值" 各一行
  json：{"station":1,"function":3,"direction":123.4[,"registers":[...]]}
  csv： station,function,direction[,register0,...]

退出码：0 完成，1 无有效应答，2 用法错误，3 串口无法打开，4 异常应答。
通用选项见 wx7140d --help。
)";
    case Command::Watch:
        return R"(用法：wx7140d watch [--interval-ms MS] [--count N | --duration S]
                     [--function 3|4] [--registers N] [通用选项]

按固定节拍轮询：每 MS 毫秒（50 到 60000，默认 1000）发出一次请求，按节拍而不是在
应答后再等 MS；上一请求仍在等应答时，其间的节拍跳过。读 N 次（--count，1 到
1000000000）、S 秒（--duration，1 到 2592000），或直到 Ctrl-C（或 SIGTERM）。

每次请求输出一行：本地时间、序号、状态（ok、timeout、bad_crc、exception、
port_error）、风向、应答时间（毫秒）、异常码及其名称，N 大于 1 时还有各寄存器的原始值。
输出到文件或管道时，每行最迟一秒后写出；到终端时立即写出。
  json：{"time":"...","seq":1,"status":"ok","direction":123.4,"reply_ms":1.234}
  csv： time,seq,status,direction,reply_ms,exception,exception_name[,register0,...]

结束时在标准错误输出统计：已发送、应答、CRC 错误、异常、超时的帧数，应答时间的中位数
与 p99，风向的圆平均与 σθ（Yamartino）。--format json 时统计为一个 JSON 对象。

退出码：0 至少一次有效应答，1 没有有效应答（或串口中途断开），4 只有异常应答；
2、3 同通用。
)";
    case Command::Coefficient:
        return R"(用法：wx7140d coefficient [VALUE] [通用选项]

不带 VALUE：读量程系数（寄存器 5，功能码见 --function）。
带 VALUE（20 到 60000）：写入寄存器 0x0A05（功能码 6），再读回；读回值不同则失败。

  text：量程系数 1000
  json：{"station":1,"coefficient":1000,"written":false}（写入后为 true）
  csv： station,coefficient,written

退出码：0 完成，1 无有效应答或读回不符，2 用法错误，3 串口无法打开，4 异常应答。
)";
    case Command::Address:
        return R"(用法：wx7140d address [NEW] [通用选项]

不带 NEW：发地址查询 FA 25 02 00 00 01（线上只能接一个传感器），输出其地址。
带 NEW（1 到 35）：把 --station 站的地址改为 NEW（写寄存器 0x0B00），然后在 NEW 读
寄存器 0，传感器在 NEW 应答才算成功。

  text：地址 5      或   地址 1 → 5（已在 5 确认）
  json：{"address":5}  或  {"old":1,"address":5,"confirmed":true}
  csv： address        或  old,address,confirmed

退出码：0 完成，1 无有效应答或新地址未确认，2 用法错误，3 串口无法打开，4 异常应答。
)";
    case Command::Scan:
        return R"(用法：wx7140d scan [--from N] [--to M] [--function 3|4] [通用选项]

逐个询问站号 N 到 M（1 到 247，默认 1 到 247）的寄存器 0，每站默认超时 100 毫秒
（--timeout-ms），列出每个应答的站及其风向；以异常或损坏的帧应答的站也列出。
标准错误为终端时显示进度条，否则每完成约十分之一输出一行。Ctrl-C 停止扫描，并输出
已找到的站。

  text：站号 5  风向 123.4°
  json：{"station":5,"status":"ok","direction":123.4,"reply_ms":1.234}
  csv： station,status,direction,reply_ms,exception

退出码：0 找到至少一个站，1 没有站应答，2 用法错误，3 串口无法打开。
)";
    }
    return helpText();
}

} // namespace cli
