/*
 * Keeps the help, in Chinese, as fixed raw string literals: one for the whole program and one for
 * each command with a case in the switch. The overload without a parameter returns the general
 * text; the other picks by command and falls back on the general one. Nothing is computed here, so
 * a changed limit, default or exit code has to be edited by hand, often twice: the 100 ms time-out
 * of scan stands in both the general text and its own.
 */
#include "cli/HelpText.h"

namespace cli {

std::string helpText()
{
    // The text begins right after the opening parenthesis, so no blank line comes first, and it
    // ends with a line break. An ASCII closing parenthesis directly before a double quote would
    // end the literal early; the full-width ones do not. The least time-out of 26 ms comes from 8
    // bytes asked and 7 answered: at 10 bits each and 9600 baud they take 15.6 ms, and 10 more
    // make 25.6, rounded up.
    return R"(用法：wx7140d 命令 [选项]

WX7140D 风向传感器的命令行工具（Modbus RTU 串口）。无需显示器。

命令：
  read [选项]            读一次：风向（度），多个寄存器时也给出原始值
  watch [选项]           按固定节拍轮询，每个读数一行；结束时在标准错误输出统计
  coefficient [VALUE]    读量程系数；给出 VALUE（20 到 60000）时写入并读回核对
  address [NEW]          用地址查询读出传感器地址（线上只接一个传感器）；
                         给出 NEW（1 到 35）时把 --station 的地址改为 NEW 并在 NEW 确认
  scan [选项]            逐个询问 --from 到 --to 的站号，列出每个应答的站及其风向；
                         --all-rates 时依次以 4800、9600、14400 和 19200 波特询问
  send FRAME [--no-crc]  发送自己的一帧（十六进制，如 "01 03 00 00 00 01"，自动加上 CRC），
                         输出应答的十六进制及其含义
  verify --serial SN     校验传感器：在各参考角度（先顺时针，再逆时针）比较稳定后的读数，
                         给出误差、回差和结论，写下记录（JSON、CSV、PDF 证书）
  listen [选项]          只监听、不发送：线路上另一主站（PLC 等）与各站之间的每一帧一行，
                         结束时输出统计

各命令通用的选项：
  --port P         串口：COM1 到 COM255（按窗口程序的规则：程序目录中名为 COMn 的项，否则
                   /dev/ttyS(n-1)），或设备路径，如 /dev/ttyUSB0、/dev/serial/by-id/...
                   （默认：程序目录中 comm.set 的串口）
  --baud B         波特率：4800、9600、14400 或 19200（默认：comm.set 的；comm.set 没有
                   或不是这四种之一时为 9600，并给出提示）
  --station N      站号 1 到 247（默认 1）
  --format F       输出格式：text、json（每行一个对象）或 csv（先表头，后数据行）
                   （默认 text）
  --output FILE    输出写入 FILE（替换其原有内容），而不是标准输出
  --append         与 --output 同用：接在 FILE 原有内容之后
  --no-header      与 --format csv 同用：不写表头
  --timeout-ms MS  每次请求的超时，10 到 60000 毫秒（默认 500；scan 为 100）；不得短于
                   请求与应答在线上的时间加 10 毫秒（9600 波特读 1 个寄存器：至少 26）
  --retries N      超时或应答损坏后的重试次数，0 到 10（默认 0）
  --function F     读寄存器的功能码 3 或 4（默认 3）
  -v, --verbose    在标准错误输出每一帧的十六进制内容及其含义
  -h, --help       显示帮助；"wx7140d 命令 --help" 显示该命令的帮助
  --version        显示版本号

风向是寄存器 0 的十分之一度，传感器的量程为 0 到 3599。3600 及以上（0xFFFF 表示没有
测量值）超出量程：状态为 out_of_range（文本为"超出量程"），不给风向，也不计入圆平均和 σθ。

csv 的字节顺序标记（BOM）与表头只写到新文件（没有 --append，或文件原为空）；标准输出
不写 BOM，--no-header 时也不写表头。

晚到的应答：请求超时之后、下一请求发出之前收到的字节（scan 中为下一站询问时才到的前一站
应答）。它们不作为读数；程序计数（watch 的统计中为"晚到"），-v 时标出，并提示一次
"应答晚于超时，请加大 --timeout-ms"。

出错时在标准错误输出原因；--format json 时标准输出还有一个同样内容的 JSON 对象：
  {"error":"timeout","what":"站号 1","why":"无应答（超时 500 ms）","message":...,"exit_code":1}

退出码：
  0  完成（watch：至少一次有效应答；scan：至少找到一个站；listen：至少听到一帧）
  1  没有有效应答（超时，重试后仍 CRC 错误或应答不符），或写入后读回不符、新地址未确认；
     listen 没有听到任何报文
  2  用法错误（信息指出选项、所给的值及允许的范围；不发送任何帧）
  3  串口无法打开（信息说明原因：不存在、无权限（dialout 组）、被占用），或运行中串口
     断开（watch 即使此前已有有效读数也是 3）
  4  传感器以异常应答（给出异常名称）
  5  verify：传感器校验不合格
  6  标准输出、--output 的文件或校验记录无法写入（信息给出文件及系统的原因）
  7  verify：校验中止（Ctrl-C 或 SIGTERM、转台命令失败、提示时标准输入已结束）

例：
  wx7140d --port COM4 read
  wx7140d --port /dev/ttyUSB0 watch --interval-ms 100 --format csv --output log.csv --append
  wx7140d scan --from 1 --to 35
  wx7140d scan --all-rates --from 1 --to 35
  wx7140d send "01 03 00 00 00 01"
  wx7140d verify --serial WX0099 --operator 张工 --points 0-330/30
  wx7140d listen --duration 60 --format csv --output bus.csv
)";
}

