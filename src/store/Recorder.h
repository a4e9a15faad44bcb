#pragma once

#include "readings/ReadingsLog.h"
#include "store/TenMinuteMean.h"
#include "store/TenMinuteMeans.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLockFile;

namespace store {

struct RecorderOptions
{
    // Readings older than this, or the oldest while the file holds more
    // than `keepBytes`, are dropped; the 10-minute means are kept.
    std::int64_t keepMs = 30LL * 24 * 3600 * 1000;
    std::int64_t keepBytes = 1'000'000'000;
    // The longest a reading waits to be committed: what a killed process
    // can lose.
    std::chrono::milliseconds commitEvery{1000};
    // How often the file is looked at for readings to drop.
    std::chrono::milliseconds pruneEvery{60'000};
    // How long after an interval's end a reading of it may still come in
    // (a reply taken after its retries) before deliver() closes it.
    std::int64_t closeGraceMs = 5000;
    // The wall clock in milliseconds since the epoch; the system's when
    // empty.
    std::function<std::int64_t()> wallClock;
};

// Records readings into a file (SQLite with write-ahead logging) whose tables
// README.md documents: every reading, station apart, and the 10-minute means
// of each station as its intervals close.
//
// append() only queues the reading and takes it into the open interval's
// sums; a thread of the recorder's own commits the queue in one transaction
// at least once every `commitEvery`, then drops old readings a few thousand
// at a time. The poll never waits for the disk: not for a commit, a
// checkpoint's flush or a slow network folder.
//
// When a write fails (a full disk, a file system gone read-only) recording
// stops: the transaction is rolled back, the file keeps what was committed,
// and the reason is given once through the stopped handler.
//
// Handlers run on the caller's thread: the mean handler from append() and
// deliver(), the stopped handler from deliver(). Call deliver() at least once
// a second, or when the wake hook says there is news.
class Recorder
{
public:
    struct Counts
    {
        std::uint64_t appended = 0;  // taken in by append() while recording
        std::uint64_t committed = 0; // of those, in the file for good
        std::uint64_t dropped = 0;   // appended after recording stopped, or lost by it
    };

    // Opens or creates the file at `path` (and its folder) and resumes it: the interval open
    // when it was last recorded is summed up again from its readings, and
    // intervals that ended since are written. Empty, with `error` set in the
    // window's language, when the file cannot be recorded into; no two
    // recorders share a file.
    static std::unique_ptr<Recorder> open(const std::string& path, RecorderOptions options,
                                          std::string& error);
    // Commits what is queued and closes the file; an interval that has ended
    // is written, one still open is left to be summed up again next time.
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    const std::string& path() const;

    // A reading at its wall time (`wallMs`). Cheap: no disk, no allocation
    // but the queue's growth.
    void append(const readings::Reading& reading);

    // Closes an interval whose time is over by the wall clock, and reports a
    // stop. Cheap when there is nothing to do.
    void deliver();

    void setMeanHandler(std::function<void(const TenMinuteMean&)> handler);
    void setStoppedHandler(std::function<void(const std::string& reason)> handler);
    // Called from the recorder's thread when it stops, so that the caller
    // can deliver() at once (post it to its own thread: the hook must not
    // call the recorder).
    void setWake(std::function<void()> wake);

    bool recording() const;
    Counts counts() const;
    // The open interval of each station, as far as it goes.
    std::vector<TenMinuteMean> openMeans() const;
    // Applies from the next look at the file.
    void setRetention(std::int64_t keepMs, std::int64_t keepBytes);

private:
    class Writer;
    Recorder(std::string path, RecorderOptions options);
    std::int64_t now() const;
    void hand(std::vector<TenMinuteMean>& closed);

    std::string m_path;
    RecorderOptions m_options;
    std::unique_ptr<QLockFile> m_lock; // released after the writer has closed the file
    std::unique_ptr<Writer> m_writer;
    TenMinuteMeans m_means;
    std::vector<TenMinuteMean> m_closed; // kept between calls: no allocation per reading
    std::function<void(const TenMinuteMean&)> m_onMean;
    std::function<void(const std::string&)> m_onStopped;
};

} // namespace store
