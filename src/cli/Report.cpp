/*
 * Prints failures and notes to standard error at once, and in JSON format adds the failure object
 * to standard output unless that has failed.
 */
#include "cli/Report.h"

#include <cstdio>

namespace cli {

void say(const std::string& text)
{
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

void Report::failure(const Failure& failure)
{
    say("wx7140d: " + failure.message() + "\n");
    if (m_format == Format::Json && !m_standardOutput.failed()) {
        m_standardOutput.write(failure.json());
        m_standardOutput.flush();
    }
}

void Report::note(const std::string& text)
{
    say("wx7140d: " + text + "\n");
}

} // namespace cli
