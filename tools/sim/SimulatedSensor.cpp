/*
 * Plays a Modbus RTU sensor on the master side of a pseudo-terminal. One thread loops in run():
 * bytes from the line go through the frame splitter, handle() asks the model for an answer, send()
 * writes the reply at the speed of the line, and record() logs the traffic. Callers change
 * settings under m_mutex, and the thread works from copies taken under it. The line is swapped
 * only while the thread is joined, so the thread uses m_line without the lock. To stop it,
 * m_stopping is set and a byte in the wake pipe ends its waits.
 */
#include "SimulatedSensor.h"

#include "ReplyFaults.h"
#include "StreamFaults.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A byte on the wire: start bit, eight data bits, stop bit.
constexpr int kBitsPerByte = 10;
// When nobody drains the line for this long, the rest of a reply is given up
// rather than holding the sensor forever.
constexpr auto kStallLimit = 2s;

// The LL constant keeps the product in 64 bits; at 9600 baud the result is 1,041,666 ns. The rate
// must not be zero, and rates pass isLineRate() before they settle in use.
std::chrono::nanoseconds byteTime(int rate)
{
    return std::chrono::nanoseconds(1'000'000'000LL * kBitsPerByte / rate);
}

// Modbus RTU ends a frame after 3.5 character times of silence, but never
// sooner than 1.75 ms however fast the line.
std::chrono::nanoseconds interFrameGap(int rate)
{
    // Multiplying by 7 before halving keeps the half character. At 9600 baud the gap is about 3.65
    // ms; at 115200 baud 3.5 characters last only about 0.3 ms, so the floor applies.
    return std::max<std::chrono::nanoseconds>(byteTime(rate) * 7 / 2, 1750us);
}

timespec toTimespec(std::chrono::nanoseconds span)
{
    // A deadline can pass while the wait is being worked out, and ppoll rejects a negative
    // timeout. Zero makes it return at once.
    if (span < 0ns) {
        span = 0ns;
    }
    return {static_cast<time_t>(span.count() / 1'000'000'000),
            static_cast<long>(span.count() % 1'000'000'000)};
}

void validate(const SensorOptions& options)
{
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
    // handle() takes its reply count modulo this number, so zero must not get through.
    if (options.fault.every < 1) {
        throw std::invalid_argument("a fault strikes every 1st reply or less often");
    }
    // The empty framing stands for a serial line, where faults of a TCP stream are refused.
    if (const std::string why = faultRefused(options.fault.kind, std::nullopt); !why.empty()) {
        throw std::invalid_argument(why);
    }
}

std::string addressNote(std::uint8_t address)
{
    return "for address " + std::to_string(address);
}

} // namespace

// The model, the fault noise and the vane start from seed, seed + 1 and seed + 2, so no two begin
// from the same one. The line comes up last because that starts the thread, which uses the played
// master and the vane.
SimulatedSensor::SimulatedSensor(const std::filesystem::path& folder, int port,
                                 SensorOptions options)
    : m_linkPath((folder / ("COM" + std::to_string(port))).string()), m_options(options),
      m_model(options.address, options.rangeCoefficient, options.direction, options.seed,
              options.moreStations),
      m_random(options.seed + 1)
{
    validate(options);
    m_model.setRegisterLimit(options.registerLimit);
    m_model.setDirections(options.directions);
    if (port < 1) {
        throw std::invalid_argument("port numbers start at 1");
    }
    if (options.master) {
        m_master = std::make_unique<PlayedMaster>(*options.master, options.address);
    }
    if (options.vane) {
        m_vane = std::make_unique<TurnableVane>(*options.vane, options.seed + 2);
        if (!options.vane->control.empty()) {
            m_vaneControl = std::make_unique<VaneControl>(options.vane->control, *m_vane);
        }
    }
    // Non-blocking, so that start() can read the pipe until it is empty without hanging there.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    // The destructor does not run for an object whose constructor throws, so the pipe has to be
    // closed here.
    try {
        restoreLine();
    } catch (...) {
        ::close(m_wake[0]);
        ::close(m_wake[1]);
        throw;
    }
}

SimulatedSensor::~SimulatedSensor()
{
    // Joins the thread first, as it polls the pipe that is closed next.
    dropLine();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

std::string SimulatedSensor::slavePath() const
{
    std::lock_guard lock(m_mutex);
    return m_line ? m_line->slavePath() : std::string();
}

bool SimulatedSensor::lineUp() const
{
    std::lock_guard lock(m_mutex);
    return m_line != nullptr;
}

std::uint8_t SimulatedSensor::address() const
{
    std::lock_guard lock(m_mutex);
    return m_model.address();
}

std::uint16_t SimulatedSensor::rangeCoefficient() const
{
    std::lock_guard lock(m_mutex);
    return m_model.rangeCoefficient();
}

void SimulatedSensor::setDirection(std::optional<std::uint16_t> tenths)
{
    if (tenths && *tenths > SensorModel::kMaxDirection) {
        throw std::invalid_argument("direction must be 0 to 3599 tenths of a degree");
    }
    // With a vane fitted this lasts only until the next request, since the vane's reading is put
    // into the model before each answer.
    std::lock_guard lock(m_mutex);
    m_options.direction = tenths;
    m_model.setDirection(tenths);
}

void SimulatedSensor::setLineRate(int rate)
{
    if (!PseudoTerminal::isLineRate(rate)) {
        throw std::invalid_argument("unsupported line rate " + std::to_string(rate));
    }
    // run() reads the rate afresh on each turn, while a reply already under way keeps the rate
    // copied when its request was handled.
    std::lock_guard lock(m_mutex);
    m_options.lineRate = rate;
}

void SimulatedSensor::setPacing(bool pace)
{
    std::lock_guard lock(m_mutex);
    m_options.pace = pace;
}

void SimulatedSensor::setReplyDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_mutex);
    m_options.replyDelay = delay;
}

void SimulatedSensor::setFault(const FaultPlan& fault)
{
    if (fault.every < 1) {
        throw std::invalid_argument("a fault strikes every 1st reply or less often");
    }
    if (const std::string why = faultRefused(fault.kind, std::nullopt); !why.empty()) {
        throw std::invalid_argument(why);
    }
    // The plan and its count change together, so the thread cannot apply an old count to a new
    // plan.
    std::lock_guard lock(m_mutex);
    m_options.fault = fault;
    m_repliesSinceFault = 0;
}

std::vector<Exchange> SimulatedSensor::log() const
{
    std::lock_guard lock(m_mutex);
    return {m_log.begin(), m_log.end()};
}

std::vector<Exchange> SimulatedSensor::waitForLog(std::size_t entries,
                                                  std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // The log never grows past a nonzero logLimit, so waiting for more entries than that lasts the
    // full timeout.
    m_logged.wait_for(lock, timeout, [&] { return m_log.size() >= entries; });
    return {m_log.begin(), m_log.end()};
}

void SimulatedSensor::clearLog()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

void SimulatedSensor::setListener(std::function<void(const Exchange&)> listener)
{
    std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
}

void SimulatedSensor::dropLine()
{
    std::lock_guard control(m_control);
    // The thread uses m_line without the lock, so it must be joined before the line is taken away.
    stop();
    std::unique_ptr<PseudoTerminal> gone;
    {
        // The thread is gone, but slavePath() and lineUp() may still be reading m_line from other
        // threads.
        std::lock_guard lock(m_mutex);
        gone = std::move(m_line);
    }
    // Closing the pty and removing the link happen here, outside the lock.
}

void SimulatedSensor::restoreLine()
{
    std::lock_guard control(m_control);
    if (lineUp()) {
        return;
    }
    // The pty is built and linked before m_line is set. If either step throws, the line still
    // counts as down and no thread has been started.
    auto line = std::make_unique<PseudoTerminal>();
    line->linkAs(m_linkPath);
    {
        std::lock_guard lock(m_mutex);
        m_line = std::move(line);
    }
    // Only now, because run() fetches the master descriptor from m_line as it begins.
    start();
}

void SimulatedSensor::start()
{
    char drain[64];
    // The thread never reads the wake byte, so the one from the last stop() is still here and
    // would end the new thread at its first poll.
    while (::read(m_wake[0], drain, sizeof drain) > 0) {
    }
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
}

void SimulatedSensor::stop()
{
    if (!m_thread.joinable()) {
        return;
    }
    // The flag goes up before the byte is written, so a thread woken by the byte finds it set.
    m_stopping = true;
    const char wake = 1;
    [[maybe_unused]] const auto written = ::write(m_wake[1], &wake, 1);
    m_thread.join();
}

void SimulatedSensor::run()
{
    FrameSplitter splitter;
    const int master = m_line->masterFd();
    std::vector<std::uint8_t> chunk(4096);
    auto lastHeard = Clock::now();
    std::optional<Clock::time_point> masterDue;
    if (m_master) {
        masterDue = lastHeard + m_master->every();
    }
    while (!m_stopping) {
        int rate = 0;
        {
            std::lock_guard lock(m_mutex);
            rate = m_options.lineRate;
        }
        // The played master goes ahead of reading. Tool bytes that arrive meanwhile wait in the
        // pty for a later turn.
        if (masterDue && Clock::now() >= *masterDue) {
            playMaster();
            // On a steady beat; one that fell behind starts afresh.
            *masterDue += m_master->every();
            // With a beat of 1 s, an exchange due at 10 s and done at 10.2 s is followed by one at
            // 11 s. Were it done at 11.5 s, the next would come at 12.5 s, with no burst to catch
            // up.
            if (*masterDue < Clock::now()) {
                *masterDue = Clock::now() + m_master->every();
            }
            continue;
        }
        pollfd fds[2] = {{master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        const auto silenceDue = lastHeard + interFrameGap(rate);
        // The earlier of two deadlines: the end of a held partial frame and the master's next
        // turn. With neither, ppoll gets no timeout and sleeps until bytes or the wake byte
        // arrive.
        std::optional<Clock::time_point> wakeAt;
        if (splitter.holding()) {
            wakeAt = silenceDue;
        }
        if (masterDue && (!wakeAt || *masterDue < *wakeAt)) {
            wakeAt = masterDue;
        }
        const timespec wait = toTimespec(wakeAt ? *wakeAt - Clock::now() : 0ns);
        const int ready = ::ppoll(fds, 2, wakeAt ? &wait : nullptr, nullptr);
        if (ready < 0) {
            // A signal cut the wait short; the next turn works out the time left again. Any other
            // error ends the thread, which stop() can still join.
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (fds[1].revents != 0) {
            break;
        }
        if (ready == 0) {
            // The timeout may have been for the master's turn, so the silence is checked again
            // before the held bytes are given up as a frame end.
            if (splitter.holding() && Clock::now() >= silenceDue) {
                for (auto& piece : splitter.silence()) {
                    handle(std::move(piece));
                }
            }
            continue;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            const ssize_t n = ::read(master, chunk.data(), chunk.size());
            // The silence counts from this read. If handling takes longer than the gap, bytes that
            // came in meanwhile are still read first, because the silence branch needs a poll that
            // found nothing.
            lastHeard = Clock::now();
            if (n > 0) {
                for (auto& piece :
                     splitter.feed(std::span(chunk).first(static_cast<std::size_t>(n)))) {
                    handle(std::move(piece));
                }
            }
        } else if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) {
            // Only while no slave is open anywhere; wait for one instead of
            // spinning on the hang-up.
            sleepUntil(Clock::now() + 50ms);
        }
    }
}

void SimulatedSensor::handle(FrameSplitter::Piece piece)
{
    // Taken before any work, so that the reply delay runs from the arrival of the request.
    const auto arrived = Clock::now();
    if (!piece.frame) {
        record(Exchange::Kind::Ignored, std::move(piece.bytes), arrived,
               "not a request: bad CRC or stray bytes");
        return;
    }

    // The rate the tool set its side to stands for what its bytes would look
    // like on a real wire: at any other rate the sensor hears only noise.
    const int heard = m_line->lineRate();
    SensorModel::Answer answer;
    SensorOptions options;
    bool strike = false;
    {
        // The settings, the model's answer and the fault count are taken under one lock, so a
        // setter on another thread falls wholly before or after this request.
        std::lock_guard lock(m_mutex);
        options = m_options;
        if (m_vane) {
            m_model.setDirection(m_vane->reading());
        }
        // At the wrong rate the model is not asked at all, and the request does not count towards
        // the next fault.
        if (heard == options.lineRate) {
            // A framed piece must hold at least eight bytes, as the model is handed exactly the
            // first eight.
            answer = m_model.answer(std::span<const std::uint8_t, 8>(piece.bytes.data(), 8));
            if (!answer.reply.empty() && options.fault.kind != Fault::None) {
                // Only real replies are counted, and only while a fault is set. With every = 3 the
                // 3rd, 6th and 9th replies are spoiled; with 1, each of them.
                strike = ++m_repliesSinceFault % options.fault.every == 0;
            }
        }
    }
    if (heard != options.lineRate) {
        record(Exchange::Kind::Ignored, std::move(piece.bytes), arrived,
               "line at " + (heard != 0 ? std::to_string(heard) : std::string("an unknown")) +
                   " baud, listening at " + std::to_string(options.lineRate));
        return;
    }
    if (answer.to == SensorModel::Addressee::Others) {
        // The note first: the bytes are moved into the log.
        std::string note = addressNote(piece.bytes[0]);
        record(Exchange::Kind::Ignored, std::move(piece.bytes), arrived, std::move(note));
        return;
    }
    std::string note = answer.to == SensorModel::Addressee::Broadcast ? "broadcast" : "";
    if (!answer.note.empty()) {
        note += (note.empty() ? "" : ": ") + answer.note;
    }
    // Logged before the delay and the sending, so that a request stands ahead of its reply in the
    // log.
    record(Exchange::Kind::Request, std::move(piece.bytes), arrived, std::move(note));
    if (answer.reply.empty()) {
        return;
    }

    // With a delay of 20 ms and 3 ms already spent, this sleeps 17 ms. It gives false when the
    // sensor is stopping, and the reply is then neither logged nor sent.
    if (!sleepUntil(arrived + options.replyDelay)) {
        return;
    }
    std::vector<std::uint8_t> out =
        strike ? spoilReply(options.fault.kind, answer.reply, options.fault.noiseBytes, m_random)
               : std::move(answer.reply);
    record(Exchange::Kind::Reply, out, Clock::now(),
           strike ? std::string(faultName(options.fault.kind)) : std::string());
    std::optional<Clock::time_point> talkedOver;
    const auto lastByte = send(out, options.pace, options.lineRate, talkedOver);
    if (!lastByte && !talkedOver) {
        return;
    }
    // Listeners have seen the entry already; the times are for readers of the log.
    std::lock_guard lock(m_mutex);
    // Searched from the newest end, since send() may have added an Abandoned entry after the
    // reply. Entries are added only on this thread, so the newest reply is the one just sent; it
    // may be gone if the log was cleared.
    for (auto entry = m_log.rbegin(); entry != m_log.rend(); ++entry) {
        if (entry->kind == Exchange::Kind::Reply) {
            entry->lastByteAt = lastByte;
            entry->talkedOverAt = talkedOver;
            break;
        }
    }
}

void SimulatedSensor::playMaster()
{
    SensorOptions options;
    PlayedExchange exchange;
    {
        std::lock_guard lock(m_mutex);
        options = m_options;
        // The callback runs with m_mutex already held, so it may use m_model directly and must not
        // lock again.
        exchange = m_master->play([this](std::span<const std::uint8_t, 8> request) {
            if (m_vane) {
                m_model.setDirection(m_vane->reading());
            }
            return m_model.answer(request).reply;
        });
    }
    // Both frames as the other master and the sensor would put them on the
    // pair: the reply once the request is all out and the line has been
    // quiet for a frame gap, and the sensor's reply delay.
    const auto out = [&](const std::vector<std::uint8_t>& bytes, std::string note) {
        record(Exchange::Kind::Reply, bytes, Clock::now(), std::move(note));
        std::optional<Clock::time_point> talkedOver;
        const auto lastByte = send(bytes, options.pace, options.lineRate, talkedOver);
        std::lock_guard lock(m_mutex);
        for (auto entry = m_log.rbegin(); entry != m_log.rend(); ++entry) {
            if (entry->kind == Exchange::Kind::Reply) {
                entry->lastByteAt = lastByte;
                entry->talkedOverAt = talkedOver;
                break;
            }
        }
        return lastByte;
    };
    // Without a last byte the request never went out whole, so no reply follows. Otherwise, at
    // 9600 baud with a 10 ms delay, the reply starts about 13.65 ms after the request's end.
    const auto requestEnd = out(exchange.request, exchange.requestNote);
    if (!requestEnd || exchange.reply.empty() ||
        !sleepUntil(*requestEnd + interFrameGap(options.lineRate) + options.replyDelay)) {
        return;
    }
    out(exchange.reply, exchange.replyNote);
}

// Gives nothing when stopped, when a write fails, when the reader stalls or when there are no
// bytes. `bytes` must stay valid throughout, as it is only a view.
std::optional<Clock::time_point> SimulatedSensor::send(std::span<const std::uint8_t> bytes,
                                                       bool pace, int rate,
                                                       std::optional<Clock::time_point>& talkedOver)
{
    const int master = m_line->masterFd();
    const auto begun = Clock::now();
    const auto perByte = byteTime(rate);
    auto progressed = begun;
    std::size_t done = 0;
    // Due bytes are counted from the start and not from the last write, so late wake-ups do not
    // add up. At 9600 baud, 2.5 ms in, two bytes are due; once both are out, the sleep lasts until
    // three byte times after the start.
    while (done < bytes.size() && !m_stopping) {
        // A paced byte reaches the far end once its last bit is on the wire.
        const std::size_t due =
            pace ? std::min<std::size_t>(bytes.size(), (Clock::now() - begun) / perByte)
                 : bytes.size();
        // Only the first moment is kept. The bytes are looked for but not read, so run() still
        // finds them afterwards.
        if (!talkedOver) {
            pollfd heard{master, POLLIN, 0};
            if (::poll(&heard, 1, 0) > 0 && (heard.revents & POLLIN) != 0) {
                talkedOver = Clock::now();
            }
        }
        if (due <= done) {
            if (!sleepUntil(begun + perByte * static_cast<long>(done + 1))) {
                return std::nullopt;
            }
            continue;
        }
        const ssize_t n = ::write(master, bytes.data() + done, due - done);
        if (n > 0) {
            // A write may take only part of what is due; the rest goes out on a later turn.
            done += static_cast<std::size_t>(n);
            progressed = Clock::now();
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return std::nullopt;
        }
        // Each successful write moves `progressed` on, so a slow reader is not cut off, only one
        // that takes nothing for the whole limit. Just the unsent bytes are logged.
        if (Clock::now() - progressed > kStallLimit) {
            record(Exchange::Kind::Abandoned,
                   {bytes.begin() + static_cast<long>(done), bytes.end()}, Clock::now(),
                   "nobody is reading");
            return std::nullopt;
        }
        // Waits for room in the line, at most 100 ms at a time, so that the stall limit is looked
        // at again even if nothing happens.
        pollfd fds[2] = {{master, POLLOUT, 0}, {m_wake[0], POLLIN, 0}};
        ::poll(fds, 2, 100);
    }
    // With no bytes at all, `progressed` would still be the start time and pass for a last byte
    // that was never written.
    if (bytes.empty() || done < bytes.size()) {
        return std::nullopt;
    }
    return progressed;
}

// True once the deadline is reached, false when the sensor is stopping, even if the deadline has
// passed too. A wait cut short by a signal goes round again for the time left.
bool SimulatedSensor::sleepUntil(Clock::time_point deadline)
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

void SimulatedSensor::record(Exchange::Kind kind, std::vector<std::uint8_t> bytes,
                             Clock::time_point at, std::string note)
{
    Exchange entry{kind, std::move(bytes), at, std::move(note)};
    std::function<void(const Exchange&)> listener;
    {
        std::lock_guard lock(m_mutex);
        // Copied under the lock and called after it is released, so a listener can call log() or a
        // setter, which take the same mutex, without deadlock.
        listener = m_listener;
        m_log.push_back(entry);
        // Zero means no limit. Entries come one at a time, so dropping one is enough to stay
        // within it.
        if (m_options.logLimit != 0 && m_log.size() > m_options.logLimit) {
            m_log.pop_front();
        }
    }
    m_logged.notify_all();
    if (listener) {
        listener(entry);
    }
}

} // namespace sim
