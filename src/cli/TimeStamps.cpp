/*
 * Keeps the last second's text and overwrites only its three millisecond digits; the returned
 * reference changes with the next call.
 */
#include "cli/TimeStamps.h"

#include "util/FieldFormat.h"

namespace cli {

const std::string& TimeStamps::at(long long epochMs)
{
    // Rounds down before 1970 too: -1 gives second -1 and 999 ms.
    const long long second = epochMs >= 0 ? epochMs / 1000 : (epochMs - 999) / 1000;
    if (second != m_second || m_text.empty()) {
        m_second = second;
        // The milliseconds are at 20.
        m_text = util::isoTime(second * 1000);
    }
    const long long millis = epochMs - second * 1000;
    m_text[20] = static_cast<char>('0' + millis / 100);
    m_text[21] = static_cast<char>('0' + millis / 10 % 10);
    m_text[22] = static_cast<char>('0' + millis % 10);
    return m_text;
}

} // namespace cli
