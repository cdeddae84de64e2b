#pragma once

// Shared fixtures of the upgrade daemon's tests: a capture of the instances' log lines, a
// temporary folder with logger configurations and a fake install script, a data-store layout
// with the DeviceManager, the cluster and its stations, and a runner for `exec`.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <qvn/cardmanagement/testing/FirmwareUpdateControl.h>
#include <qwz/CValue.h>
#include <vrxapi/testing/StoreControl.h>

#include "UpgradeManager.h"

namespace upgrade_test {

using namespace std::chrono_literals;
using vrxapi::testing::StoreControl;
using qvn::cardmanagement::testing::FirmwareUpdateControl;
using qvn::zavi::UpgradeManager;

constexpr std::uint64_t kUnresolved = 18446744073709551615ull;

// Collects the messages of the two instance loggers.
class LogCapture {
public:
    static LogCapture& instance();

    void clear();
    std::vector<std::string> lines() const;
    // Number of lines that contain `text`.
    std::size_t count(const std::string& text) const;
    bool contains(const std::string& text) const { return count(text) > 0; }
    // Waits until at least `n` lines contain `text`.
    bool waitFor(const std::string& text, std::size_t n = 1, std::chrono::milliseconds timeout = 20s) const;
    // Index of the first line containing `text` at or after `from`, or -1.
    long find(const std::string& text, long from = 0) const;

    void add(std::string line);

    // Makes the logging thread that writes a line containing `text` wait inside the log call
    // until releaseGate(), as a data-store call that hangs would.
    void setGate(const std::string& text);
    void releaseGate();

private:
    LogCapture() = default;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::string gate_;
    bool gateOpen_ = true;
};

// A folder under $TMPDIR (or /tmp) removed with its content at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void writeFile(const std::string& path, const std::string& text, bool executable = false);
std::string readFile(const std::string& path);  // empty when missing
bool fileExists(const std::string& path);
std::vector<std::string> splitLines(const std::string& text);

// Whether this process can be a child subreaper (qemu's user-mode emulation refuses it), which
// the install-script runner needs to find descendants that left the script's session.
bool childSubreaperAvailable();

// Waits until `pred` holds; false on timeout.
bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 20s);

// The data store as the daemon finds it on a station controller.
struct StationSpec {
    std::string name;
    std::uint64_t id = 0;
    bool withAction = true;
    bool withFirmwareDevice = true;
    std::uint32_t state = 3;       // "Status.State", 0 = updated
    float progress = 0.0f;         // "Status.Progress"
    std::uint32_t lastResult = 0;  // "Status.LastResult"
    std::string version = "1.0.0";
    // Replace the values above with these (an empty one included), on channels that take any
    // kind.
    std::optional<qwz::CValue> stateValue{};
    std::optional<qwz::CValue> progressValue{};
    std::optional<qwz::CValue> lastResultValue{};
};

class StoreLayout {
public:
    static constexpr std::uint64_t kDeviceManager = 2;
    static constexpr std::uint64_t kCluster = 20;
    static constexpr std::uint64_t kStations = 21;

    // `id` other than 2 leaves the daemon's fixed status channel unresolved (a dead
    // DeviceManager) while the named connector still follows it.
    void addDeviceManager(std::uint32_t status, std::uint64_t id = kDeviceManager);
    void addCluster(bool required, bool ready, bool ongoing);
    void addStation(const StationSpec& spec);

    void setStatus(std::uint32_t status);
    void setRequired(bool required);
    void setReady(bool ready);
    void setStationState(std::uint64_t stationId, std::uint32_t state);

    std::uint64_t statusChannel = 0;
    std::uint64_t requiredChannel = 0;
    std::uint64_t readyChannel = 0;
    std::uint64_t ongoingChannel = 0;
    std::uint64_t prepareChannel = 0;

private:
    bool stationsAdded_ = false;
};

// Runs `exec` on a thread of its own with SIGINT and SIGTERM blocked, as the daemon does.
class Running {
public:
    explicit Running(UpgradeManager& manager);
    ~Running();  // stop and join
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    bool done() const { return done_; }
    bool waitDone(std::chrono::milliseconds timeout = 20s) const;

private:
    UpgradeManager& manager_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Fake install script in the temporary folder: appends a line to "runs" on every run, then
// waits while a file "hold" exists and
// exits with the status written in "exit_status" (0 when absent) or kills itself with the signal
// named in "kill_signal".
class FakeScript {
public:
    explicit FakeScript(const TempDir& dir);
    const std::string& path() const { return path_; }

    std::size_t runs() const;
    void setExitStatus(int status);
    void setKillSignal(const std::string& signal);
    void hold();
    void release();

private:
    const TempDir& dir_;
    std::string path_;
};

// Base fixture: fresh store and firmware-update state, log capture cleared, temp folder with
// logger configurations, fake script and short timings.
class UpgradeFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    UpgradeManager::Settings fastSettings() const;
    std::vector<vrxapi::testing::JournalEntry> writesTo(const std::string& channel) const;
    std::vector<qvn::cardmanagement::testing::AuditEntry> auditsWithCode(std::uint32_t code) const;

    TempDir dir;
    FakeScript script{dir};
    StoreLayout store;
    LogCapture& log = LogCapture::instance();
};

}  // namespace upgrade_test
