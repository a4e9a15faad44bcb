#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace sim {

// The registers of one sensor and how it answers a request, without any line
// in between: the simulated sensor feeds it the frames that pass its checks.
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

    static constexpr std::uint8_t kQueryAddress = 0xFA;
    static constexpr std::uint8_t kAddressQuery = 0x25;
    static constexpr std::uint16_t kRangeRegister = 0x0A05;
    static constexpr std::uint16_t kAddressRegister = 0x0B00;
    static constexpr std::uint16_t kMinRange = 20;
    static constexpr std::uint16_t kMaxRange = 60000;
    static constexpr std::uint8_t kMaxAddress = 247;
    static constexpr std::uint16_t kMaxDirection = 3599;

    SensorModel(std::uint8_t address, std::uint16_t rangeCoefficient,
                std::optional<std::uint16_t> direction, std::uint32_t seed);

    // `frame` is an eight-byte request whose CRC has already been checked.
    Answer answer(std::span<const std::uint8_t, 8> frame);

    std::uint8_t address() const { return m_address; }
    std::uint16_t rangeCoefficient() const { return m_range; }
    void setDirection(std::optional<std::uint16_t> direction) { m_fixedDirection = direction; }

private:
    std::vector<std::uint8_t> readRegisters(std::uint8_t function, std::uint16_t start,
                                            std::uint16_t count);
    std::vector<std::uint8_t> writeRegister(std::span<const std::uint8_t, 8> frame,
                                            std::uint16_t reg, std::uint16_t value,
                                            std::string& note);
    std::uint16_t registerValue(std::uint32_t reg) const;
    void step();

    std::uint8_t m_address;
    std::uint16_t m_range;
    std::optional<std::uint16_t> m_fixedDirection;
    std::uint16_t m_wander;
    std::uint16_t m_pulses = 30000;
    std::minstd_rand m_random;
};

// Appends the Modbus CRC, low byte first.
void appendCrc(std::vector<std::uint8_t>& frame);

} // namespace sim
