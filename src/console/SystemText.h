#pragma once

#include <QString>

namespace console {

// The system's text for a failed call, as Qt Serial Port passes it on (the C
// library's words for the error number), in the window's language where the
// tool has words for that number; the text as it is otherwise.
QString systemTextInWords(const QString& systemText);

} // namespace console
