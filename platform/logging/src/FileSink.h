#pragma once

// A log file sink: appends to the file, creating missing folders first.
//
// spdlog's own file sink looks for the folders through a stat with a 32-bit time_t on the 32-bit
// target; past 2038 that fails for every folder changed since, and the sink then stops creating
// the missing ones below it.

#include <spdlog/sinks/base_sink.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace qvn::logging::detail {

class FileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Throws spdlog::spdlog_ex ("Failed opening file <path> for writing") when it cannot be opened.
    explicit FileSink(const std::string& path);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    std::string path_;
    std::FILE* file_ = nullptr;
};

}  // namespace qvn::logging::detail
