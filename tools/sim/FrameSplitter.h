#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sim {

// Cuts the byte stream a sensor hears into eight-byte requests. A window
// slides over the stream until the bytes in it carry a valid CRC, so junk or
// a damaged frame costs only itself; whatever is still held when the line
// falls silent is given up, so a lost byte cannot spoil the next request.
class FrameSplitter
{
public:
    static constexpr std::size_t kFrameSize = 8;

    struct Piece
    {
        std::vector<std::uint8_t> bytes;
        bool frame = false; // false: bytes that never formed a request
    };

    // Takes newly arrived bytes; returns the requests found, each preceded by
    // the junk skipped to reach it.
    std::vector<Piece> feed(std::span<const std::uint8_t> bytes);
    // The line has been silent for an inter-frame gap: everything held is junk.
    std::vector<Piece> silence();
    bool holding() const { return m_start < m_held.size() || !m_junk.empty(); }

private:
    std::vector<std::uint8_t> m_held;
    std::size_t m_start = 0; // bytes before this in m_held are consumed
    std::vector<std::uint8_t> m_junk;
};

} // namespace sim
