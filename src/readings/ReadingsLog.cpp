/*
 * Stores readings in a queue of fixed-size chunks and finds them again by sequence number. An
 * append goes into the last chunk, or a new one when that is full or an offset would not fit, and
 * then drops what has aged out from the front. Lookups first find the chunk that holds a sequence
 * number, then rebuild times from its bases. The search by time relies on append keeping monotonic
 * times in order.
 */
#include "readings/ReadingsLog.h"

#include <algorithm>
#include <limits>

namespace readings {

// Times are kept as offsets from their chunk's first reading: 32 bits of
// milliseconds reach 49 days, far beyond a chunk's life.
struct ReadingsLog::Packed
{
    std::uint32_t monoOffset;
    std::int32_t wallOffset;
    std::uint16_t raw;
    std::uint16_t second;
    std::uint8_t station;
    std::uint8_t hasSecond;
};
struct ReadingsLog::Chunk
{
    static_assert(sizeof(Packed) == 16);

    std::uint64_t firstSeq = 0;
    std::int64_t monoBase = 0;
    std::int64_t wallBase = 0;
    std::size_t count = 0;
    // The array is not initialised: slots from count on hold no reading and must not be read.
    std::unique_ptr<Packed[]> records{new Packed[kChunkReadings]};

    bool takes(const Reading& r) const
    {
        const std::int64_t mono = r.monoMs - monoBase;
        const std::int64_t wall = r.wallMs - wallBase;
        // Only the wall offset needs a lower bound: the wall clock may be set back, while append
        // keeps monotonic times from falling. A wall clock set back one hour gives -3600000, which
        // fits.
        return count < kChunkReadings && mono <= std::numeric_limits<std::uint32_t>::max() &&
               wall >= std::numeric_limits<std::int32_t>::min() &&
               wall <= std::numeric_limits<std::int32_t>::max();
    }
};

ReadingsLog::ReadingsLog(std::int64_t keepMs) : m_keepMs(keepMs) {}

// Defined here because destroying the chunks needs the complete Chunk type, which the header only
// declares.
ReadingsLog::~ReadingsLog() = default;

void ReadingsLog::append(const Reading& reading)
{
    Reading r = reading;
    if (!empty() && r.monoMs < m_newestMono) {
        r.monoMs = m_newestMono;
    }
    if (m_chunks.empty() || !m_chunks.back()->takes(r)) {
        auto chunk = std::make_unique<Chunk>();
        chunk->firstSeq = m_endSeq;
        chunk->monoBase = r.monoMs;
        chunk->wallBase = r.wallMs;
        m_chunks.push_back(std::move(chunk));
    }
    Chunk& chunk = *m_chunks.back();
    // A missing second register is stored as 0, which a real register can hold too, so hasSecond
    // tells them apart.
    chunk.records[chunk.count++] = Packed{static_cast<std::uint32_t>(r.monoMs - chunk.monoBase),
                                          static_cast<std::int32_t>(r.wallMs - chunk.wallBase),
                                          r.raw,
                                          r.second.value_or(0),
                                          r.station,
                                          static_cast<std::uint8_t>(r.second.has_value())};
    ++m_endSeq;
    m_newestMono = r.monoMs;
    dropOlderThan(m_newestMono - m_keepMs);
}

void ReadingsLog::dropOlderThan(std::int64_t monoMs)
{
    while (!empty() && monoAt(m_beginSeq) < monoMs) {
        ++m_beginSeq;
        const Chunk& front = *m_chunks.front();
        // A chunk goes once its last reading is dropped: with firstSeq 0 and count 4096, when
        // m_beginSeq reaches 4096. The last chunk stays, as append still writes to it.
        if (m_beginSeq >= front.firstSeq + front.count && m_chunks.size() > 1) {
            m_chunks.pop_front();
        }
    }
}

const ReadingsLog::Chunk& ReadingsLog::chunkOf(std::uint64_t seq) const
{
    // Chunks are nearly always full, so the guess is nearly always right.
    const std::uint64_t first = m_chunks.front()->firstSeq;
    std::size_t guess = static_cast<std::size_t>((seq - first) / kChunkReadings);
    if (guess < m_chunks.size()) {
        const Chunk& c = *m_chunks[guess];
        if (seq >= c.firstSeq && seq < c.firstSeq + c.count) {
            return c;
        }
    }
    // A chunk closed early makes the guess too low. With chunks of 10 and 4096 readings from 0,
    // seq 12 guesses chunk 0, which ends at 9; the search finds the last chunk starting at or
    // before 12, the second.
    const auto after = std::upper_bound(
        m_chunks.begin(), m_chunks.end(), seq,
        [](std::uint64_t s, const std::unique_ptr<Chunk>& c) { return s < c->firstSeq; });
    return **std::prev(after);
}

const ReadingsLog::Packed& ReadingsLog::packedAt(std::uint64_t seq) const
{
    const Chunk& c = chunkOf(seq);
    return c.records[static_cast<std::size_t>(seq - c.firstSeq)];
}

Reading ReadingsLog::at(std::uint64_t seq) const
{
    const Chunk& c = chunkOf(seq);
    const Packed& p = c.records[static_cast<std::size_t>(seq - c.firstSeq)];
    Reading r;
    r.monoMs = c.monoBase + p.monoOffset;
    r.wallMs = c.wallBase + p.wallOffset;
    r.station = p.station;
    r.raw = p.raw;
    if (p.hasSecond != 0) {
        r.second = p.second;
    }
    return r;
}

std::int64_t ReadingsLog::monoAt(std::uint64_t seq) const
{
    const Chunk& c = chunkOf(seq);
    return c.monoBase + c.records[static_cast<std::size_t>(seq - c.firstSeq)].monoOffset;
}

std::uint16_t ReadingsLog::rawAt(std::uint64_t seq) const
{
    return packedAt(seq).raw;
}

std::uint64_t ReadingsLog::firstAtOrAfter(std::int64_t monoMs) const
{
    // Readings before low are too early and those from high on are late enough. For times 10, 20,
    // 20, 30 at 0 to 3, asking for 20 narrows to 1, the first of the equals.
    std::uint64_t low = m_beginSeq;
    std::uint64_t high = m_endSeq;
    while (low < high) {
        const std::uint64_t mid = low + (high - low) / 2;
        if (monoAt(mid) < monoMs) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

std::size_t ReadingsLog::bytesHeld() const
{
    return m_chunks.size() * (sizeof(Chunk) + kChunkReadings * sizeof(Packed));
}

} // namespace readings
