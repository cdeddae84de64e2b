#pragma once

// A log file sink: appends to the file, creating missing folders first.
//
// spdlog's own file sink looks for the folders through a stat with a 32-bit time_t on the 32-bit
// target; past 2038 that fails for every folder changed since, and the sink then stops creating
// the missing ones below it.
//
// A program may end without a clean exit (a reboot, a watchdog, SIGKILL, a power loss), so a
// record goes to the kernel with one write before the log call returns: an ended process loses
// none. Reaching the medium is the sync thread's part: at most `syncDelay` after a record was
// written, the file's data is synced (fdatasync), once for all records written since the last
// sync, so that a power loss loses at most that much. Syncing every record would cost a device
// round trip per line.
//
// A record that cannot be written (a full file system, an I/O error) throws FileSinkError at
// once, without retrying: the distribution sink in front reports it and goes on with the other
// sinks (WallClockStamp.h). A record cut short by the failure is left as it is, and the next
// record written begins on a line of its own.

#include <spdlog/sinks/base_sink.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace qvn::logging::detail {

// A write, sync or open of a log file that failed: what() is "<doing> <path>: <cause>".
class FileSinkError : public spdlog::spdlog_ex {
public:
    FileSinkError(const std::string& doing, const std::string& path, int error);
    const std::string& cause() const { return cause_; }  // the C library's text of the error

private:
    std::string cause_;
};

class FileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    static constexpr std::chrono::milliseconds kSyncDelay{1000};

    // Throws spdlog::spdlog_ex ("Failed opening file <path> for writing: <cause>") when it
    // cannot be opened. The file is not inherited by the programs the process starts. When the
    // sync thread cannot be started, that is said once on standard error and every record is
    // synced as it is written instead.
    explicit FileSink(const std::string& path, std::chrono::milliseconds syncDelay = kSyncDelay);
    // Syncs what is still unsynced, stops the sync thread and closes the file.
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // Syncs of the file's data made so far by the sync thread (tests wait for one).
    std::uint64_t syncs() const { return syncs_.load(); }

    const std::string& path() const { return path_; }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    void syncLoop();
    void syncNow();

    const std::string path_;
    const std::chrono::milliseconds syncDelay_;
    int fd_ = -1;
    bool lineOpen_ = false;  // the file ends in a record cut short; guarded by the sink's mutex
    bool syncEachRecord_ = false;  // without a sync thread

    // The sync thread's state. syncMutex_ is a leaf: sink_it_ takes it under the sink's own
    // mutex, the sync thread never takes the sink's mutex.
    std::mutex syncMutex_;
    std::condition_variable syncWake_;
    bool unsynced_ = false;  // a record was written since the sync thread last looked
    bool stop_ = false;
    std::atomic<bool> dirty_{false};  // lets sink_it_ skip syncMutex_ while a sync is pending
    std::atomic<std::uint64_t> syncs_{0};
    std::thread syncThread_;
};

}  // namespace qvn::logging::detail