std::string helpText(Command command)
{
    // Without a default label, a compiler that checks switches over enums can name a command added
    // without a text.
    switch (command) {
    // The limit lies on the raw register: 3599 is 359.9°, 3600 gives no direction, yet the exit
    // code stays 0. A reply must carry twice N data bytes, so 2 by default and 48 for the largest
    // N, 24.
    case Command::Read:
        return R"(用法：wx7140d read [--function 3|4] [--registers N] [通用选项]

从寄存器 0 起读 N 个寄存器（1 到 24，默认 1），功能码 3 或 4（默认 3）。
输出风向（度，寄存器 0 的十分之一）；N 大于 1 时也输出每个寄存器的原始值。
寄存器 0 为 3600 及以上时超出量程：状态 out_of_range，不给风向（退出码仍为 0）。

  text：风向 123.4°（或 风向 超出量程（寄存器 0 为 65535）），及 "寄存器 i  值" 各一行
  json：{"station":1,"function":3,"status":"ok","direction":123.4[,"registers":[...]]}
  csv： station,function,status,direction[,register0,...]

应答须完整、CRC 正确，且站号、功能码和字节数（2 × N）与请求相符；字节数不符的应答
被拒绝（应答不符，退出码 1）。

退出码：0 完成，1 无有效应答，2 用法错误，3 串口无法打开或断开，4 异常应答，6 输出无法写入。
通用选项见 wx7140d --help。
)";
    // Ticks lie on a fixed grid: with --interval-ms 100 and a reply that takes 250 ms, the ticks
    // at 100 and 200 are skipped and the next request goes out at 300. The longest --duration,
    // 2592000 s, is 30 days. Exit code 3 outranks valid readings taken earlier, while 4 requires
    // that there were none.
    case Command::Watch:
        return R"(用法：wx7140d watch [--interval-ms MS] [--count N | --duration S]
                     [--function 3|4] [--registers N] [通用选项]

按固定节拍轮询：每 MS 毫秒（50 到 60000，默认 1000）发出一次请求，按节拍而不是在
应答后再等 MS；上一请求仍在等应答时，其间的节拍跳过。读 N 次
（--count，1 到 1000000000）或 S 秒（--duration，1 到 2592000），两者只能给出其一；
都不给时直到 Ctrl-C（或 SIGTERM）。

每次请求输出一行：本地时间、序号、状态（ok、out_of_range、timeout、bad_crc、bad_reply、
exception、port_error）、风向、应答时间（毫秒）、异常码及其名称，N 大于 1 时还有各寄存器
的原始值。out_of_range：寄存器 0 为 3600 及以上，不给风向；bad_reply：CRC 正确但与请求
不符（如字节数不是 2 × N）。输出到文件或管道时，每行最迟一秒后写出；到终端时立即写出。
  json：{"time":"...","seq":1,"status":"ok","direction":123.4,"reply_ms":1.234}
  csv： time,seq,status,direction,reply_ms,exception,exception_name[,register0,...]

结束时在标准错误输出统计：已发送的帧数（只计真正发出的），应答（其中超出量程的另计）、
CRC 错误、应答不符、异常、超时、晚到的应答，应答时间的中位数与 p99，量程内风向的圆平均
与 σθ（Yamartino）。--format json 时统计为一个 JSON 对象。

晚到的应答：请求超时之后、下一请求发出之前收到的字节，说明传感器应答比超时慢。它们不作
为读数，在统计中计为"晚到"，-v 时标出，并提示一次"应答晚于超时，请加大 --timeout-ms"。
比轮询间隔还晚的应答会落在下一请求的等待中，RTU 帧里没有什么能把它与下一请求的应答区分
开：超时应长于传感器的应答时间。

退出码：0 至少一次有效应答（含超出量程的读数），1 没有有效应答，3 串口无法打开，或中途
断开（即使此前已有有效读数），4 只有异常应答，6 输出无法写入；2 同通用。
)";
    // Reading names register 5 and takes its function code from --function; writing names 0x0A05
    // and is fixed at code 6. Both limits of VALUE fit the 16 bits of one register.
    case Command::Coefficient:
        return R"(用法：wx7140d coefficient [VALUE] [通用选项]

