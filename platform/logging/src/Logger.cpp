#include <qvn/logging/Logger.h>
#include "FileSink.h"
#include "WallClockStamp.h"
#include <qvn/support/InputFile.h>
#include <qvn/support/JsonNesting.h>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

namespace qvn::logging {

namespace {

constexpr const char* kDefaultPattern = "[%Y-%m-%d %H:%M:%S.%e] [%n] [%l] [%s:%#] [%!] %v";

void syncFilesAtExit();

// Each logger writes into a distribution sink of its own, whose children (the real sinks) a
// configuration file can replace while other threads log.
struct Entry {
    std::shared_ptr<spdlog::logger> logger;
    std::shared_ptr<spdlog::sinks::dist_sink_mt> dist;
};

struct Registry {
    std::mutex mutex;
    spdlog::level::level_enum defaultLevel = spdlog::level::info;
    std::string pattern = kDefaultPattern;
    std::shared_ptr<spdlog::sinks::sink> stderrSink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    std::shared_ptr<spdlog::sinks::sink> stdoutSink;
    std::map<std::string, std::shared_ptr<spdlog::sinks::sink>> fileSinks;
    std::map<std::string, Entry> loggers;

    Registry() {
        stderrSink->set_formatter(detail::makeFormatter(pattern));
        // spdlog's default logger (name "") is handed out for that name, and a program logs
        // through it when it has no configuration: its sinks get our stamps too, pattern kept.
        if (auto fallback = spdlog::default_logger()) {
            auto& sinks = fallback->sinks();
            for (auto& sink : sinks) sink->set_formatter(detail::makeFormatter("%+"));
            sinks.assign({std::make_shared<detail::StampingDistSink>(sinks, fallback->name())});
        }
        // After spdlog's registry exists, so that the sync runs before that is destroyed.
        std::atexit(syncFilesAtExit);
    }

