#include "SinkFailures.h"

#include "FileSink.h"

#include <atomic>
#include <map>
#include <mutex>

namespace qvn::logging::detail {

namespace {

struct Failure {
    std::uint64_t dropped = 0;
};

struct State {
    std::mutex mutex;  // a leaf: nothing is called while it is held
    std::map<const spdlog::sinks::sink*, Failure> failures;
    std::atomic<std::size_t> count{0};  // failures.size(), read without the lock on every record
};

State& state() {
    // Never destroyed: records are logged until the process is gone.
    static State* s = new State();
    return *s;
}

std::string nameOf(const spdlog::sinks::sink& sink) {
    if (const auto* file = dynamic_cast<const FileSink*>(&sink)) return "Log file " + file->path();
    return "A log sink";
}

}  // namespace

std::optional<std::string> SinkFailures::failed(const spdlog::sinks::sink& sink, const std::exception& error,
                                                bool record) {
    State& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto [it, added] = s.failures.try_emplace(&sink);
        if (record) ++it->second.dropped;
        if (!added) return std::nullopt;
        s.count.fetch_add(1);
    }
    const auto* fileError = dynamic_cast<const FileSinkError*>(&error);
    const std::string cause = fileError != nullptr ? fileError->cause() : error.what();
    return nameOf(sink) + " cannot be written (" + cause + "); its records are dropped until it can be written again";
}

bool SinkFailures::failing(const spdlog::sinks::sink& sink) {
    State& s = state();
    if (s.count.load() == 0) return false;
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.failures.count(&sink) != 0;
}

std::optional<std::string> SinkFailures::wrote(const spdlog::sinks::sink& sink) {
    State& s = state();
    if (s.count.load() == 0) return std::nullopt;
    std::uint64_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        const auto it = s.failures.find(&sink);
        if (it == s.failures.end()) return std::nullopt;
        dropped = it->second.dropped;
        s.failures.erase(it);
        s.count.fetch_sub(1);
    }
    return nameOf(sink) + " is written again; " + std::to_string(dropped) +
           (dropped == 1 ? " record was dropped" : " records were dropped");
}

void SinkFailures::forget(const spdlog::sinks::sink& sink) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.failures.erase(&sink) != 0) s.count.fetch_sub(1);
}

}  // namespace qvn::logging::detail
