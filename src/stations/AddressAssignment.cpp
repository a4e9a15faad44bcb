/*
 * Hands out consecutive addresses to sensors connected one at a time, as a state machine that
 * sends and receives nothing itself. begin() yields a request once it is due, and its outcome goes
 * to settle(), which advances the phase, prompt and log. A normal turn queries the address, checks
 * that the new one is silent, changes it, confirms it with a read and waits again. m_old and
 * m_next hold the turn's two addresses; m_stillThere and m_untilSilence keep a sensor that is
 * still plugged in from starting another turn.
 */
#include "stations/AddressAssignment.h"

#include "link/FrameMeaning.h"
#include "link/Protocol.h"

#include <cstdio>

namespace stations {

namespace {

using Prompt = AddressAssignment::Prompt;
using Tone = AddressAssignment::Tone;

std::string number(int value)
{
    return std::to_string(value);
}

// "03 非法数据值", or the code alone where it has no name.
std::string exceptionText(std::uint8_t code)
{
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", code);
    const std::string name = rtu::exceptionName(code);
    return name.empty() ? std::string(hex) : std::string(hex) + " " + name;
}

// Every text the assignment shows or logs.
Prompt waitingPrompt(int factory)
{
    return {Tone::Waiting, "请接上一台新传感器（出厂地址 " + number(factory) + "）", ""};
}

Prompt workingPrompt(int from, int to)
{
    return {Tone::Working, "正在将 " + number(from) + " 号改为 " + number(to) + " 号…", ""};
}

Prompt assignedPrompt(int address)
{
    return {Tone::Assigned, "已分配 " + number(address) + " 号，请接下一台", ""};
}

Prompt finishedPrompt(int address, const AssignmentRange& range)
{
    return {Tone::Finished,
            "已分配 " + number(address) + " 号，" + number(range.first) + "-" + number(range.last) +
                " 号已全部分配",
            ""};
}

Prompt severalPrompt()
{
    return {Tone::Refused, "线上有多个传感器？",
            "地址查询的应答校验错误，两台传感器同时应答就会这样。未更改任何地址：请只接一台。"};
}

Prompt notFactoryPrompt(int address, int factory)
{
    return {Tone::Refused,
            "线上传感器的地址是 " + number(address) + "，不是出厂地址 " + number(factory),
            "未更改它的地址：请换一台新传感器，或把出厂地址改为 " + number(address) +
                " 后重新开始。"};
}

Prompt alreadyGivenPrompt(int address)
{
    return {Tone::Refused, "这台已分配为 " + number(address) + " 号，请接下一台", ""};
}

Prompt nextTakenPrompt(int address)
{
    return {Tone::Refused, number(address) + " 号地址已有传感器应答，未更改地址",
            "请先取下地址为 " + number(address) + " 的传感器，或改用别的地址范围。"};
}

Prompt queryExceptionPrompt(std::uint8_t code)
{
    return {Tone::Refused, "地址查询得到异常应答（" + exceptionText(code) + "），未更改地址", ""};
}

// The tone matters beyond display: a Refused prompt gives way to the waiting prompt at the next
// silence, while a Failed one like this stays after the sensor is unplugged.
Prompt changeRefusedPrompt(int address, std::uint8_t code)
{
    return {Tone::Failed,
            "传感器拒绝改为 " + number(address) + " 号（异常 " + exceptionText(code) + "）",
            "地址未更改：请取下这台，接下一台。"};
}

Prompt unconfirmedPrompt(int address)
{
    return {Tone::Failed, "改为 " + number(address) + " 号后无应答",
            "地址可能未改成：请检查这台后取下，接下一台。"};
}

constexpr std::string_view kAssignedResult = "已分配";
constexpr std::string_view kRefusedResult = "拒绝：异常 ";
constexpr std::string_view kUnconfirmedResult = "改后无应答";

// The address an address reply carries: FA 25 01, the address, the CRC.
std::optional<int> addressIn(std::span<const std::uint8_t> reply)
{
    // The size is tested first so that the indexing below is valid; it counts the two CRC bytes. A
    // reply of FA 25 01 07 and its CRC gives 7.
    if (reply.size() != 6 || reply[0] != rtu::kQueryStation || reply[1] != rtu::kAddressQuery ||
        reply[2] != 0x01) {
        return std::nullopt;
    }
    return reply[3];
}

// An exception counts as an answer, since a sensor that refuses the read is present all the same.
// A normal reply must carry the station in its first byte.
bool answeredBy(const Exchange& exchange, int station)
{
    return exchange.outcome == Outcome::Exception ||
           (exchange.outcome == Outcome::Answered && !exchange.reply.empty() &&
            exchange.reply[0] == station);
}

// Serves both to check that an address is free and to confirm a change; what the register holds is
// not looked at, only whether an answer comes.
rtu::RequestFrame readAt(int station)
{
    return rtu::queryFrame(static_cast<std::uint8_t>(station), rtu::kReadHolding, 0, 1);
}

} // namespace

AddressAssignment::AddressAssignment(const AssignmentRange& range, TimePoint start, Timing timing)
    : m_range(range), m_timing(timing), m_notBefore(start), m_next(range.first),
      m_prompt(waitingPrompt(range.factory))
{
}

// The bounds come first so that any int may be asked about; a negative one would become a huge
// index in the cast.
bool AddressAssignment::given(int address) const
{
    return address >= 0 && address < static_cast<int>(m_given.size()) &&
           m_given.test(static_cast<std::size_t>(address));
}

// Only looks ahead and changes nothing, so it may be called repeatedly. It is empty while a
// request is in flight and after the range is finished.
std::optional<AddressAssignment::Ask> AddressAssignment::upcoming() const
{
    if (m_inFlight) {
        return std::nullopt;
    }
    const auto next = static_cast<std::uint8_t>(m_next);
    switch (m_phase) {
    case Phase::Waiting:
        return Ask{Step::AddressQuery, rtu::addressReadFrame(), m_timing.timeout, m_notBefore};
    case Phase::CheckNext:
        return Ask{Step::CheckNext, readAt(next), m_timing.timeout, m_notBefore};
    case Phase::Change:
        return Ask{Step::Change, rtu::addressChangeFrame(static_cast<std::uint8_t>(m_old), next),
                   m_timing.changeTimeout, m_notBefore};
    case Phase::Confirm:
        return Ask{Step::Confirm, readAt(next), m_timing.timeout, m_notBefore};
    case Phase::Finished:
        break;
    }
    return std::nullopt;
}

// Each request returned here needs one settle() call afterwards; until then m_inFlight keeps
// further calls empty.
std::optional<AddressAssignment::Ask> AddressAssignment::begin(TimePoint now)
{
    auto ask = upcoming();
    if (!ask || now < ask->notBefore) {
        return std::nullopt;
    }
    m_inFlight = true;
    return ask;
}

// Leaves the prompt alone, so callers set it themselves when it is to change.
void AddressAssignment::waitAfter(TimePoint now)
{
    m_phase = Phase::Waiting;
    m_notBefore = now + m_timing.pause;
}

void AddressAssignment::onWaitingAnswer(const Exchange& exchange, TimePoint now)
{
    // Stays empty both for a damaged reply and for an intact one that is no address reply; the two
    // are handled alike below.
    const auto address =
        exchange.outcome == Outcome::Answered ? addressIn(exchange.reply) : std::optional<int>{};
    switch (exchange.outcome) {
    case Outcome::TimedOut:
        // Silence shows that the previous sensor has gone, so the next answer may start a turn
        // whatever its address.
        m_stillThere.reset();
        m_untilSilence = false;
        if (m_prompt.tone == Tone::Refused) {
            m_prompt = waitingPrompt(m_range.factory);
        }
        waitAfter(now);
        return;
    case Outcome::Exception:
        m_prompt = queryExceptionPrompt(exchange.exceptionCode);
        waitAfter(now);
        return;
    case Outcome::Damaged:
    case Outcome::Answered:
        break;
    }
    if (!address) {
        m_prompt = severalPrompt();
        waitAfter(now);
        return;
    }
    // The address is known to be set here, so an empty m_stillThere cannot match it. After a
    // failed turn m_untilSilence ignores every address, as the sensor may answer with its old or
    // its new one.
    if (m_untilSilence || m_stillThere == address) {
        // The sensor of the turn before, not yet unplugged.
        waitAfter(now);
        return;
    }
    // Only a sensor at the factory address is ever changed. Any other is remembered as still
    // there, so the following queries do not judge it again.
    if (*address != m_range.factory) {
        m_prompt = given(*address) ? alreadyGivenPrompt(*address)
                                   : notFactoryPrompt(*address, m_range.factory);
        m_stillThere = address;
        waitAfter(now);
        return;
    }
    m_old = *address;
    m_notBefore = now;
    if (m_old == m_next) {
        // It comes with the address it is to have: nothing to change, and the
        // read at that address would be its own.
        m_prompt = workingPrompt(m_old, m_next);
        m_phase = Phase::Confirm;
        m_confirmsLeft = m_timing.confirmReads;
    } else {
        m_phase = Phase::CheckNext;
    }
}

// Has to run while m_old and m_next still belong to the turn, because the log entry takes both
// addresses from them.
AddressAssignment::Progress AddressAssignment::endTurn(bool assigned, std::string result,
                                                       WallTime wallNow)
{
    m_log.push_back(
        {wallNow, m_old, m_next, std::move(m_serialNumber), assigned, std::move(result)});
    // A moved-from string has unspecified contents; clearing it keeps them out of the next turn's
    // entry.
    m_serialNumber.clear();
    return assigned ? Progress::Assigned : Progress::Failed;
}

// Takes the outcome of the request begin() handed out. One that arrives with nothing in flight is
// ignored, so reporting it twice does no harm. Progress other than None comes only with the end of
// a turn that reached the change.
AddressAssignment::Progress AddressAssignment::settle(const Exchange& exchange, TimePoint now,
                                                      WallTime wallNow)
{
    if (!m_inFlight) {
        return Progress::None;
    }
    m_inFlight = false;
    switch (m_phase) {
    case Phase::Waiting:
        onWaitingAnswer(exchange, now);
        return Progress::None;
    case Phase::CheckNext:
        if (exchange.outcome != Outcome::TimedOut) {
            // Someone answers there, or spoke over the read: either way the
            // address is not free.
            m_prompt = nextTakenPrompt(m_next);
            // This sensor is not marked as still there, so it is queried and checked again after
            // the pause, and the turn goes on once m_next stays silent.
            waitAfter(now);
            return Progress::None;
        }
        m_prompt = workingPrompt(m_old, m_next);
        m_phase = Phase::Change;
        m_notBefore = now;
        return Progress::None;
    case Phase::Change:
        if (exchange.outcome == Outcome::Exception) {
            m_prompt = changeRefusedPrompt(m_next, exchange.exceptionCode);
            // The sensor still has its old address; without this the next query would start the
            // same turn again. m_next is not advanced, so the next sensor is offered the same
            // address.
            m_untilSilence = true;
            waitAfter(now);
            return endTurn(false,
                           std::string(kRefusedResult) + exceptionText(exchange.exceptionCode),
                           wallNow);
        }
        // A timeout or damaged reply does not tell whether the change took effect, so only an
        // exception ends the turn above and the read at the new address decides the rest.
        m_phase = Phase::Confirm;
        m_confirmsLeft = m_timing.confirmReads;
        m_notBefore = now;
        return Progress::None;
    case Phase::Confirm: {
        if (!answeredBy(exchange, m_next)) {
            // With confirmReads at 3, the first two misses each schedule another read after the
            // pause and the third fails the turn.
            if (--m_confirmsLeft > 0) {
                m_notBefore = now + m_timing.pause;
                return Progress::None;
            }
            m_prompt = unconfirmedPrompt(m_next);
            m_untilSilence = true;
            waitAfter(now);
            return endTurn(false, std::string(kUnconfirmedResult), wallNow);
        }
        const int address = m_next;
        m_given.set(static_cast<std::size_t>(address));
        const Progress progress = endTurn(true, std::string(kAssignedResult), wallNow);
        // For a range of 1 to 3, confirming 3 ends the run: m_next stays at 3 and upcoming() has
        // nothing more to offer.
        if (address >= m_range.last) {
            m_prompt = finishedPrompt(address, m_range);
            m_phase = Phase::Finished;
            return progress;
        }
        m_prompt = assignedPrompt(address);
        // Still plugged in, it answers the query with its new address; when
        // that is the factory address only a silence tells it has gone.
        m_stillThere = address;
        m_untilSilence = address == m_range.factory;
        ++m_next;
        waitAfter(now);
        return progress;
    }
    case Phase::Finished:
        break;
    }
    return Progress::None;
}

} // namespace stations
