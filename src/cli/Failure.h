#pragma once

#include <string>
#include <string_view>

namespace cli {

// The exit codes, documented in the help and the README.
enum ExitCode
{
    kDone = 0,
    kNoValidReply = 1,
    kBadUsage = 2,
    // The port could not be opened, or went away during the run.
    kPortUnavailable = 3,
    kException = 4,
    // verify: the sensor failed its verification.
    kVerificationFailed = 5,
    // Standard output, the --output file or a verification's record could
    // not be written.
    kOutputFailed = 6,
    // verify: the run was aborted (Ctrl-C or SIGTERM, the turntable command
    // failing, no more input at a prompt); its record says "中止".
    kAborted = 7,
};

// Why a run ended without doing all its work. The same fields make the
// sentence on standard error and, with --format json, an object on standard
// output, so that a script reading JSON always has something to parse.
struct Failure
{
    std::string_view error; // for scripts: "usage", "timeout", "output", ...
    std::string what;       // what failed: an option, a station, a file; may be empty
    std::string why;        // in the window's language
    int exitCode = kNoValidReply;

    // "what：why", or the reason alone.
    std::string message() const;
    // {"error":…,"what":…,"why":…,"message":…,"exit_code":…} and a newline.
    std::string json() const;
};

} // namespace cli