不带 VALUE：读量程系数（寄存器 5，功能码见 --function）。
带 VALUE（20 到 60000）：写入寄存器 0x0A05（功能码 6），再读回；读回值不同则失败。

  text：量程系数 1000
  json：{"station":1,"coefficient":1000,"written":false}（写入后为 true）
  csv： station,coefficient,written

退出码：0 完成，1 无有效应答或读回不符，2 用法错误，3 串口无法打开或断开，4 异常应答，
6 输出无法写入。
)";
    // The two forms differ in their columns: a query gives address alone, a change gives old,
    // address and confirmed, so whoever parses the CSV has to know which one ran. NEW ends at 35
    // although --station goes up to 247.
    case Command::Address:
        return R"(用法：wx7140d address [NEW] [通用选项]

不带 NEW：发地址查询 FA 25 02 00 00 01（线上只能接一个传感器），输出其地址。
带 NEW（1 到 35）：把 --station 站的地址改为 NEW（写寄存器 0x0B00），然后在 NEW 读
寄存器 0，传感器在 NEW 应答才算成功。

  text：地址 5      或   地址 1 → 5（已在 5 确认）
  json：{"address":5}  或  {"old":1,"address":5,"confirmed":true}
  csv： address        或  old,address,confirmed

退出码：0 完成，1 无有效应答或新地址未确认，2 用法错误，3 串口无法打开或断开，4 异常应答，
6 输出无法写入。
)";
    // The 98.8 s are 247 stations at 4 rates and 100 ms each. One time-out serves all four rates,
    // so its minimum is worked out at the slowest: 15 bytes of 10 bits at 4800 baud take 31.25 ms,
    // and 10 more make 41.25, rounded up to 42.
    case Command::Scan:
        return R"(用法：wx7140d scan [--from N] [--to M] [--all-rates] [--function 3|4] [通用选项]

逐个询问站号 N 到 M（1 到 247，默认 1 到 247）的寄存器 0，每站默认超时 100 毫秒
（--timeout-ms，从请求写出时算起，与窗口程序的搜索相同：没有应答的站正好花去超时），
列出每个应答的站及其风向；以异常、损坏或不符的帧应答的站也列出（那里有设备）。
沉默和其他站号的应答算作没有站。应答晚于超时才到的站也算作没有站，并给出提示
"应答晚于超时，请加大 --timeout-ms"。标准错误为终端时显示进度条（及最多还需的时间），
否则每完成约十分之一输出一行。Ctrl-C 停止扫描，并输出已找到的站。

  text：站号 5  风向 123.4°
  json：{"station":5,"status":"ok","direction":123.4,"reply_ms":1.234}
  csv： station,status,direction,reply_ms,exception
  状态：ok、out_of_range、exception、bad_crc、bad_reply

--all-rates：地址和波特率都不知道的传感器。整个范围先以 4800 波特询问，再以 9600、14400
和 19200 波特，每个应答的站都给出它应答时的波特率（在两种波特率下应答的站列出两次）；
不与 --baud 同用。进度与最多还需的时间计入所有波特率（1 到 247、每站 100 毫秒最多 98.8 秒）。
--timeout-ms 不得短于 4800 波特下请求与应答在线上的时间加 10 毫秒（至少 42）。
  text：站号 17  19200 波特  风向 123.4°
  json：{"station":17,"rate":19200,"status":"ok","direction":123.4,"reply_ms":1.234}
  csv： station,rate,status,direction,reply_ms,exception

