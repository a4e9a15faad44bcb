#pragma once

#include "readings/ReadingsLog.h"

#include <cstdint>
#include <optional>

namespace console {

// Keeps every measurement the window decodes as a reading, stamped with the
// moment it is recorded on the steady clock and the wall clock, from the
// start, so the wind window finds the history when it is first opened.
class ReadingsRecorder
{
public:
    void record(int station, std::uint16_t first, std::optional<std::uint16_t> second);

    const readings::ReadingsLog& log() const { return m_log; }
    readings::ReadingsLog& log() { return m_log; }

private:
    readings::ReadingsLog m_log;
};

} // namespace console
