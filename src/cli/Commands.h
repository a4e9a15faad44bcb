#pragma once

#include "cli/CommandLine.h"

#include <QString>

namespace cli {

// Opens the output and the line, runs the command on the command line's own
// loop, and returns the exit code.
int runCommand(const Invocation& invocation, const QString& programFolder);

} // namespace cli
