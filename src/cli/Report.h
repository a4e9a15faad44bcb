#pragma once

#include "cli/CommandLine.h"
#include "cli/Failure.h"
#include "cli/OutputFile.h"

#include <string>

namespace cli {

// Writes `text` to standard error at once.
void say(const std::string& text);

// Tells the user why a run failed: a sentence on standard error and, with
// --format json, the same fields as an object on standard output after
// whatever was printed there, so that a script reading JSON has something
// to parse.
class Report
{
public:
    Report(Format format, OutputFile& standardOutput)
        : m_format(format), m_standardOutput(standardOutput)
    {
    }

    void failure(const Failure& failure);
    // Something decided for the user, one sentence.
    void note(const std::string& text);

private:
    Format m_format;
    OutputFile& m_standardOutput;
};

} // namespace cli
