#pragma once

#include "cli/CommandLine.h"
#include "cli/FieldLine.h"
#include "cli/Loop.h"
#include "cli/OutputFile.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace cli {

// Prints a command's lines in the chosen format: text as the command words
// it, JSON one object a line, CSV rows under a header. A CSV file that is new
// starts with a byte order mark (spreadsheet programs then read its Chinese
// as UTF-8) and the header; one appended to gets neither, standard output no
// byte order mark, and --no-header no header anywhere. A terminal gets each
// line at once; a file or a pipe within about a second, so that a fast poll
// does not pay a write for every line, and everything at the end.
class Printer
{
public:
    Printer(Loop& loop, const Invocation& invocation, OutputFile& out);

    // Called once, from the write or flush that fails.
    void onFailure(std::function<void()> failed) { m_failed = std::move(failed); }

    void print(const FieldLine& line, std::string_view text);
    // A line of text as it is, in any format.
    void write(std::string_view text);
    void flush();

    Format format() const { return m_format; }
    const OutputFile& output() const { return m_out; }

private:
    void check(bool written);

    Format m_format;
    bool m_header;
    OutputFile& m_out;
    bool m_started = false;
    bool m_failureTold = false;
    std::function<void()> m_failed;
    std::string m_line;
    static constexpr std::chrono::milliseconds kFlushAfter{1000};
    std::chrono::steady_clock::time_point m_unflushedSince;
    Loop::Timer m_flushLater;
};

} // namespace cli
