#include "FileSink.h"

#include "SinkFailures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace qvn::logging::detail {

FileSinkError::FileSinkError(const std::string& doing, const std::string& path, int error)
    : spdlog::spdlog_ex(doing + " " + path + ": " + std::strerror(error)), cause_(std::strerror(error)) {}

FileSink::FileSink(const std::string& path, std::chrono::milliseconds syncDelay)
    : path_(path), syncDelay_(syncDelay) {
    // Every folder on the way, as spdlog's sink makes them; one that exists already fails with
    // EEXIST, any other failure shows when the file is opened.
    for (auto slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    }
    // As fopen(path, "ab") opens it, without a buffer of its own; not handed on to the programs
    // the process starts (an install script, a plug-in's helper).
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd_ < 0) throw FileSinkError("Failed opening file", path + " for writing", errno);
    try {
        syncThread_ = std::thread([this] { syncLoop(); });
    } catch (const std::system_error& e) {
        // The file can do without the thread: each record is then synced as it is written, which
        // costs a device round trip per record but loses none on a power loss.
        syncEachRecord_ = true;
        const std::string line = "qvn logging: cannot start the sync thread of log file " + path + " (" + e.what() +
                                 "); each record is synced as it is written\n";
        const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
        (void)written;
    }
}

FileSink::~FileSink() {
    {
        std::lock_guard<std::mutex> lock(syncMutex_);
        stop_ = true;
    }
    syncWake_.notify_all();
    if (syncThread_.joinable()) syncThread_.join();
    if (dirty_.load()) ::fdatasync(fd_);
    ::close(fd_);
    SinkFailures::forget(*this);
}

void FileSink::sink_it_(const spdlog::details::log_msg& msg) {
    spdlog::memory_buf_t formatted;
    // After a record cut short by a failed write, the next one starts on a line of its own.
    if (lineOpen_) formatted.push_back('\n');
    formatter_->format(msg, formatted);
    // One write per record: appends of several processes or sinks on the same file stay whole.
    const char* data = formatted.data();
    std::size_t left = formatted.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw FileSinkError("Failed writing to file", path_, n < 0 ? errno : EIO);
        data += n;
        left -= static_cast<std::size_t>(n);
        lineOpen_ = data[-1] != '\n';
    }
    if (syncEachRecord_) {
        ::fdatasync(fd_);
        return;
    }
    if (!dirty_.exchange(true)) {
        {
            std::lock_guard<std::mutex> lock(syncMutex_);
            unsynced_ = true;
        }
        syncWake_.notify_one();
    }
}

void FileSink::flush_() {
    // Records are with the kernel already; a flush asked for puts them on the medium.
    if (::fdatasync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
        throw FileSinkError("Failed syncing file", path_, errno);
    }
}

void FileSink::syncNow() {
    dirty_.store(false);  // a record written from here on asks for the next sync
    ::fdatasync(fd_);  // a file that cannot be synced (a device, a pipe) has nothing to lose
    syncs_.fetch_add(1);
}

void FileSink::syncLoop() {
    std::unique_lock<std::mutex> lock(syncMutex_);
    for (;;) {
        syncWake_.wait(lock, [this] { return unsynced_ || stop_; });
        if (stop_) return;  // the destructor syncs what is left
        // Gathers the records of the next `syncDelay_` into one sync.
        if (syncWake_.wait_for(lock, syncDelay_, [this] { return stop_; })) return;
        unsynced_ = false;
        lock.unlock();
        syncNow();
        lock.lock();
    }
}

}  // namespace qvn::logging::detail
