#include "FileSink.h"

#include <sys/stat.h>

#include <cerrno>

namespace qvn::logging::detail {

FileSink::FileSink(const std::string& path) : path_(path) {
    // Every folder on the way, as spdlog's sink makes them; one that exists already fails with
    // EEXIST, any other failure shows when the file is opened.
    for (auto slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    }
    file_ = std::fopen(path.c_str(), "ab");
    if (file_ == nullptr) spdlog::throw_spdlog_ex("Failed opening file " + path + " for writing", errno);
}

FileSink::~FileSink() { std::fclose(file_); }

void FileSink::sink_it_(const spdlog::details::log_msg& msg) {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    if (std::fwrite(formatted.data(), 1, formatted.size(), file_) != formatted.size()) {
        spdlog::throw_spdlog_ex("Failed writing to file " + path_, errno);
    }
}

void FileSink::flush_() {
    if (std::fflush(file_) != 0) spdlog::throw_spdlog_ex("Failed flush to file " + path_, errno);
}

}  // namespace qvn::logging::detail
