#pragma once

#include "cli/CommandLine.h"

#include <string>

namespace cli {

// The program's help, or one command's: every option with its range, the
// formats, and the exit codes.
std::string helpText();
std::string helpText(Command command);

} // namespace cli