退出码：0 找到至少一个站，1 没有站应答，2 用法错误，3 串口无法打开或断开，6 输出无法写入。
)";
    // The 256 bytes include the CRC, so at most 254 can be given when it is added, and 256 with
    // --no-crc. In the sample, 84 0A is the CRC 0x0A84 with its low byte first, and the reply's 04
    // D2 is 1234, or 123.4°.
    case Command::Send:
        return R"(用法：wx7140d send FRAME [--no-crc] [通用选项]

发送自己的一帧：FRAME 为十六进制字节，如 "01 03 00 00 00 01" 或 010300000001，
自动在末尾加上 CRC（低字节在前），--no-crc 时原样发送。帧最长 256 字节（含 CRC）；
不是十六进制或过长时拒绝（退出码 2，不发送）。--station、--function 等不用于 send：
帧里已经有了。

在超时（--timeout-ms，默认 500）内收到的应答按 RTU 的成帧规则切分，输出其十六进制、
含义和 CRC 校验结果。发往站号 0（广播）的帧没有站应答，不等应答。

  text：发送  01 03 00 00 00 01 84 0A  请求：…；CRC 正确
        接收  01 03 02 04 D2 3B 99  应答：…；CRC 正确；12.34 ms
  json：{"sent":"...","reply":"...","meaning":"...","crc":"正确","reply_ms":12.345}
  csv： sent,reply,meaning,crc,reply_ms

退出码：0 收到 CRC 正确的应答，1 没有应答或应答损坏，2 用法错误，3 串口无法打开或断开，
4 异常应答，6 输出无法写入。
)";
    // Errors are wrapped to -180 to +180, so a mean of 359.5° at reference 0° is -0.5° and passes
    // the default tolerance of 3. Hysteresis is the clockwise error minus the counter-clockwise
    // one: 0.72 and 1.22 give -0.5. The default --points make 12 points, hence 24 steps both ways.
    // Six intervals leave room for the five readings settling needs, so --settle-ms must be at
    // least 600 at the default interval of 100.
    case Command::Verify:
        return R"(用法：wx7140d verify --serial SN [--operator NAME] [--points 0-330/30] [--one-way]
                      [--tolerance 3] [--samples 10] [--settle-ms 2000] [--settle-deg 0.5]
                      [--interval-ms 100] [--record-dir DIR] [--turntable-cmd CMD] [通用选项]

校验 --station 站的传感器：把风向标依次转到各参考点（--points，默认 0-330/30，即 0、30、…、
330；或列出，如 0,45,90,180；按顺时针顺序、不超过一圈），先顺时针，再逆时针转回
（--one-way 时只顺时针）；最后一点两个方向各测一次。每 --interval-ms（50 到 60000，默认
100）毫秒读一次风向。读数稳定（最近 --settle-ms 毫秒（100 到 60000，默认 2000）内的读数都在
其圆平均的 ±--settle-deg 度（0.1 到 10，默认 0.5）以内，且至少 5 个；--settle-ms 须至少为
--interval-ms 的 6 倍）后，取其后的 --samples 个读数（1 到 1000，默认 10），以其矢量平均与
参考角度之差（-180 到 +180 度）为误差；|误差| 不大于 --tolerance（0.1 到 30 度，默认 3）为
合格。两个方向都测到的点给出回差（顺时针误差减逆时针误差）。全部记录的点合格，结论为合格。

不给 --turntable-cmd 时，在终端提示"转到 30.0°（顺时针），稳定后按回车"：转好风向标后按
回车记录；输入 s 回车跳过本点，q 回车中止。给出 --turntable-cmd CMD 时无人值守：每一步运行
CMD，其中的 {angle}（参考角度，一位小数，如 30.0）和 {direction}（cw 或 ccw）换成本步的值；
CMD 由本程序按空白分成程序和参数（'…' 或 "…" 括起含空白的参数，\ 转义一个字符），直接运行
该程序而不经过 shell，所以换入的值不会被当作命令解释；等它以 0 退出，再等读数稳定并记录。
CMD 以非 0 退出或无法运行时校验中止。
  例：--turntable-cmd "wx7140d-turntable --socket /tmp/COM4.vane {angle} {direction}"

