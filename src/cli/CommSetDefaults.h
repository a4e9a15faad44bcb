#pragma once

#include "cli/CommandLine.h"

#include <QString>

namespace cli {

// The two fields of comm.set in `folder`, read as the window reads the file
// (its first line, no further than a sane file's length) but kept as text,
// so that the command line can name a port or rate it cannot use. Nothing
// when the file is missing or is not a plain file; the file is never
// touched.
Defaults readCommSetDefaults(const QString& folder);

// The same from the file's content.
Defaults commSetDefaults(std::string_view content);

} // namespace cli