    // Caller holds `mutex`.
    Entry& entryFor(const std::string& name) {
        auto it = loggers.find(name);
        if (it != loggers.end()) return it->second;
        std::shared_ptr<spdlog::sinks::dist_sink_mt> dist =
            std::make_shared<detail::StampingDistSink>(std::vector<spdlog::sink_ptr>{stderrSink}, name);
        auto logger = std::make_shared<spdlog::logger>(name, dist);
        logger->set_level(defaultLevel);
        logger->enable_backtrace(kBacktraceSize);
        spdlog::register_logger(logger);  // throws when a logger of that name exists already
        return loggers.emplace(name, Entry{logger, dist}).first->second;
    }
};

Registry& registry() {
    // Never destroyed: loggers may be used from static destructors and detached threads.
    static Registry* r = new Registry();
    return *r;
}

// The file sinks are never destroyed either, so their own closing sync never runs: at a normal
// end of the process (a return from main, exit) the records of the last second would wait for
// the sync thread, which ends with the process. Registered when the library loads, before any
// object of the program, so it runs after their destructors and whatever they log.
void syncFilesAtExit() {
    std::vector<std::shared_ptr<spdlog::sinks::sink>> files;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        for (const auto& [path, sink] : r.fileSinks) files.push_back(sink);
    }
    for (const auto& file : files) {
        try {
            file->flush();
        } catch (...) {
            // Nothing is left to tell it through; its records are with the kernel.
        }
    }
}

// Made while the library loads, before the program's threads run: making it changes the sinks of
// spdlog's default logger in place, which a thread may be using by then (logging through it, or
// flushing every logger).
[[maybe_unused]] const Registry& madeAtLoad = registry();

[[noreturn]] void bad(const std::string& path, const std::string& why) {
    throw spdlog::spdlog_ex("logger configuration " + path + ": " + why);
}

spdlog::level::level_enum parseLevel(const std::string& path, const rapidjson::Value& v) {
    if (!v.IsString()) bad(path, "a level must be a text");
    const std::string s = v.GetString();
    if (s == "trace") return spdlog::level::trace;
    if (s == "debug") return spdlog::level::debug;
    if (s == "info") return spdlog::level::info;
    if (s == "warn" || s == "warning") return spdlog::level::warn;
    if (s == "error" || s == "err") return spdlog::level::err;
    if (s == "critical") return spdlog::level::critical;
    if (s == "off") return spdlog::level::off;
    bad(path, "unknown level \"" + s + "\"");
}

SinkConfig parseSink(const std::string& path, const rapidjson::Value& v) {
    SinkConfig sink;
    if (v.IsString()) {
        const std::string s = v.GetString();
        if (s == "stderr") return sink;
        if (s == "stdout") {
            sink.kind = SinkConfig::Kind::Stdout;
            return sink;
        }
        bad(path, "unknown sink \"" + s + "\"");
    }
    if (v.IsObject() && v.MemberCount() == 1 && v.HasMember("file") && v["file"].IsString()) {
        sink.kind = SinkConfig::Kind::File;
        sink.path = v["file"].GetString();
        if (sink.path.empty()) bad(path, "empty file sink path");
        return sink;
    }
    bad(path, "a sink must be \"stderr\", \"stdout\" or {\"file\": \"<path>\"}");
}

LoggingConfig parseConfig(const std::string& path) {
    std::string text;
    try {
        text = qvn::support::readInputFile(path, qvn::support::kConfigFileLimit);
    } catch (const qvn::support::InputFileError& e) {
        bad(path, e.reason());
    }
    if (const auto offset = qvn::support::jsonNestingExceeded(text)) {
        bad(path, "JSON error at offset " + std::to_string(*offset) + ": nesting too deep");
    }

    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(text.c_str());
    if (doc.HasParseError()) {
        bad(path, std::string("JSON error at offset ") + std::to_string(doc.GetErrorOffset()) + ": " +
                      rapidjson::GetParseError_En(doc.GetParseError()));
    }
    if (!doc.IsObject()) bad(path, "the configuration must be a JSON object");

    LoggingConfig cfg;
    cfg.path = path;
    for (auto m = doc.MemberBegin(); m != doc.MemberEnd(); ++m) {
        const std::string key = m->name.GetString();
        if (key == "default_level") {
            cfg.defaultLevel = parseLevel(path, m->value);
        } else if (key == "pattern") {
            if (!m->value.IsString()) bad(path, "\"pattern\" must be a text");
            cfg.pattern = m->value.GetString();
        } else if (key == "loggers") {
            if (!m->value.IsArray()) bad(path, "\"loggers\" must be an array");
            for (const auto& l : m->value.GetArray()) {
                if (!l.IsObject()) bad(path, "each logger must be an object");
                LoggerConfig lc;
                lc.level = cfg.defaultLevel;
                bool hasLevel = false;
                for (auto f = l.MemberBegin(); f != l.MemberEnd(); ++f) {
                    const std::string field = f->name.GetString();
                    if (field == "name") {
                        if (!f->value.IsString() || f->value.GetStringLength() == 0) {
                            bad(path, "a logger name must be a non-empty text");
                        }
                        lc.name = f->value.GetString();
                    } else if (field == "level") {
                        lc.level = parseLevel(path, f->value);
                        hasLevel = true;
                    } else if (field == "sinks") {
                        if (!f->value.IsArray()) bad(path, "\"sinks\" must be an array");
                        for (const auto& s : f->value.GetArray()) lc.sinks.push_back(parseSink(path, s));
                    } else {
                        bad(path, "unknown logger key \"" + field + "\"");
                    }
                }
                if (lc.name.empty()) bad(path, "a logger without a name");
                if (!hasLevel) lc.level = spdlog::level::n_levels;  // resolved below
                if (lc.sinks.empty()) lc.sinks.push_back(SinkConfig{});
                cfg.loggers.push_back(std::move(lc));
            }
        } else {
            bad(path, "unknown key \"" + key + "\"");
        }
    }
    // A logger without its own level takes the default level, wherever "default_level" stands.
    for (auto& lc : cfg.loggers) {
        if (lc.level == spdlog::level::n_levels) lc.level = cfg.defaultLevel;
    }
    return cfg;
}

}  // namespace

