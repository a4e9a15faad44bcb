/*
 * Turns one set of master settings into a series of Modbus exchanges, some of them spoiled on
 * schedule. The constructor rejects settings it cannot play and builds the one request that all
 * exchanges start from. Each play() call then counts an exchange, picks the fault that is due, if
 * there is one, and asks the sensor callback unless that fault rules it out. The count is the only
 * state that changes, so the same settings strike the same exchanges in every run.
 */
#include "PlayedMaster.h"

#include "SensorModel.h"

#include <array>
#include <stdexcept>
#include <utility>

namespace sim {

namespace {

constexpr std::array<std::pair<MasterFault, std::string_view>, 4> kNames{{
    {MasterFault::NoReply, "no-reply"},
    {MasterFault::RequestCrc, "request-crc"},
    {MasterFault::ReplyCrc, "reply-crc"},
    {MasterFault::Exception, "exception"},
}};

constexpr std::uint8_t kDeviceFailure = 0x04;

const char* const kRequestNote = "master request";
const char* const kReplyNote = "master reply";

} // namespace

std::string_view masterFaultName(MasterFault fault)
{
    for (const auto& [kind, name] : kNames) {
        if (kind == fault) {
            return name;
        }
    }
    return "?";
}

std::optional<MasterFault> masterFaultNamed(std::string_view name)
{
    for (const auto& [kind, known] : kNames) {
        if (known == name) {
            return kind;
        }
    }
    return std::nullopt;
}

PlayedMaster::PlayedMaster(const MasterSettings& settings, std::uint8_t sensorAddress)
    : m_settings(settings)
{
    if (settings.every.count() < 1) {
        throw std::invalid_argument("the master needs an interval of 1 ms or more");
    }
    if (settings.function < 0x01 || settings.function > 0x06) {
        throw std::invalid_argument("the master sends functions 1 to 6 only");
    }
    // play() takes the count modulo this interval, so a zero must not get past here.
    for (const MasterFaultPlan& fault : settings.faults) {
        if (fault.every < 1) {
            throw std::invalid_argument("a master fault strikes every 1st exchange or less often");
        }
    }
    std::vector<std::uint8_t> frame = {settings.station.value_or(sensorAddress),
                                       settings.function,
                                       static_cast<std::uint8_t>(settings.start >> 8),
                                       static_cast<std::uint8_t>(settings.start & 0xFF),
                                       static_cast<std::uint8_t>(settings.count >> 8),
                                       static_cast<std::uint8_t>(settings.count & 0xFF)};
    // The six bytes above and the two CRC bytes fill the eight of m_request exactly.
    appendCrc(frame);
    std::copy(frame.begin(), frame.end(), m_request.begin());
}

PlayedExchange PlayedMaster::play(const Answer& answer)
{
    ++m_played;
    std::optional<MasterFault> fault;
    // The first due plan in list order wins, so one fault at most strikes an exchange. With plans
    // for every 2nd and every 3rd, exchange 6 is due for both and takes the one listed first.
    for (const MasterFaultPlan& plan : m_settings.faults) {
        if (m_played % plan.every == 0) {
            fault = plan.kind;
            break;
        }
    }
    // Dereferences the fault, so call it only where one is known to be set.
    const auto noted = [&](const char* note) {
        return std::string(note) + ": " + std::string(masterFaultName(*fault));
    };

    PlayedExchange exchange;
    exchange.request.assign(m_request.begin(), m_request.end());
    exchange.requestNote = kRequestNote;
    // Both faults return before the callback is asked, so the sensor neither moves on nor acts on
    // the request.
    if (fault == MasterFault::RequestCrc || fault == MasterFault::NoReply) {
        if (fault == MasterFault::RequestCrc) {
            // Spoils the copy in the exchange; m_request stays intact for the next one.
            exchange.request.back() ^= 0xFF;
        }
        exchange.requestNote = noted(kRequestNote);
        return exchange;
    }
    exchange.reply = answer(m_request);
    if (exchange.reply.empty()) {
        return exchange;
    }
    exchange.replyNote = kReplyNote;
    if (fault == MasterFault::ReplyCrc) {
        exchange.reply.back() ^= 0xFF;
        exchange.replyNote = noted(kReplyNote);
    } else if (fault == MasterFault::Exception) {
        // The sensor has already acted on the request; only its reply is replaced. Function 0x03
        // goes out as 0x83.
        exchange.reply = {m_request[0], static_cast<std::uint8_t>(m_request[1] | 0x80),
                          kDeviceFailure};
        appendCrc(exchange.reply);
        exchange.replyNote = noted(kReplyNote);
    }
    return exchange;
}

} // namespace sim
