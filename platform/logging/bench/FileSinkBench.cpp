// Cost of one info record written to a log file, the way the programs log (quillon's busiest
// case is about 1,000 records a second at info level):
//   - FileSink: the library's sink (one write per record, a sync of the file's data at most once
//     a second on its own thread);
//   - Buffered: spdlog's file sink (stdio buffer, written out when full or at a clean end), what
//     the library had before;
//   - SyncEach: a sync after every record, for comparison.
// The Paced runs log 1,000 records a second and count the CPU time of the whole process (the
// sync thread included) per record; the others log as fast as they can.
//   build/release/platform/logging/logging_file_bench [--benchmark_filter=Paced]
// The file lies in BENCH_LOG_DIR (default: the current folder), so that it can be put on the
// medium of interest (tmpfs does not sync at all).

#include "FileSink.h"
#include "WallClockStamp.h"

#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

enum class Kind { FileSink, Buffered, SyncEach };

class SyncEachSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit SyncEachSink(const std::string& path) : file_(std::fopen(path.c_str(), "ab")) {}
    ~SyncEachSink() override { std::fclose(file_); }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        std::fwrite(formatted.data(), 1, formatted.size(), file_);
        std::fflush(file_);
        ::fdatasync(fileno(file_));
    }
    void flush_() override { std::fflush(file_); }

private:
    std::FILE* file_;
};

std::string benchFile() {
    const char* dir = std::getenv("BENCH_LOG_DIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : ".") + "/logging_file_bench." +
           std::to_string(::getpid()) + ".log";
}

std::shared_ptr<spdlog::logger> makeLogger(Kind kind, const std::string& path) {
    spdlog::sink_ptr sink;
    switch (kind) {
        case Kind::FileSink: sink = std::make_shared<qvn::logging::detail::FileSink>(path); break;
        case Kind::Buffered: sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path); break;
        case Kind::SyncEach: sink = std::make_shared<SyncEachSink>(path); break;
    }
    sink->set_formatter(qvn::logging::detail::makeFormatter("[%Y-%m-%d %H:%M:%S.%e] [%n] [%l] [%s:%#] [%!] %v"));
    return std::make_shared<spdlog::logger>("quillon", sink);
}

void record(spdlog::logger& logger, std::int64_t i) {
    SPDLOG_LOGGER_INFO(&logger, "Screen changed from {} to {}, transaction state {}", i % 16, (i + 1) % 16, 3);
}

void BM_Record(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    const std::string path = benchFile();
    {
        auto logger = makeLogger(kind, path);
        std::int64_t i = 0;
        for (auto _ : state) record(*logger, ++i);
        state.SetItemsProcessed(i);
    }
    ::unlink(path.c_str());
}

// 1,000 records a second; CPU time of the process per record.
void BM_Paced(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    const std::string path = benchFile();
    {
        auto logger = makeLogger(kind, path);
        std::int64_t i = 0;
        auto next = std::chrono::steady_clock::now();
        for (auto _ : state) {
            record(*logger, ++i);
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
        state.SetItemsProcessed(i);
    }
    ::unlink(path.c_str());
}

void kinds(benchmark::internal::Benchmark* b) {
    b->ArgName("FileSink0_Buffered1_SyncEach2");
    for (int k : {0, 1, 2}) b->Arg(k);
}

BENCHMARK(BM_Record)->Apply(kinds);
// 3,000 records: three seconds, three syncs of the library's sink.
BENCHMARK(BM_Paced)->Apply(kinds)->Iterations(3000)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
