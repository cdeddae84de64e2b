#include "TestSupport.h"

#include <sys/prctl.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <spdlog/sinks/base_sink.h>

#include <qvn/logging/Logger.h>
#include <qwz/CValue.h>

namespace upgrade_test {

namespace {

class CaptureSink : public spdlog::sinks::base_sink<std::mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        LogCapture::instance().add(fmt::format("[{}] [{}] {}", fmt::string_view(msg.logger_name.data(), msg.logger_name.size()),
                                               spdlog::level::to_string_view(msg.level),
                                               fmt::string_view(msg.payload.data(), msg.payload.size())));
    }
    void flush_() override {}
};

const char* const kLoggers[] = {"zavi.upgrademanager.pre", "zavi.upgrademanager.post"};

// Attached once, before any instance logs: a logger's own sink list is not changed by loading a
// configuration, so the capture stays in place for the whole test program.
void attachCapture() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto sink = std::make_shared<CaptureSink>();
        for (const char* name : kLoggers) qvn::logging::getLogger(name)->sinks().push_back(sink);
    });
}

}  // namespace

// ---------------------------------------------------------------------------------------------

LogCapture& LogCapture::instance() {
    static LogCapture capture;
    return capture;
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
    gateOpen_ = true;
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::size_t LogCapture::count(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t n = 0;
    for (const auto& l : lines_) n += l.find(text) != std::string::npos;
    return n;
}

bool LogCapture::waitFor(const std::string& text, std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        std::size_t c = 0;
        for (const auto& l : lines_) c += l.find(text) != std::string::npos;
        return c >= n;
    });
}

long LogCapture::find(const std::string& text, long from) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (long i = std::max(from, 0L); i < static_cast<long>(lines_.size()); ++i) {
        if (lines_[static_cast<std::size_t>(i)].find(text) != std::string::npos) return i;
    }
    return -1;
}

void LogCapture::add(std::string line) {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool gated = !gateOpen_ && line.find(gate_) != std::string::npos;
    lines_.push_back(std::move(line));
    changed_.notify_all();
    if (gated) changed_.wait(lock, [this] { return gateOpen_; });
}

void LogCapture::setGate(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    gate_ = text;
    gateOpen_ = false;
}

void LogCapture::releaseGate() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        gateOpen_ = true;
    }
    changed_.notify_all();
}

// ---------------------------------------------------------------------------------------------

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/upgrade-test-XXXXXX";
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::string& path, const std::string& text, bool executable) {
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << text;
    }
    if (executable) chmod(tmp.c_str(), 0755);
    std::filesystem::rename(tmp, path);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string line;
    while (std::getline(ss, line)) out.push_back(line);
    return out;
}

bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

void StoreLayout::addDeviceManager(std::uint32_t status, std::uint64_t id) {
    StoreControl::addDevice({"DeviceManager", id, vrxapi::UNRESOLVED_ID, 0, std::nullopt, {}});
    statusChannel = StoreControl::addChannel(id, "Status.OperatingStatus", qwz::CValue::KIND_UINT32, qwz::CValue(status));
}

void StoreLayout::addCluster(bool required, bool ready, bool ongoing) {
    StoreControl::addDevice({"cluster", kCluster, vrxapi::UNRESOLVED_ID, 0, std::nullopt, {}});
    requiredChannel = StoreControl::addChannel(kCluster, "FirmwareUpdate.Status.Required", qwz::CValue::KIND_BOOL,
                                               qwz::CValue(required));
    readyChannel =
        StoreControl::addChannel(kCluster, "FirmwareUpdate.Status.Ready", qwz::CValue::KIND_BOOL, qwz::CValue(ready));
    ongoingChannel = StoreControl::addChannel(kCluster, "FirmwareUpdate.Status.Ongoing", qwz::CValue::KIND_BOOL,
                                              qwz::CValue(ongoing));
    prepareChannel = StoreControl::addChannel(kCluster, "FirmwareUpdate.Control.Prepare", qwz::CValue::KIND_BOOL,
                                              qwz::CValue(false));
}

void StoreLayout::addStation(const StationSpec& spec) {
    if (!stationsAdded_) {
        StoreControl::addDevice({"Stations", kStations, kCluster, 0, std::nullopt, {}});
        stationsAdded_ = true;
    }
    StoreControl::addDevice({spec.name, spec.id, kStations, 1, std::nullopt, {{15u, spec.version}}});
    StoreControl::addChannel(spec.id, "CommunicationStatus.State", qwz::CValue::KIND_UINT32, qwz::CValue(1u));
    if (spec.withAction) StoreControl::addChannel(spec.id, "Action.Upgrade", qwz::CValue::KIND_STRING, qwz::CValue(""));
    if (spec.withFirmwareDevice) {
        const auto index = qvn::zavi::stationIndexFromName(spec.name);
        const std::uint64_t fw = spec.id + 1000;
        StoreControl::addDevice(
            {"Stations." + std::to_string(index.value_or(0)) + ".FirmwareUpgrade", fw, spec.id, 0, std::nullopt, {}});
        const auto add = [fw](const char* name, std::uint32_t kind, const qwz::CValue& value,
                              const std::optional<qwz::CValue>& replacement) {
            if (replacement) {
                StoreControl::addChannel(fw, name, qwz::CValue::KIND_EMPTY, *replacement);
            } else {
                StoreControl::addChannel(fw, name, kind, value);
            }
        };
        add("Status.Progress", qwz::CValue::KIND_FLOAT, qwz::CValue(spec.progress), spec.progressValue);
        add("Status.State", qwz::CValue::KIND_UINT32, qwz::CValue(spec.state), spec.stateValue);
        add("Status.LastResult", qwz::CValue::KIND_UINT32, qwz::CValue(spec.lastResult), spec.lastResultValue);
    }
}

