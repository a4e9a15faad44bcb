#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Where a command's lines go: standard output, or the file of --output.
// Lines wait in a buffer of its own until flushed, and go to the system in
// one unbuffered write, so every failure is seen where it happens and
// nothing is left in the C library to be written later. The first failure
// is kept, with the system's reason, and nothing is written after it; a file
// of its own is then cut back to its last whole line, so that what it holds
// can be read.
class OutputFile
{
public:
    // Standard output.
    OutputFile();
    // A file, opened next.
    enum FileTag
    {
        kFile
    };
    explicit OutputFile(FileTag);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes to `path` instead, replacing it (once there is something to
    // write) or, with `append`, after what it holds. The reason, in the
    // window's language, when it cannot be opened.
    std::optional<std::string> open(const std::string& path, bool append);

    // Nothing was in it before this run: a CSV file then starts with its
    // byte order mark and header. Standard output is always new.
    bool isNew() const { return m_new; }
    bool isStandardOutput() const { return m_path.empty(); }
    bool isTerminal() const { return m_terminal; }

    // `line` is one whole line (or the lines before the first record).
    // False once anything has failed. A full buffer is flushed.
    bool write(std::string_view line);
    // Pushes what was written to the system. False once anything has failed.
    bool flush();
    // The last flush, and closing a file of its own. False once anything has
    // failed.
    bool close();

    bool failed() const { return m_error != 0; }
    // "标准输出" or the file's path.
    std::string name() const;
    // Why writing failed: "无法写入，磁盘已满", and for a file how much of it
    // stands.
    std::string failureText() const;

private:
    void fail(int error, std::size_t reached);

    std::FILE* m_file = stdout;
    std::string m_path; // empty: standard output
    bool m_terminal = false;
    bool m_new = true;
    bool m_emptyFirst = false; // a file to replace, not yet emptied
    int m_error = 0;
    // What waits to be flushed, and where each of its lines ends in it.
    std::string m_pending;
    std::vector<std::size_t> m_lineEnds;
    // A file of its own: its size when it was opened and the whole lines
    // written to it since.
    std::uintmax_t m_size = 0;
    std::uintmax_t m_lines = 0;
};

} // namespace cli
