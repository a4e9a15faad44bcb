#pragma once

#include "link/Protocol.h"

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace sim {

// The registers of one sensor and how it answers a request, without any line
// in between: the simulated sensor feeds it the frames that pass its checks.
// It can stand for several sensors on one line, each a station of its own with
// its own address, range coefficient and wander.
class SensorModel
{
public:
    enum class Addressee
    {
        Us,        // our own address, or the address query everyone answers
        Broadcast, // address 0: act, never answer
        Others,    // someone else on the bus
    };

    struct Answer
    {
        Addressee to = Addressee::Others;
        std::vector<std::uint8_t> reply; // complete with CRC; empty when silent
        std::string note;                // why, when the request was refused
    };

    static constexpr std::uint16_t kMinRange = 20;
    static constexpr std::uint16_t kMaxRange = 60000;
    static constexpr std::uint8_t kMaxAddress = 247;
    static constexpr std::uint16_t kMaxDirection = rtu::kHighestDirectionTenths;

    // `moreStations` are the addresses of further sensors on the same line.
    // Throws std::invalid_argument for an address outside 1 to 247 or one
    // given twice.
    SensorModel(std::uint8_t address, std::uint16_t rangeCoefficient,
                std::optional<std::uint16_t> direction, std::uint32_t seed,
                std::span<const std::uint8_t> moreStations = {});

    // `frame` is an eight-byte request whose CRC has already been checked.
    Answer answer(std::span<const std::uint8_t, 8> frame);

    // The first station's.
    std::uint8_t address() const { return m_stations.front().address; }
    std::uint16_t rangeCoefficient() const { return m_stations.front().range; }
    // Every station's address, the first station's first.
    std::vector<std::uint8_t> addresses() const;
    void setDirection(std::optional<std::uint16_t> direction) { m_fixedDirection = direction; }
    // Reads of register 0 take these values in turn, over and over; empty
    // goes back to the fixed or wandering direction.
    void setDirections(std::vector<std::uint16_t> directions)
    {
        m_directions = std::move(directions);
        m_nextDirection = 0;
    }
    // Reads reaching register `limit` or beyond are refused; 0 refuses none.
    void setRegisterLimit(std::uint16_t limit) { m_registerLimit = limit; }

private:
    struct Station
    {
        std::uint8_t address;
        std::uint16_t range;
        std::uint16_t wander = 0;
        std::uint16_t pulses = 30000;
    };

    Station* stationAt(std::uint8_t address);
    std::vector<std::uint8_t> readRegisters(Station& station, std::uint8_t function,
                                            std::uint16_t start, std::uint16_t count);
    std::vector<std::uint8_t> writeRegister(Station& station,
                                            std::span<const std::uint8_t, 8> frame,
                                            std::uint16_t reg, std::uint16_t value,
                                            std::string& note);
    std::uint16_t registerValue(const Station& station, std::uint32_t reg) const;
    void step(Station& station);

    std::vector<Station> m_stations; // never empty
    std::optional<std::uint16_t> m_fixedDirection;
    std::vector<std::uint16_t> m_directions;
    std::size_t m_nextDirection = 0;
    std::uint16_t m_registerLimit = 0;
    std::minstd_rand m_random;
};

// Appends the Modbus CRC, low byte first.
void appendCrc(std::vector<std::uint8_t>& frame);

} // namespace sim
