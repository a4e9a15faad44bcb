#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace util {

// A file saved whole or not at all. The bytes go to a temporary file beside
// the target; commit() flushes it, has the system put it on the disk, closes
// it and only then renames it over the target. Every step is checked: on any
// failure the old file stays as it was, the temporary file is removed, and
// the system's reason is given in the window's language ("磁盘已满"), never
// as an unknown error. A file not committed is discarded when the object goes.
//
// A target that is a symbolic link is saved where the link leads, the link
// left as it is; a file that is replaced keeps its permissions.
class AtomicFile
{
public:
    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Each returns the reason when it failed. A failure sticks: later writes
    // write nothing and commit() gives the first reason again.
    std::optional<std::string> open();
    std::optional<std::string> write(std::string_view bytes);
    std::optional<std::string> commit();
    // Throws away what was written; the target is not touched.
    void discard();

    const std::filesystem::path& target() const { return m_target; }

private:
    std::optional<std::string> fail(int errorNumber);

    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    std::FILE* m_file = nullptr;
    std::optional<std::string> m_failure;
};

// `bytes` saved as the whole of `target` through an AtomicFile; the reason
// when it could not be.
std::optional<std::string> saveFile(const std::filesystem::path& target, std::string_view bytes);

} // namespace util
