#pragma once

#include "cli/CommandContext.h"

namespace cli {

// The commands of one exchange or a few: each starts its requests on the
// loop and finishes the program when it is done.
void runRead(const CommandContext& context);
void runCoefficient(const CommandContext& context);
void runAddress(const CommandContext& context);

} // namespace cli
