#include "util/AtomicFile.h"

#include "util/SystemReason.h"

#include <cerrno>
#include <random>
#include <system_error>

#if defined(_WIN32)
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace util {

namespace {

namespace fs = std::filesystem;

// The errno value of a library error: the system's own codes (Windows's
// included) map onto the generic ones where they have one.
int errnoOf(const std::error_code& error)
{
    const std::error_condition condition = error.default_error_condition();
    return condition.category() == std::generic_category() && condition.value() != 0
               ? condition.value()
               : EIO;
}

// errno after a failed call, EIO where the library set none.
int lastError()
{
    return errno != 0 ? errno : EIO;
}

// Where the bytes must go: a link is followed to the file it names, so the
// link itself is not replaced by a plain file.
fs::path resolved(fs::path path)
{
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(path, error)) {
            break;
        }
        const fs::path next = fs::read_symlink(path, error);
        if (error) {
            break;
        }
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path;
}

std::FILE* createNew(const fs::path& path)
{
    // "x": fails when the name is taken, so no other file is ever written.
#if defined(_WIN32)
    return ::_wfopen(path.c_str(), L"wbx");
#else
    return std::fopen(path.c_str(), "wbx");
#endif
}

// Asks the system to put the file's bytes on the disk before it is renamed,
// so a crash never leaves the new name on an empty file.
int syncToDisk(std::FILE* file)
{
#if defined(_WIN32)
    return ::_commit(::_fileno(file)) == 0 ? 0 : lastError();
#else
    if (::fsync(::fileno(file)) == 0) {
        return 0;
    }
    // A file system that cannot sync at all has nothing more to give.
    return errno == EINVAL || errno == ENOTSUP ? 0 : lastError();
#endif
}

// The rename itself is on the disk once the folder is: best effort, since
// the file is in place whatever this gives.
void syncFolder([[maybe_unused]] const fs::path& folder)
{
#if !defined(_WIN32)
    const int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0) {
        (void)::fsync(descriptor);
        ::close(descriptor);
    }
#endif
}

} // namespace

AtomicFile::AtomicFile(fs::path target) : m_target(std::move(target)) {}

AtomicFile::~AtomicFile()
{
    discard();
}

std::optional<std::string> AtomicFile::fail(int errorNumber)
{
    if (!m_failure) {
        m_failure = systemReason(errorNumber);
    }
    discard();
    return m_failure;
}

std::optional<std::string> AtomicFile::open()
{
    if (m_failure || m_file != nullptr) {
        return m_failure;
    }
    const fs::path target = resolved(m_target);
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Beside the target, so the rename never crosses file systems.
        fs::path name = target.filename();
        name += ".";
        name += std::to_string(random() % 1'000'000'000u);
        name += ".tmp";
        m_temporary = target.parent_path() / name;
        errno = 0;
        m_file = createNew(m_temporary);
        if (m_file != nullptr) {
            break;
        }
        if (errno != EEXIST) {
            const int error = lastError();
            m_temporary.clear();
            return fail(error);
        }
    }
    if (m_file == nullptr) {
        m_temporary.clear();
        return fail(EEXIST);
    }
    m_target = target;
    std::error_code error;
    const fs::file_status old = fs::status(m_target, error);
    if (!error && fs::is_regular_file(old)) {
        fs::permissions(m_temporary, old.permissions(), error);
    }
    return std::nullopt;
}

std::optional<std::string> AtomicFile::write(std::string_view bytes)
{
    if (m_failure) {
        return m_failure;
    }
    if (m_file == nullptr) {
        return fail(EBADF);
    }
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) {
        return fail(lastError());
    }
    return std::nullopt;
}

std::optional<std::string> AtomicFile::commit()
{
    if (m_failure) {
        return m_failure;
    }
    if (m_file == nullptr) {
        return fail(EBADF);
    }
    errno = 0;
    // What the library still holds is written here: a full disk often shows
    // first at this point.
    if (std::fflush(m_file) != 0) {
        return fail(lastError());
    }
    if (const int error = syncToDisk(m_file); error != 0) {
        return fail(error);
    }
    std::FILE* file = m_file;
    m_file = nullptr;
    errno = 0;
    if (std::fclose(file) != 0) {
        return fail(lastError());
    }
    std::error_code error;
    fs::rename(m_temporary, m_target, error);
    if (error) {
        return fail(errnoOf(error));
    }
    m_temporary.clear();
    syncFolder(m_target.parent_path());
    return std::nullopt;
}

void AtomicFile::discard()
{
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_temporary.empty()) {
        std::error_code error;
        fs::remove(m_temporary, error);
        m_temporary.clear();
    }
}

std::optional<std::string> saveFile(const fs::path& target, std::string_view bytes)
{
    AtomicFile file(target);
    if (auto failure = file.open()) {
        return failure;
    }
    if (auto failure = file.write(bytes)) {
        return failure;
    }
    return file.commit();
}

} // namespace util
