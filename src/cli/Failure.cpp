/*
 * Builds both renderings of a failure from the same fields; the JSON object also carries the
 * finished sentence.
 */
#include "cli/Failure.h"

#include "cli/FieldLine.h"

namespace cli {

std::string Failure::message() const
{
    return what.empty() ? why : what + "：" + why;
}

std::string Failure::json() const
{
    FieldLine line{{"error", std::string(error)}};
    // jsonLine would write an empty text as a field, so it is left out here.
    if (!what.empty()) {
        line.push_back({"what", what});
    }
    line.push_back({"why", why});
    line.push_back({"message", message()});
    line.push_back({"exit_code", static_cast<long long>(exitCode)});
    return jsonLine(line);
}

} // namespace cli