线路中断（如拔出 USB 转换器）时，本步丢弃已取的读数，每 500 毫秒找一次串口，恢复后重新等待
稳定、重新取读数；中断前的读数不会混入。

每步输出一行：
  text：步骤 1  顺  参考 0.0°  均值 0.72°  误差 +0.72°  σθ 0.05°  读数 10  合格
  json：{"step":1,"direction":"cw","reference_deg":0.0,"verdict":"合格","pass":true,
         "skipped":false,"mean_deg":0.72,"error_deg":0.72,"sigma_deg":0.05,"count":10,
         "out_of_range":0,"hysteresis_deg":-0.5}（回差只在逆时针一行，两个方向都测到时）
  csv： step,direction,reference_deg,verdict,pass,skipped,mean_deg,error_deg,sigma_deg,count,
        out_of_range,hysteresis_deg
提示和进度在标准错误；结束时在标准错误输出结论、最大误差、最大回差和记录文件
（--format json 时为一个 JSON 对象）。

记录写在 --record-dir（默认：程序旁的"校验记录"文件夹，安装后为
~/.local/share/wx7140d/校验记录）：<序列号>-<年月日-时分秒>.json（全部读数与结果）、.csv（各步
的表）、.pdf（一页 A4 的校验证书，由程序旁的 wx7140d-certificate 生成），并在"校验汇总.csv"
中加一行。开始时读一次量程系数（寄存器 5）记入记录。

退出码：0 合格，5 不合格，7 中止（也写下记录，结论为"中止"），1 开始时传感器没有应答，
2 用法错误，3 串口无法打开，6 输出或记录无法写入。
)";
    // The sample summary adds up: 31 requests and 28 replies make 59 frames, and the 3 requests
    // left over are unanswered. A silence of 3.5 characters is about 3.6 ms at 9600 baud with 10
    // bits each.
    case Command::Listen:
        return R"(用法：wx7140d listen [--duration S] [通用选项]

只监听、不发送：把第二个 RS-485 适配器接在另一主站（PLC、数据采集器或自己的程序）与传感器
的同一对线上，看它们互相说了什么。串口只以读方式打开，程序不向它写任何字节；--station、
--timeout-ms、--retries、--function 和 -v 不用于 listen。

收到的每个字节按 RTU 的成帧规则切分成帧：帧头给出长度的按长度切分（缺字节时最多等 20 毫秒），
其余在 3.5 个字符时间的静默处切分，一帧最长 256 字节。每帧按内容和先后判为请求、应答或
未知（噪声、不认识的功能码），一帧一行：时间、方向、十六进制、含义和 CRC；应答还有从请求的
最后一个字节到应答的最后一个字节的时间，下一请求到来前没有应答的请求标"无应答"。一帧在
它的结果确定后才输出（请求在应答或下一请求到来后）。听 S 秒（--duration，1 到 2592000），
不给时直到 Ctrl-C（或 SIGTERM）；串口断开时也结束。

  text：09:18:28.123  请求  01 03 00 00 00 01 84 0A  请求：…；CRC 正确
        09:18:28.140  应答  01 03 02 07 08 BB B2  应答：…；CRC 正确；12.34 ms
  json：{"time":"...","t_ms":0.000,"seq":0,"side":"request","hex":"...","meaning":"...",
        "crc":"正确","crc_ok":true,"unanswered":false}
        （side 为 request、reply 或 unknown；应答还有 "answers"（其请求的 seq）和 "reply_ms"）
  csv： time,t_ms,seq,side,hex,meaning,crc,crc_ok,answers,reply_ms,unanswered
  time 为帧最后一个字节到达的本地时间，t_ms 为其第一个字节距开始监听的毫秒数。

结束时在标准错误输出统计：帧、请求、应答、无应答、CRC 错误（请求与应答分计）、异常、应答时间
的中位数与 p99，以及 CRC 正确的帧中出现过的站号和功能码。--format json 时统计为一个 JSON
对象：{"summary":"listen","frames":59,"requests":31,"replies":28,"unanswered":3,...}。

退出码：0 至少听到一帧，1 没有听到任何报文，2 用法错误，3 串口无法打开或中途断开，
6 输出无法写入。
)";
    }
    // Reached when the value matches no case. The overload without a parameter is called, so this
    // does not recurse.
    return helpText();
}

} // namespace cli
