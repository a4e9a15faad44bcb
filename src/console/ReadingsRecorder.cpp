/*
 * Builds one reading per call and appends it to the log.
 */
#include "console/ReadingsRecorder.h"

#include <chrono>

namespace console {

void ReadingsRecorder::record(int station, std::uint16_t first, std::optional<std::uint16_t> second)
{
    using namespace std::chrono;
    readings::Reading reading;
    // The steady clock never jumps, so it suits intervals; the wall clock can be reset but gives
    // the date.
    reading.monoMs = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    reading.wallMs = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    reading.station = static_cast<std::uint8_t>(station);
    reading.raw = first;
    reading.second = second;
    m_log.append(reading);
}

} // namespace console
