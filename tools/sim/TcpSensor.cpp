/*
 * Plays a sensor behind an Ethernet gateway: bytes from TCP clients are cut into requests,
 * answered by one shared sensor model and sent back, spoiled at intervals if a fault is set. One
 * thread does the serving: run() polls, receive() cuts the stream by its framing, and answer()
 * asks the model, waits until the reply is due and sends it, so other clients wait meanwhile. The
 * public getters and setters may run on other threads, and m_mutex guards the model and options
 * they share with it. A pipe that stays readable once the destructor has written to it cuts the
 * waits short.
 */
#include "TcpSensor.h"

#include "FrameSplitter.h"
#include "PseudoTerminal.h"
#include "ReplyFaults.h"
#include "StreamFaults.h"

#include "link/MbapFrame.h"
#include "link/MbapReader.h"
#include "link/Protocol.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A byte on the serial line behind the gateway: start bit, eight data bits,
// stop bit.
constexpr int kBitsPerByte = 10;
// A client that takes nothing off its socket for this long loses the rest of
// the reply and its connection, rather than holding the sensor forever.
constexpr auto kStallLimit = 2s;
// A client that sends this much without one request in it is sending junk;
// what it sent is given up rather than kept.
constexpr std::size_t kJunkLimit = 64 * 1024;

constexpr std::uint8_t kIllegalFunction = 0x01;
constexpr std::uint8_t kIllegalValue = 0x03;
constexpr std::uint8_t kGatewayPathUnavailable = 0x0A;
constexpr std::uint8_t kGatewayTargetSilent = 0x0B;

