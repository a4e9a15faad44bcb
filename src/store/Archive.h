#pragma once

#include "readings/ReadingsLog.h"
#include "store/TenMinuteMean.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

class Connection;

// A span of time, from its start up to (not including) its end, in
// milliseconds since the epoch.
struct Span
{
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;
};

enum class ExportFormat
{
    Csv,       // RFC 4180, UTF-8 with a byte order mark, a header row
    JsonLines, // one JSON object a line
};

// Where an export goes, a piece at a time; false stops it (a full disk).
using ExportSink = std::function<bool(std::string_view piece)>;
// Called every few thousand rows with the count so far; false cancels.
using ExportProgress = std::function<bool(std::uint64_t rows)>;

struct ExportResult
{
    bool ok = false;
    std::uint64_t rows = 0;
    std::string error; // in the window's language, when not ok
};

// Reads a records file, recorded into now or not: its own connection,
// read-only, of the thread that opens it (one archive per thread). A
// recorder's commits show in the next query.
class Archive
{
public:
    // Empty, with `error` set in the window's language, when the file cannot
    // be read as records.
    static std::unique_ptr<Archive> open(const std::string& path, std::string& error);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Why the last query failed; empty when it did not.
    const std::string& error() const { return m_error; }

    // The stations with readings or means in the file, in order.
    std::vector<std::uint8_t> stations();
    // The times of the oldest and the newest reading.
    std::optional<Span> readingsSpan();

    // The 10-minute means whose intervals start in the span, in time order:
    // those written, and those of intervals over by `nowMs` that a recorder
    // stopped or killed never wrote (summed up from their readings).
    // `station` empty: all stations, by time, then station.
    std::vector<TenMinuteMean> means(std::optional<std::uint8_t> station, const Span& span,
                                     std::int64_t nowMs);

    // The readings of the span in time order; `visit` returns false to stop.
    // Returns false when the query failed.
    bool forEachReading(std::optional<std::uint8_t> station, const Span& span,
                        const std::function<bool(const readings::Reading&)>& visit);
    std::vector<readings::Reading> readings(std::optional<std::uint8_t> station, const Span& span);

    // Streams the readings, or the means, of a span to `sink`.
    ExportResult exportReadings(std::optional<std::uint8_t> station, const Span& span,
                                ExportFormat format, const ExportSink& sink,
                                const ExportProgress& progress = {});
    ExportResult exportMeans(std::optional<std::uint8_t> station, const Span& span,
                             std::int64_t nowMs, ExportFormat format, const ExportSink& sink,
                             const ExportProgress& progress = {});

private:
    explicit Archive(std::unique_ptr<Connection> connection);

    std::unique_ptr<Connection> m_connection;
    std::string m_error;
};

} // namespace store
