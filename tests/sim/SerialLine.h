#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The tool's end of the line: a tty opened and set up the way a serial port
// is, raw, eight data bits, no parity, one stop bit, at a given rate.
class SerialLine
{
public:
    SerialLine(const std::string& path, int rate); // throws std::runtime_error
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    void setRate(int rate);
    void write(std::span<const std::uint8_t> bytes);
    // Returns once `count` bytes are in or `timeout` has passed.
    std::vector<std::uint8_t> read(std::size_t count, std::chrono::milliseconds timeout);
    // Whether the far end hangs up within `timeout`.
    bool hangsUp(std::chrono::milliseconds timeout);

private:
    int m_fd = -1;
};