// At 9600 baud a byte takes 10,000,000,000 / 9600 = 1,041,666 ns, the fraction dropped. `rate`
// must not be 0.
std::chrono::nanoseconds byteTime(int rate)
{
    return std::chrono::nanoseconds(1'000'000'000LL * kBitsPerByte / rate);
}

// Modbus RTU ends a frame after 3.5 character times of silence, but never
// sooner than 1.75 ms however fast the line.
std::chrono::nanoseconds interFrameGap(int rate)
{
    // At 9600 baud 3.5 bytes take about 3.65 ms, which stands; at 38400 they take about 0.91 ms,
    // so the floor of 1.75 ms is used.
    return std::max<std::chrono::nanoseconds>(byteTime(rate) * 7 / 2, 1750us);
}

timespec toTimespec(std::chrono::nanoseconds span)
{
    // A deadline already past gives a negative span, which ppoll would refuse as invalid; zero
    // makes it return at once.
    if (span < 0ns) {
        span = 0ns;
    }
    return {static_cast<time_t>(span.count() / 1'000'000'000),
            static_cast<long>(span.count() % 1'000'000'000)};
}

// Checks the settings for callers that did not come through the command line. Later code leans on
// it: answer() takes a remainder by fault.every, and byteTime() divides by the line rate.
void validate(const TcpSettings& settings, const SensorOptions& options)
{
    if (!isListenableHost(settings.host)) {
        throw std::invalid_argument(settings.host +
                                    " is not a numeric IPv4 or IPv6 address, nor localhost");
    }
    if (!settings.allowRemote && !isLoopback(settings.host)) {
        throw std::invalid_argument(settings.host + " is not a loopback address");
    }
    if (settings.maxClients < 1) {
        throw std::invalid_argument("at least one client must be let in");
    }
    if (options.address < 1 || options.address > SensorModel::kMaxAddress) {
        throw std::invalid_argument("bus address must be 1 to 247");
    }
    if (options.rangeCoefficient < SensorModel::kMinRange ||
        options.rangeCoefficient > SensorModel::kMaxRange) {
        throw std::invalid_argument("range coefficient must be 20 to 60000");
    }
    if (options.direction && *options.direction > SensorModel::kMaxDirection) {
        throw std::invalid_argument("direction must be 0 to 3599 tenths of a degree");
    }
    if (!PseudoTerminal::isLineRate(options.lineRate)) {
        throw std::invalid_argument("unsupported line rate " + std::to_string(options.lineRate));
    }
    if (options.fault.every < 1) {
        throw std::invalid_argument("a fault strikes every 1st reply or less often");
    }
    if (const std::string why = faultRefused(options.fault.kind, settings.framing); !why.empty()) {
        throw std::invalid_argument(why);
    }
}

// Builds an RTU frame, CRC included, for Modbus TCP as well: answer() turns replies into ADUs at
// the end, the gateway's own like the sensor's.
std::vector<std::uint8_t> exceptionReply(std::uint8_t unit, std::uint8_t function,
                                         std::uint8_t code)
{
    std::vector<std::uint8_t> reply{unit, static_cast<std::uint8_t>(function | rtu::kExceptionBit),
                                    code};
    appendCrc(reply);
    return reply;
}

} // namespace

// Keeps the part of a request that has arrived until the rest comes. A closed client stays in
// m_clients, marked, until run() erases it at the end of the round, so references to it hold while
// its bytes are handled.
struct TcpSensor::Client
{
    int fd = -1;
    std::string peer;
    bool closed = false;
    // Modbus TCP
    mbap::AduReader reader;
    mbap::Adu adu;
    // RTU over TCP
    FrameSplitter splitter;
    Clock::time_point lastHeard;
    std::size_t junk = 0; // bytes since the last request

    ~Client()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// The comma expression runs validate() before m_settings is copied, so bad settings throw from the
// initializer list. The seed plus 1 and plus 2 give the faults and the vane generators seeded
// apart from the model's.
TcpSensor::TcpSensor(const TcpSettings& settings, SensorOptions options)
    : m_settings((validate(settings, options), settings)), m_socket(settings.host, settings.port),
      m_log(options.logLimit), m_options(options),
      m_model(options.address, options.rangeCoefficient, options.direction, options.seed,
              options.moreStations),
      m_random(options.seed + 1)
{
    m_model.setRegisterLimit(options.registerLimit);
    m_model.setDirections(options.directions);
    if (options.vane) {
        m_vane = std::make_unique<TurnableVane>(*options.vane, options.seed + 2);
        if (!options.vane->control.empty()) {
            m_vaneControl = std::make_unique<VaneControl>(options.vane->control, *m_vane);
        }
    }
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    // Started last, as run() uses the members set up above, and a constructor that threw with the
    // thread running would end the process.
    m_thread = std::thread([this] { run(); });
}

TcpSensor::~TcpSensor()
{
    // The flag goes up before the byte is written, so a thread woken by the pipe finds it set. The
    // byte is not read back, so later polls on the pipe return at once too. The pipe is closed
    // after the join because the thread polls it until then.
    m_stopping = true;
    const char wake = 1;
    [[maybe_unused]] const auto written = ::write(m_wake[1], &wake, 1);
    m_thread.join();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

std::uint8_t TcpSensor::address() const
{
    std::lock_guard lock(m_mutex);
    return m_model.address();
}

std::uint16_t TcpSensor::rangeCoefficient() const
{
    std::lock_guard lock(m_mutex);
    return m_model.rangeCoefficient();
}

void TcpSensor::setDirection(std::optional<std::uint16_t> tenths)
{
    // An empty value passes. With a vane, what is set here lasts until the next request, when
    // answer() puts the vane's reading in the model.
    if (tenths && *tenths > SensorModel::kMaxDirection) {
        throw std::invalid_argument("direction must be 0 to 3599 tenths of a degree");
    }
    std::lock_guard lock(m_mutex);
    m_options.direction = tenths;
    m_model.setDirection(tenths);
}

void TcpSensor::setPacing(bool pace)
{
    std::lock_guard lock(m_mutex);
    m_options.pace = pace;
}

void TcpSensor::setReplyDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_mutex);
    m_options.replyDelay = delay;
}

void TcpSensor::setFault(const FaultPlan& fault)
{
    if (fault.every < 1) {
        throw std::invalid_argument("a fault strikes every 1st reply or less often");
    }
    if (const std::string why = faultRefused(fault.kind, m_settings.framing); !why.empty()) {
        throw std::invalid_argument(why);
    }
    std::lock_guard lock(m_mutex);
    // The checks above throw before anything changes, so a refused plan leaves the current one in
    // force. The count starts afresh: with every = 3, the third reply after this call is the first
    // struck.
    m_options.fault = fault;
    m_repliesSinceFault = 0;
}

// Each round reads from the clients before it looks for silence, so bytes that have just come move
// lastHeard on and a request arriving in pieces is not given up early. Closed clients are erased
// last, because fds[2 + i] stands for m_clients[i] and the indexes must hold until the reading is
// done.
void TcpSensor::run()
{
    std::vector<std::uint8_t> chunk(4096);
    std::vector<pollfd> fds;
    while (!m_stopping) {
        int rate = 0;
        {
            std::lock_guard lock(m_mutex);
            rate = m_options.lineRate;
        }
        // RTU over TCP: the earliest moment a held request has been followed
        // by a frame gap of silence.
        std::optional<Clock::time_point> silenceAt;
        for (const auto& client : m_clients) {
            if (m_settings.framing == Framing::Rtu && client->splitter.holding()) {
                const auto at = client->lastHeard + interFrameGap(rate);
                silenceAt = silenceAt ? std::min(*silenceAt, at) : at;
            }
        }
        fds.assign({{m_socket.fd(), POLLIN, 0}, {m_wake[0], POLLIN, 0}});
        for (const auto& client : m_clients) {
            fds.push_back({client->fd, POLLIN, 0});
        }
        // With nothing held the timeout is a null pointer, so ppoll waits for a descriptor,
        // however long, and the 0ns is not used.
        const timespec wait = toTimespec(silenceAt ? *silenceAt - Clock::now() : 0ns);
        const int ready = ::ppoll(fds.data(), fds.size(), silenceAt ? &wait : nullptr, nullptr);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (fds[1].revents != 0) {
            break;
        }
        // The clients polled are the first ones of m_clients: one accepted
        // below is polled next time round.
        const std::size_t polled = fds.size() - 2;
        // m_stopping is looked at before each client, as answering the previous one may have taken
        // a whole reply delay.
        for (std::size_t i = 0; i < polled && !m_stopping; ++i) {
            Client& client = *m_clients[i];
            if (!client.closed && fds[2 + i].revents != 0) {
                receive(client, chunk);
            }
        }
        if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
            acceptClient();
        }
        if (m_settings.framing == Framing::Rtu) {
            const auto now = Clock::now();
            for (const auto& client : m_clients) {
                if (!client->closed && client->splitter.holding() &&
                    now >= client->lastHeard + interFrameGap(rate)) {
                    // What is still held after the gap can no longer grow into a request, so all
                    // of it is logged as ignored.
                    for (auto& piece : client->splitter.silence()) {
                        record(Exchange::Kind::Ignored, std::move(piece.bytes),
                               "not a request: bad CRC or stray bytes");
                    }
                    client->junk = 0;
                }
            }
        }
        std::erase_if(m_clients, [](const auto& client) { return client->closed; });
        m_clientCount = m_clients.size();
    }
    m_clients.clear();
    m_clientCount = 0;
}

void TcpSensor::acceptClient()
{
    const int fd = ::accept4(m_socket.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        return;
    }
    auto client = std::make_unique<Client>();
    client->fd = fd;
    client->peer = peerName(fd);
    // A newcomer is accepted even when there is no room, so that it sees its connection close
    // instead of waiting in the backlog. Returning destroys `client`, which closes fd.
    if (m_clients.size() >= m_settings.maxClients) {
        record(Exchange::Kind::Connection, {},
               "refused " + client->peer + ": " + std::to_string(m_clients.size()) +
                   " clients connected already");
        return;
    }
    // Small frames go out as they are written, not held back to be joined.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    record(Exchange::Kind::Connection, {}, client->peer + " connected");
    m_clients.push_back(std::move(client));
    m_clientCount = m_clients.size();
}

// False means that the client is closed or the sensor is stopping, so no more of its bytes may be
// handled.
bool TcpSensor::receive(Client& client, std::span<std::uint8_t> chunk)
{
    const ssize_t n = ::recv(client.fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
    if (n == 0) {
        close(client, client.peer + " closed the connection");
        return false;
    }
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            return true;
        }
        close(client, "lost " + client.peer + ": " + std::strerror(errno));
        return false;
    }
    const auto bytes = chunk.first(static_cast<std::size_t>(n));
    return m_settings.framing == Framing::Mbap ? receiveAdus(client, bytes)
                                               : receiveRtu(client, bytes);
}

bool TcpSensor::receiveAdus(Client& client, std::span<const std::uint8_t> bytes)
{
    // One read can bring several ADUs or part of one. Each turn drops the step.used bytes the
    // reader took; after NeedMore the break leaves just the switch, and the loop ends when no
    // bytes remain. An unfinished ADU waits in client.reader.
    while (!bytes.empty()) {
        const auto step = client.reader.read(bytes, client.adu);
        bytes = bytes.subspan(step.used);
        switch (step.status) {
        case mbap::AduReader::Status::NeedMore:
            break;
        case mbap::AduReader::Status::Foreign:
            // The standard's rule for a server: a frame of another protocol
            // is dropped, the connection kept.
            record(Exchange::Kind::Ignored, mbap::wireBytes(client.adu),
                   "protocol id " + std::to_string(client.adu.protocol) +
                       " is not Modbus: discarded");
            break;
        case mbap::AduReader::Status::Frame: {
            const auto request = mbap::toRtu(client.adu);
            if (!answer(client, mbap::wireBytes(client.adu), request, client.adu.transaction)) {
                return false;
            }
            break;
        }
        case mbap::AduReader::Status::Broken: {
            // The reader must hold at least six header bytes by now: the length is the big-endian
            // pair at 4 and 5, so FF FF reads 65535. Without a usable length the next frame's
            // start cannot be found, hence the close.
            std::vector<std::uint8_t> heard(client.reader.held().begin(),
                                            client.reader.held().end());
            const auto length = static_cast<unsigned>(heard[4] << 8 | heard[5]);
            heard.insert(heard.end(), bytes.begin(), bytes.end());
            record(Exchange::Kind::Ignored, std::move(heard),
                   "length field " + std::to_string(length) + ": no Modbus frame");
            close(client, "closed " + client.peer + ": its stream is out of step");
            return false;
        }
        }
    }
    return true;
}

bool TcpSensor::receiveRtu(Client& client, std::span<const std::uint8_t> bytes)
{
    client.lastHeard = Clock::now();
    client.junk += bytes.size();
    auto pieces = client.splitter.feed(bytes);
    // A client that never pauses gives run() no silence to act on, so past the limit the splitter
    // is told of one here and gives up what it holds.
    if (client.junk > kJunkLimit) {
        for (auto& piece : client.splitter.silence()) {
            pieces.push_back(std::move(piece));
        }
    }
    for (auto& piece : pieces) {
        if (!piece.frame) {
            record(Exchange::Kind::Ignored, std::move(piece.bytes),
                   "not a request: bad CRC or stray bytes");
            continue;
        }
        client.junk = 0;
        // A copy, because piece.bytes is moved into `heard` while answer() still needs the
        // request.
        const std::vector<std::uint8_t> request = piece.bytes;
        if (!answer(client, std::move(piece.bytes), request, std::nullopt)) {
            return false;
        }
    }
    return true;
}

// `request` is an RTU frame with at least unit, function and CRC, whatever the framing; `heard` is
// what came off the stream, for the log. `transaction` is empty for RTU over TCP and otherwise
// goes back in the reply's header. False means the connection is closed or the sensor is stopping.
bool TcpSensor::answer(Client& client, std::vector<std::uint8_t> heard,
                       std::span<const std::uint8_t> request,
                       std::optional<std::uint16_t> transaction)
{
    const auto arrived = Clock::now();
    const std::uint8_t unit = request[0];
    const std::uint8_t function = request[1];
    SensorModel::Answer answer;
    SensorOptions options;
    bool strike = false;
    {
        std::lock_guard lock(m_mutex);
        // Copied so that the waiting and sending below run without the lock: a setter is not held
        // up by a slow client, and its change applies from the next request.
        options = m_options;
        if (m_vane) {
            m_model.setDirection(m_vane->reading());
        }
        if (request.size() == FrameSplitter::kFrameSize) {
            answer = m_model.answer(request.first<FrameSplitter::kFrameSize>());
        } else {
            // Only Modbus TCP brings requests of other lengths; the sensor
            // knows none of them.
            const auto ours = m_model.addresses();
            if (std::find(ours.begin(), ours.end(), unit) != ours.end()) {
                const bool known = function == rtu::kReadHolding || function == rtu::kReadInput ||
                                   function == rtu::kWriteSingle;
                answer.to = SensorModel::Addressee::Us;
                answer.reply =
                    exceptionReply(unit, function, known ? kIllegalValue : kIllegalFunction);
                // The 3 are the unit byte and the two CRC bytes: a 10-byte request has 7 PDU
                // bytes.
                answer.note = "a request of " + std::to_string(request.size() - 3) +
                              " PDU bytes, not understood";
            } else if (unit == 0) {
                answer.to = SensorModel::Addressee::Broadcast;
            }
        }
        if (!answer.reply.empty() && options.fault.kind != Fault::None) {
            // The count moves for the sensor's own replies while a fault is set. With every = 3,
            // counts 1 and 2 pass and 3 % 3 == 0 strikes, then 6.
            strike = ++m_repliesSinceFault % options.fault.every == 0;
        }
    }
    if (answer.to == SensorModel::Addressee::Others) {
        // No transaction means RTU over TCP, where a request for another address gets silence, as
        // on a serial line. The connection stays open.
        if (!transaction || m_settings.unknownUnit == UnknownUnit::Silent) {
            record(Exchange::Kind::Ignored, std::move(heard),
                   "for address " + std::to_string(unit));
            return true;
        }
        const bool path = m_settings.unknownUnit == UnknownUnit::PathUnavailable;
        answer.reply =
            exceptionReply(unit, function, path ? kGatewayPathUnavailable : kGatewayTargetSilent);
        answer.note = path ? "for unit " + std::to_string(unit) + ": no path to it"
                           : "for unit " + std::to_string(unit) + ", which does not answer";
        strike = false;
    }
    std::string note = answer.to == SensorModel::Addressee::Broadcast ? "broadcast" : "";
    if (!answer.note.empty()) {
        note += (note.empty() ? "" : ": ") + answer.note;
    }
    record(Exchange::Kind::Request, std::move(heard), std::move(note));
    if (answer.reply.empty()) {
        return true;
    }

    auto due = arrived + options.replyDelay;
    const bool gatewayAnswers = answer.to == SensorModel::Addressee::Others;
    // At 9600 baud an 8-byte request and a 9-byte reply make 17 bytes, so the reply is held about
    // 17.7 ms on top of the delay. RTU over TCP is paced in send() instead, byte by byte.
    if (options.pace && transaction && !gatewayAnswers) {
        // A gateway wraps the reply once it is all in from the serial line.
        due += byteTime(options.lineRate) * static_cast<long>(request.size() + answer.reply.size());
    }
    // A missing path is reported at once, so the reply delay is taken back; for a target that does
    // not answer it stays, as the gateway's wait.
    if (gatewayAnswers && m_settings.unknownUnit == UnknownUnit::PathUnavailable) {
        due = arrived;
    }
    if (!sleepUntil(due)) {
        return false;
    }
    // The result of fromRtu is used unchecked, so the reply must be a valid RTU frame here.
    // Without a transaction answer.reply is moved from and must not be read afterwards.
    std::vector<std::uint8_t> whole =
        transaction ? mbap::wireBytes(*mbap::fromRtu(answer.reply, *transaction))
                    : std::move(answer.reply);
    StreamReply out =
        strike ? spoilStreamReply(options.fault.kind, whole, options.fault.noiseBytes, m_random)
               : StreamReply{std::move(whole)};
    // Logged before sending, so the entry is there by the time the client can act on the reply.
    // replySent() follows only when send() reports that all the bytes went out.
    record(Exchange::Kind::Reply, out.bytes,
           strike ? std::string(faultName(options.fault.kind)) : std::string());
    const auto lastByte = send(client, out.bytes, options.pace && !transaction, options.lineRate);
    if (client.closed) {
        return false;
    }
    if (lastByte) {
        m_log.replySent(*lastByte);
    }
    if (out.thenClose) {
        close(client, "closed " + client.peer + " in the middle of a reply");
        return false;
    }
    return true;
}

// Returns the time the socket took the last byte, or nothing when there were no bytes, the client
// was closed or the sensor is stopping.
std::optional<Clock::time_point>
TcpSensor::send(Client& client, std::span<const std::uint8_t> bytes, bool pace, int rate)
{
    const auto begun = Clock::now();
    const auto perByte = byteTime(rate);
    auto progressed = begun;
    std::size_t done = 0;
    while (done < bytes.size() && !m_stopping) {
        // A paced byte is passed on once its last bit is in from the line.
        const std::size_t due =
            pace ? std::min<std::size_t>(bytes.size(), (Clock::now() - begun) / perByte)
                 : bytes.size();
        // At 9600 baud, 5 ms into the reply, 5,000,000 / 1,041,666 makes 4 bytes due. Once they
        // are sent, the sleep runs to begun plus 5 byte times. Counting from `begun` keeps late
        // wake-ups from adding up: a late turn sends everything due by then.
        if (due <= done) {
            if (!sleepUntil(begun + perByte * static_cast<long>(done + 1))) {
                return std::nullopt;
            }
            continue;
        }
        // MSG_NOSIGNAL makes a vanished peer an error here rather than a SIGPIPE, which by default
        // ends the process.
        const ssize_t n = ::send(client.fd, bytes.data() + done, due - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            progressed = Clock::now();
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            close(client, "lost " + client.peer + ": " + std::strerror(errno));
            return std::nullopt;
        }
        // Measured from the last bytes taken, not from the start, so a slow reader that keeps
        // taking some is not cut off.
        if (Clock::now() - progressed > kStallLimit) {
            record(Exchange::Kind::Abandoned,
                   {bytes.begin() + static_cast<long>(done), bytes.end()}, "nobody is reading");
            close(client, "closed " + client.peer + ": it takes nothing off the stream");
            return std::nullopt;
        }
        // The 100 ms limit brings the loop back to the stall check when the socket does not become
        // writable; the wake pipe ends the wait on shutdown.
        pollfd fds[2] = {{client.fd, POLLOUT, 0}, {m_wake[0], POLLIN, 0}};
        ::poll(fds, 2, 100);
    }
    if (bytes.empty() || done < bytes.size()) {
        return std::nullopt;
    }
    return progressed;
}

void TcpSensor::close(Client& client, std::string why)
{
    if (client.closed) {
        return;
    }
    client.closed = true;
    ::close(client.fd);
    // With -1 here ~Client does not close the number a second time, when the system may already
    // have given it to another connection.
    client.fd = -1;
    record(Exchange::Kind::Connection, {}, std::move(why));
}

// True once the deadline is reached, false when the sensor is stopping. A signal can end ppoll
// early, so the time left is worked out anew each turn.
bool TcpSensor::sleepUntil(Clock::time_point deadline)
{
    while (!m_stopping) {
        const auto left = deadline - Clock::now();
        if (left <= 0ns) {
            return true;
        }
        pollfd wake{m_wake[0], POLLIN, 0};
        const timespec span = toTimespec(left);
        ::ppoll(&wake, 1, &span, nullptr);
    }
    return false;
}

void TcpSensor::record(Exchange::Kind kind, std::vector<std::uint8_t> bytes, std::string note)
{
    // Stamped with the moment of the call, so a Request carries the time it was understood, before
    // any reply delay.
    m_log.record({kind, std::move(bytes), Clock::now(), std::move(note)});
}

} // namespace sim