void StoreLayout::setStatus(std::uint32_t status) { StoreControl::setValue(statusChannel, qwz::CValue(status)); }
void StoreLayout::setRequired(bool required) { StoreControl::setValue(requiredChannel, qwz::CValue(required)); }
void StoreLayout::setReady(bool ready) { StoreControl::setValue(readyChannel, qwz::CValue(ready)); }
void StoreLayout::setStationState(std::uint64_t stationId, std::uint32_t state) {
    StoreControl::setValue(stationId + 1000, "Status.State", qwz::CValue(state));
}

// ---------------------------------------------------------------------------------------------

Running::Running(UpgradeManager& manager)
    : manager_(manager), thread_([this] {
          sigset_t set;
          sigemptyset(&set);
          sigaddset(&set, SIGINT);
          sigaddset(&set, SIGTERM);
          pthread_sigmask(SIG_BLOCK, &set, nullptr);
          manager_.exec();
          done_ = true;
      }) {}

Running::~Running() {
    manager_.stop();
    thread_.join();
}

bool Running::waitDone(std::chrono::milliseconds timeout) const {
    return waitUntil([this] { return done_.load(); }, timeout);
}

// ---------------------------------------------------------------------------------------------

FakeScript::FakeScript(const TempDir& dir) : dir_(dir), path_(dir.file("FW_upgrade_installAndReboot.sh")) {
    const std::string d = dir.path();
    writeFile(path_,
              "#!/bin/sh\n"
              "echo run >> '" + d + "/runs'\n"
              "while [ -e '" + d + "/hold' ]; do sleep 0.02; done\n"
              "if [ -e '" + d + "/kill_signal' ]; then kill -s \"$(cat '" + d + "/kill_signal')\" $$; sleep 5; fi\n"
              "if [ -e '" + d + "/exit_status' ]; then exit \"$(cat '" + d + "/exit_status')\"; fi\n"
              "exit 0\n",
              true);
}

std::size_t FakeScript::runs() const { return splitLines(readFile(dir_.file("runs"))).size(); }
void FakeScript::setExitStatus(int status) { writeFile(dir_.file("exit_status"), std::to_string(status) + "\n"); }
void FakeScript::setKillSignal(const std::string& signal) { writeFile(dir_.file("kill_signal"), signal + "\n"); }
void FakeScript::hold() { writeFile(dir_.file("hold"), ""); }
void FakeScript::release() { std::filesystem::remove(dir_.file("hold")); }

// ---------------------------------------------------------------------------------------------

void UpgradeFixture::SetUp() {
    attachCapture();
    StoreControl::reset();
    FirmwareUpdateControl::setState("idle");
    FirmwareUpdateControl::clearRecords();
    log.clear();
    for (const char* name : kLoggers) {
        const std::string file = dir.file(std::string(name) + ".json");
        writeFile(file, std::string("{\"default_level\": \"info\", \"loggers\": [{\"name\": \"") + name +
                            "\", \"level\": \"info\", \"sinks\": [{\"file\": \"" + dir.file("daemon.log") + "\"}]}]}\n");
    }
}

void UpgradeFixture::TearDown() {
    if (HasFailure()) {
        std::cerr << "---- captured log ----\n";
        for (const auto& l : log.lines()) std::cerr << l << "\n";
    }
    StoreControl::reset();
}

UpgradeManager::Settings UpgradeFixture::fastSettings() const {
    UpgradeManager::Settings s;
    s.retryInterval = 50ms;
    s.overallTimeout = 60s;
    s.stationsTimeout = 60s;
    s.clusterCheckPause = 10ms;
    s.clusterWaitLimit = 1h;
    s.stationsTriggerPause = 10ms;
    s.completionCheckPause = 10ms;
    s.deadLimit = 10;
    s.installScript = script.path();
    s.installLock = dir.file("install.lock");
    s.preRebootLoggerConfig = dir.file("zavi.upgrademanager.pre.json");
    s.postRebootLoggerConfig = dir.file("zavi.upgrademanager.post.json");
    return s;
}

std::vector<vrxapi::testing::JournalEntry> UpgradeFixture::writesTo(const std::string& channel) const {
    std::vector<vrxapi::testing::JournalEntry> out;
    for (auto& e : StoreControl::journal()) {
        if (e.channel == channel) out.push_back(e);
    }
    return out;
}

std::vector<qvn::cardmanagement::testing::AuditEntry> UpgradeFixture::auditsWithCode(std::uint32_t code) const {
    std::vector<qvn::cardmanagement::testing::AuditEntry> out;
    for (auto& a : FirmwareUpdateControl::auditEntries()) {
        if (a.code == code) out.push_back(a);
    }
    return out;
}

bool childSubreaperAvailable() {
    return prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

}  // namespace upgrade_test
