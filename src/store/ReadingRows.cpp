/*
 * Turns a row of readings into a Reading, counting on the column order of kReadingColumns and
 * refusing a time of the wrong length or form.
 */
#include "store/ReadingRows.h"

#include "store/UtcTime.h"

#include <QVariant>

namespace store {

std::optional<readings::Reading> readingOf(const QSqlQuery& query)
{
    const QString time = query.value(0).toString();
    char text[kUtcTextSize];
    if (time.size() != static_cast<qsizetype>(kUtcTextSize)) {
        return std::nullopt;
    }
    // toLatin1() gives 0 for a character outside Latin-1, so the copy keeps its length.
    for (std::size_t i = 0; i < kUtcTextSize; ++i) {
        text[i] = static_cast<char>(time[static_cast<qsizetype>(i)].toLatin1());
    }
    const auto ms = parseUtcText(std::string_view(text, kUtcTextSize));
    if (!ms) {
        return std::nullopt;
    }
    readings::Reading reading;
    reading.wallMs = *ms;
    reading.monoMs = *ms;
    reading.station = static_cast<std::uint8_t>(query.value(1).toInt());
    reading.raw = static_cast<std::uint16_t>(query.value(2).toInt());
    // NULL leaves `second` empty, distinct from a register that read 0.
    if (!query.isNull(3)) {
        reading.second = static_cast<std::uint16_t>(query.value(3).toInt());
    }
    return reading;
}

} // namespace store
