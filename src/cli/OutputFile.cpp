#include "cli/OutputFile.h"

#include "util/SystemReason.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace cli {

namespace {

// A second's lines of the fastest watch fit many times over; more than this
// is written at once.
constexpr std::size_t kBufferBytes = 32 * 1024;

bool terminal(std::FILE* file)
{
#ifdef _WIN32
    return _isatty(_fileno(file)) != 0;
#else
    return ::isatty(::fileno(file)) == 1;
#endif
}

} // namespace

OutputFile::OutputFile() : m_terminal(terminal(stdout))
{
    // Set before anything is written to it, as the C library requires.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    m_pending.reserve(kBufferBytes + 4096);
    m_lineEnds.reserve(256);
}

OutputFile::OutputFile(FileTag) : m_file(nullptr)
{
    m_pending.reserve(kBufferBytes + 4096);
    m_lineEnds.reserve(256);
}

OutputFile::~OutputFile()
{
    if (!isStandardOutput() && m_file != nullptr) {
        std::fclose(m_file);
    }
}

std::optional<std::string> OutputFile::open(const std::string& path, bool append)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // Opened to append either way: a file to be replaced is emptied only
    // when the first lines are written, so a run that has nothing to write
    // (a port that will not open, a sensor that never answers) leaves the
    // old one whole.
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) {
        return "无法打开：" + util::systemReason(errno != 0 ? errno : EIO);
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    m_new = !append || error || size == 0;
    m_size = m_new ? 0 : size;
    m_emptyFirst = !append && !error && size > 0;
    m_file = file;
    m_path = path;
    m_terminal = false;
    return std::nullopt;
}

bool OutputFile::write(std::string_view line)
{
    if (failed()) {
        return false;
    }
    m_pending += line;
    m_lineEnds.push_back(m_pending.size());
    return m_pending.size() < kBufferBytes || flush();
}

bool OutputFile::flush()
{
    if (failed()) {
        return false;
    }
    if (m_pending.empty()) {
        return true;
    }
    if (m_emptyFirst) {
        m_emptyFirst = false;
        std::error_code error;
        std::filesystem::resize_file(m_path, 0, error);
        if (error) {
            fail(error.value(), 0);
            return false;
        }
    }
    errno = 0;
    const std::size_t written = std::fwrite(m_pending.data(), 1, m_pending.size(), m_file);
    if (written != m_pending.size()) {
        fail(errno != 0 ? errno : EIO, written);
        return false;
    }
    m_size += written;
    m_lines += m_lineEnds.size();
    m_pending.clear();
    m_lineEnds.clear();
    return true;
}

bool OutputFile::close()
{
    if (!flush()) {
        return false;
    }
    if (isStandardOutput()) {
        return true;
    }
    std::FILE* file = m_file;
    m_file = nullptr;
    errno = 0;
    if (std::fclose(file) != 0) {
        fail(errno != 0 ? errno : EIO, 0);
        return false;
    }
    return true;
}

void OutputFile::fail(int error, std::size_t reached)
{
    m_error = error;
    // Part of a line may have reached the file: it is cut back to the end
    // of the last line that did, so that every line in it is whole.
    std::size_t keep = 0;
    for (const std::size_t end : m_lineEnds) {
        if (end > reached) {
            break;
        }
        keep = end;
        ++m_lines;
    }
    m_pending.clear();
    m_lineEnds.clear();
    if (!isStandardOutput() && keep != reached) {
        std::error_code ignored;
        std::filesystem::resize_file(m_path, m_size + keep, ignored);
    }
}

std::string OutputFile::name() const
{
    return isStandardOutput() ? std::string("标准输出") : m_path;
}

std::string OutputFile::failureText() const
{
    std::string text = "无法写入，" + util::systemReason(m_error);
    if (!isStandardOutput()) {
        text += "（本次写入的 " + std::to_string(m_lines) + " 行完整保留在文件中，其后的未能写入）";
    }
    return text;
}

} // namespace cli
