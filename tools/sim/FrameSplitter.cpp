/*
 * Slides an eight-byte window over the held bytes, moving failed ones to the junk until a CRC
 * matches. Junk outlives a call until a request or silence() hands it out.
 */
#include "FrameSplitter.h"

#include "link/Crc16.h"

namespace sim {

std::vector<FrameSplitter::Piece> FrameSplitter::feed(std::span<const std::uint8_t> bytes)
{
    m_held.insert(m_held.end(), bytes.begin(), bytes.end());
    std::vector<Piece> pieces;
    while (m_held.size() - m_start >= kFrameSize) {
        const auto window = std::span(m_held).subspan(m_start, kFrameSize);
        if (!rtu::crcMatches(window)) {
            // Only one byte is given up per miss: three noise bytes before a request cost three
            // misses, then yield a junk piece of three and the request.
            m_junk.push_back(m_held[m_start++]);
            continue;
        }
        if (!m_junk.empty()) {
            pieces.push_back({std::move(m_junk), false});
            // A moved-from vector has no guaranteed content, so it is emptied explicitly.
            m_junk.clear();
        }
        pieces.push_back({{window.begin(), window.end()}, true});
        m_start += kFrameSize;
    }
    // Compacting once per call keeps a long run of junk linear.
    m_held.erase(m_held.begin(), m_held.begin() + static_cast<std::ptrdiff_t>(m_start));
    m_start = 0;
    return pieces;
}

std::vector<FrameSplitter::Piece> FrameSplitter::silence()
{
    m_junk.insert(m_junk.end(), m_held.begin() + static_cast<std::ptrdiff_t>(m_start),
                  m_held.end());
    m_held.clear();
    m_start = 0;
    std::vector<Piece> pieces;
    if (!m_junk.empty()) {
        pieces.push_back({std::move(m_junk), false});
        m_junk.clear();
    }
    return pieces;
}

} // namespace sim