// A development aid: QVN_LOG_CONFIG names a configuration file that applies before the first
// logger is handed out, so that a program without a configuration of its own can be made more
// verbose or write to a file. A file that does not load ends the process (status 2): running on
// with a configuration other than the one asked for would mislead whoever reads the log.
namespace {
void applyEnvironmentConfigOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char* path = std::getenv("QVN_LOG_CONFIG");
        if (path == nullptr || *path == '\0') return;
        try {
            loadConfigFile(path, false);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "qvn logging: QVN_LOG_CONFIG: %s\n", e.what());
            std::fflush(stderr);
            std::_Exit(2);
        }
    });
}
}  // namespace

std::shared_ptr<spdlog::logger> getLogger(const std::string& name) {
    applyEnvironmentConfigOnce();
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.loggers.count(name) == 0) {
        // A logger registered with spdlog by someone else is handed out as it is.
        if (auto existing = spdlog::get(name)) return existing;
    }
    return r.entryFor(name).logger;
}

LoggingConfig readConfigFile(const std::string& path) { return parseConfig(path); }

LoggingConfig loadConfigFile(const std::string& path, bool keepExistingLoggers) {
    LoggingConfig cfg = parseConfig(path);
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);

    const std::string pattern = cfg.pattern.empty() ? std::string(kDefaultPattern) : cfg.pattern;
    // Build every sink first, so a file that cannot be opened changes nothing.
    std::map<std::string, std::shared_ptr<spdlog::sinks::sink>> newFiles;
    std::map<std::string, std::vector<spdlog::sink_ptr>> sinksOf;
    for (const auto& lc : cfg.loggers) {
        std::vector<spdlog::sink_ptr> sinks;
        for (const auto& s : lc.sinks) {
            switch (s.kind) {
                case SinkConfig::Kind::Stderr:
                    sinks.push_back(r.stderrSink);
                    break;
                case SinkConfig::Kind::Stdout:
                    if (!r.stdoutSink) r.stdoutSink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
                    sinks.push_back(r.stdoutSink);
                    break;
                case SinkConfig::Kind::File: {
                    auto it = r.fileSinks.find(s.path);
                    if (it == r.fileSinks.end()) it = newFiles.find(s.path);
                    if (it == newFiles.end()) {
                        it = newFiles.emplace(s.path, std::make_shared<detail::FileSink>(s.path)).first;
                    }
                    sinks.push_back(it->second);
                    break;
                }
            }
        }
        sinksOf[lc.name] = std::move(sinks);
    }
    r.fileSinks.insert(newFiles.begin(), newFiles.end());

    r.pattern = pattern;
    r.stderrSink->set_formatter(detail::makeFormatter(pattern));
    if (r.stdoutSink) r.stdoutSink->set_formatter(detail::makeFormatter(pattern));
    for (auto& [p, sink] : r.fileSinks) sink->set_formatter(detail::makeFormatter(pattern));
    r.defaultLevel = cfg.defaultLevel;

    std::map<std::string, const LoggerConfig*> listed;
    for (const auto& lc : cfg.loggers) listed.emplace(lc.name, &lc);  // the first entry of a name counts

    if (!keepExistingLoggers) {
        spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& l) {
            if (listed.count(l->name()) == 0) l->set_level(cfg.defaultLevel);
        });
    }
    for (const auto& [name, lc] : listed) {
        const bool exists = r.loggers.count(name) != 0 || spdlog::get(name) != nullptr;
        if (exists && keepExistingLoggers) continue;
        if (r.loggers.count(name) == 0 && spdlog::get(name) != nullptr) {
            spdlog::get(name)->set_level(lc->level);  // not one of ours: only its level
            continue;
        }
        Entry& e = r.entryFor(name);
        e.logger->set_level(lc->level);
        e.dist->set_sinks(sinksOf[name]);
    }
    return cfg;
}

void increaseVerbosity() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto moreVerbose = [](spdlog::level::level_enum l) {
        return l > spdlog::level::trace ? static_cast<spdlog::level::level_enum>(l - 1) : spdlog::level::trace;
    };
    r.defaultLevel = moreVerbose(r.defaultLevel);
    spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& l) { l->set_level(moreVerbose(l->level())); });
}

void dumpBacktrace() {
    const detail::KeepingStamps keep;
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) {
        l->dump_backtrace();
        l->flush();
    });
}

}  // namespace qvn::logging
