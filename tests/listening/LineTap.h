#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// The end of a line that only listens: a tty opened for reading alone, raw,
// eight data bits, no parity, one stop bit, at a given rate, each read timed
// on the steady clock as the tool times its reads.
class LineTap
{
public:
    struct Chunk
    {
        std::vector<std::uint8_t> bytes; // empty when nothing came
        std::int64_t atNs = 0;           // steady-clock nanoseconds of the read
    };

    LineTap(const std::string& path, int rate); // throws std::runtime_error
    ~LineTap();
    LineTap(const LineTap&) = delete;
    LineTap& operator=(const LineTap&) = delete;

    // Waits up to `timeout` for bytes and takes what has come.
    Chunk read(std::chrono::milliseconds timeout);

private:
    int m_fd = -1;
};
