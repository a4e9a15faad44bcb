/*
 * Answers Modbus requests from the registers of one or more simulated stations. answer() splits
 * the frame, settles whom it addresses, and passes reads to readRegisters() and writes to
 * writeRegister(), while refusals go back as exception replies. A read first moves its station's
 * vane and pulse time on by one step, so the values depend on how many reads came before. All
 * stations draw from one random generator, and they also share the fixed direction, the direction
 * list and the register limit.
 */
#include "SensorModel.h"

#include "link/Crc16.h"
#include "link/Protocol.h"

#include <stdexcept>
#include <string>

namespace sim {

namespace {

using rtu::kAddressQuery;
using rtu::kAddressRegister;
using rtu::kQueryStation;
using rtu::kRangeRegister;
using rtu::kReadHolding;
using rtu::kReadInput;
using rtu::kWriteSingle;

constexpr std::uint8_t kIllegalFunction = 0x01;
constexpr std::uint8_t kIllegalAddress = 0x02;
constexpr std::uint8_t kIllegalValue = 0x03;

// A read reply's byte count is one byte, so more than 125 registers cannot be
// answered.
constexpr std::uint16_t kMaxReadCount = 125;

constexpr std::uint32_t kDirectionRegister = 0;
constexpr std::uint32_t kPulseRegister = 1;
constexpr std::uint32_t kRangeReadRegister = 5;

// Registers travel high byte first, unlike the CRC: 0x03 and 0xE8 give 0x03E8, which is 1000.
std::uint16_t word(std::uint8_t high, std::uint8_t low)
{
    return static_cast<std::uint16_t>(high << 8 | low);
}

// The high bit of the function marks a refusal, so a refused read 0x03 comes back as 0x83,
// followed by the code.
std::vector<std::uint8_t> exception(std::uint8_t address, std::uint8_t function, std::uint8_t code)
{
    std::vector<std::uint8_t> reply{address, static_cast<std::uint8_t>(function | 0x80), code};
    appendCrc(reply);
    return reply;
}

} // namespace

void appendCrc(std::vector<std::uint8_t>& frame)
{
    // Taken before the first push, because the CRC covers the frame as it stood without its own
    // bytes.
    const std::uint16_t crc = rtu::modbusCrc(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

// Seeds 0 and 1 give the same run. All stations start with the same range coefficient and differ
// only once one of them is written to.
SensorModel::SensorModel(std::uint8_t address, std::uint16_t rangeCoefficient,
                         std::optional<std::uint16_t> direction, std::uint32_t seed,
                         std::span<const std::uint8_t> moreStations)
    : m_fixedDirection(direction), m_random(seed == 0 ? 1 : seed)
{
    m_stations.push_back({address, rangeCoefficient});
    for (std::uint8_t more : moreStations) {
        if (more < 1 || more > kMaxAddress) {
            throw std::invalid_argument("bus address must be 1 to 247");
        }
        if (stationAt(more) != nullptr || more == address) {
            throw std::invalid_argument("bus address " + std::to_string(more) + " given twice");
        }
        m_stations.push_back({more, rangeCoefficient});
    }
    // Each station's vane starts somewhere of its own.
    for (Station& station : m_stations) {
        station.wander = static_cast<std::uint16_t>(m_random() % (kMaxDirection + 1));
    }
}

// Reports the addresses in use now, including changes made by writes to the address register.
std::vector<std::uint8_t> SensorModel::addresses() const
{
    std::vector<std::uint8_t> out;
    for (const Station& station : m_stations) {
        out.push_back(station.address);
    }
    return out;
}

SensorModel::Station* SensorModel::stationAt(std::uint8_t address)
{
    // The pointer leads into m_stations, so it must not be kept across anything that adds a
    // station.
    for (Station& station : m_stations) {
        if (station.address == address) {
            return &station;
        }
    }
    return nullptr;
}

SensorModel::Answer SensorModel::answer(std::span<const std::uint8_t, 8> frame)
{
    const std::uint8_t to = frame[0];
    const std::uint8_t function = frame[1];
    const std::uint16_t first = word(frame[2], frame[3]);
    const std::uint16_t second = word(frame[4], frame[5]);

    Answer out;
    // Tested before the station lookup, so the query is answered whatever addresses the stations
    // have.
    if (to == kQueryStation && function == kAddressQuery) {
        // Several sensors on one line would all answer and garble each
        // other; the first station's answer stands for that.
        out.to = Addressee::Us;
        out.reply = {kQueryStation, kAddressQuery, 0x01, address()};
        appendCrc(out.reply);
        return out;
    }
    if (to == 0) {
        out.to = Addressee::Broadcast;
        // Nobody answers a broadcast, but a write still takes effect.
        if (function == kWriteSingle) {
            // The replies are dropped, exceptions included, but a refusal still leaves its note.
            for (Station& station : m_stations) {
                writeRegister(station, frame, first, second, out.note);
            }
        }
        return out;
    }
    Station* station = stationAt(to);
    if (station == nullptr) {
        out.to = Addressee::Others;
        return out;
    }

    out.to = Addressee::Us;
    switch (function) {
    case kReadHolding:
    case kReadInput:
        // The count is judged first, so a bad count at a bad address is reported as a bad value.
        // The end is exclusive: start 65535 with count 1 reaches 65536 and passes, count 2 is
        // refused. With a limit of 6, registers 0 to 5 can be read, while start 5 with count 2 is
        // refused.
        if (second == 0 || second > kMaxReadCount) {
            out.note = "register count out of range";
            out.reply = exception(to, function, kIllegalValue);
        } else if (std::uint32_t{first} + second > 0x10000 ||
                   (m_registerLimit != 0 && std::uint32_t{first} + second > m_registerLimit)) {
            out.note = "registers past the end";
            out.reply = exception(to, function, kIllegalAddress);
        } else {
            out.reply = readRegisters(*station, function, first, second);
        }
        break;
    case kWriteSingle:
        out.reply = writeRegister(*station, frame, first, second, out.note);
        break;
    default:
        out.note = "unsupported function";
        out.reply = exception(to, function, kIllegalFunction);
        break;
    }
    return out;
}

std::vector<std::uint8_t> SensorModel::readRegisters(Station& station, std::uint8_t function,
                                                     std::uint16_t start, std::uint16_t count)
{
    // One step for each read, however many registers it covers, so all values in a reply belong to
    // the same moment. Refused reads never get here and move nothing.
    step(station);
    std::vector<std::uint8_t> reply{station.address, function,
                                    static_cast<std::uint8_t>(2 * count)};
    // The counter is wider than a register number on purpose: reading register 65535 ends at
    // 65536, which a 16-bit counter would never reach.
    for (std::uint32_t reg = start; reg < std::uint32_t{start} + count; ++reg) {
        std::uint16_t value = registerValue(station, reg);
        // The list moves on only when a read covers register 0. Its position is shared, so two
        // stations polled in turn with the list 10, 20 would see 10 and 20 respectively.
        if (reg == kDirectionRegister && !m_directions.empty()) {
            value = m_directions[m_nextDirection];
            m_nextDirection = (m_nextDirection + 1) % m_directions.size();
        }
        reply.push_back(static_cast<std::uint8_t>(value >> 8));
        reply.push_back(static_cast<std::uint8_t>(value & 0xFF));
    }
    appendCrc(reply);
    return reply;
}

std::vector<std::uint8_t> SensorModel::writeRegister(Station& station,
                                                     std::span<const std::uint8_t, 8> frame,
                                                     std::uint16_t reg, std::uint16_t value,
                                                     std::string& note)
{
    const std::uint8_t from = station.address;
    switch (reg) {
    case kRangeRegister:
        // Refused before anything is stored, so the old coefficient stays in force.
        if (value < kMinRange || value > kMaxRange) {
            note = "range coefficient out of range";
            return exception(from, kWriteSingle, kIllegalValue);
        }
        station.range = value;
        break;
    case kAddressRegister:
        if (value < 1 || value > kMaxAddress) {
            note = "bus address out of range";
            return exception(from, kWriteSingle, kIllegalValue);
        }
        // The echo was built from the request, so it still carries the old
        // address; only what comes after goes to the new one.
        station.address = static_cast<std::uint8_t>(value);
        break;
    default:
        note = "register not writable";
        return exception(from, kWriteSingle, kIllegalAddress);
    }
    // A successful write is confirmed by echoing the request, CRC included.
    return {frame.begin(), frame.end()};
}

std::uint16_t SensorModel::registerValue(const Station& station, std::uint32_t reg) const
{
    switch (reg) {
    case kDirectionRegister:
        // The wander goes on underneath a fixed direction, so releasing it resumes from wherever
        // the vane has moved to meanwhile.
        return m_fixedDirection.value_or(station.wander);
    case kPulseRegister:
        return station.pulses;
    case kRangeReadRegister:
        return station.range;
    default:
        // Registers without a value of their own read as 0; only answer() refuses reads.
        return 0;
    }
}

void SensorModel::step(Station& station)
{
    // A vane turns slowly: a degree or less between reads, through north and
    // back without a jump.
    const int turn = static_cast<int>(m_random() % 21) - 10;
    // A full circle is added so the sum cannot go negative before the modulo: from 3 with a turn
    // of -10 it is 3593, and from 3595 with a turn of 10 it wraps to 5.
    station.wander = static_cast<std::uint16_t>((station.wander + turn + kMaxDirection + 1) %
                                                (kMaxDirection + 1));
    // The pulse time follows the wind speed, which never holds perfectly still.
    const int drift = static_cast<int>(m_random() % 40) + 1;
    const bool up = (m_random() & 1U) != 0;
    int next = station.pulses + (up ? drift : -drift);
    // A step that would leave the range is taken the other way instead: 10020 with a drift of 35
    // downwards would be 9985, so it becomes 10055. As a drift is 40 at most, the reversed step
    // always lands inside.
    if (next < 10000 || next > 50000) {
        next = station.pulses - (up ? drift : -drift);
    }
    station.pulses = static_cast<std::uint16_t>(next);
}

} // namespace sim
