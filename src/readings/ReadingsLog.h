#pragma once

#include "readings/DirectionRange.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

namespace readings {

// One decoded measurement.
struct Reading
{
    std::int64_t monoMs = 0; // monotonic clock, milliseconds
    std::int64_t wallMs = 0; // wall clock, milliseconds since the epoch
    std::uint8_t station = 0;
    std::uint16_t raw = 0;               // the first register: tenths of a degree
    std::optional<std::uint16_t> second; // the second register, when two or more were read

    double degrees() const { return raw / 10.0; }
    bool inRange() const { return directionInRange(raw); }
    bool operator==(const Reading&) const = default;
};

// The newest readings, kept for `keepMs` of monotonic time behind the newest
// one (24 hours by default), in chunks of a few thousand 16-byte records: the
// memory grows with use and whole chunks are freed as readings age out.
// Every reading ever appended has a sequence number; those of the readings
// still held run from beginSeq() to endSeq() - 1.
class ReadingsLog
{
public:
    static constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
    static constexpr std::size_t kChunkReadings = 4096;

    explicit ReadingsLog(std::int64_t keepMs = kDayMs);
    ~ReadingsLog();
    ReadingsLog(const ReadingsLog&) = delete;
    ReadingsLog& operator=(const ReadingsLog&) = delete;

    // A monotonic time earlier than the newest reading's is taken as equal
    // to it, so times never run backwards within the log.
    void append(const Reading& reading);

    std::uint64_t beginSeq() const { return m_beginSeq; }
    std::uint64_t endSeq() const { return m_endSeq; }
    std::size_t size() const { return static_cast<std::size_t>(m_endSeq - m_beginSeq); }
    bool empty() const { return m_endSeq == m_beginSeq; }

    // `seq` must be in [beginSeq(), endSeq()).
    Reading at(std::uint64_t seq) const;
    std::int64_t monoAt(std::uint64_t seq) const;
    std::uint16_t rawAt(std::uint64_t seq) const;
    // The first reading at or after `monoMs`; endSeq() when there is none.
    std::uint64_t firstAtOrAfter(std::int64_t monoMs) const;

    // Memory held by the records, whole chunks counted.
    std::size_t bytesHeld() const;

private:
    struct Packed;
    struct Chunk;
    const Chunk& chunkOf(std::uint64_t seq) const;
    const Packed& packedAt(std::uint64_t seq) const;
    void dropOlderThan(std::int64_t monoMs);

    std::int64_t m_keepMs;
    std::deque<std::unique_ptr<Chunk>> m_chunks;
    std::uint64_t m_beginSeq = 0;
    std::uint64_t m_endSeq = 0;
    std::int64_t m_newestMono = 0;
};

} // namespace readings
