#pragma once

// Test helper shared by the display's test suites: collects the messages of the "quillon" logger
// (or of the logger named at construction).
// Attach before the objects under test log, detach after they are gone (the logger's sink list is
// not guarded).

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <qvn/logging/Logger.h>

namespace displaytest {

class LogCapture {
public:
    enum class Levels {
        AsConfigured,  // only what the logger's level lets through
        All,           // every level; the program's own sinks keep showing what they showed before
    };

    explicit LogCapture(Levels levels = Levels::AsConfigured, const std::string& loggerName = "quillon")
        : sink_(std::make_shared<Sink>()), logger_(qvn::logging::getLogger(loggerName)),
          previousLevel_(logger_->level()), allLevels_(levels == Levels::All) {
        if (allLevels_) {
            for (auto& sink : logger_->sinks()) sink->set_level(std::max(sink->level(), previousLevel_));
        }
        logger_->sinks().push_back(sink_);
        if (allLevels_) {
            logger_->set_level(spdlog::level::trace);
            sink_->set_level(spdlog::level::trace);
        }
    }
    ~LogCapture() {
        auto& sinks = logger_->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
        if (allLevels_) logger_->set_level(previousLevel_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const { return sink_->lines(); }
    std::size_t count(const std::string& text) const {
        const auto all = lines();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), text));
    }
    std::size_t countContaining(const std::string& text) const {
        std::size_t n = 0;
        for (const auto& line : lines()) n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    void clear() { sink_->clear(); }

private:
    class Sink : public spdlog::sinks::base_sink<std::mutex> {
    public:
        std::vector<std::string> lines() {
            std::lock_guard<std::mutex> lock(mutex_);
            return lines_;
        }
        void clear() {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.clear();
        }

    protected:
        void sink_it_(const spdlog::details::log_msg& msg) override {
            lines_.emplace_back(msg.payload.data(), msg.payload.size());
        }
        void flush_() override {}

    private:
        std::vector<std::string> lines_;
    };

    std::shared_ptr<Sink> sink_;
    std::shared_ptr<spdlog::logger> logger_;
    spdlog::level::level_enum previousLevel_;
    bool allLevels_;
};

}  // namespace displaytest
