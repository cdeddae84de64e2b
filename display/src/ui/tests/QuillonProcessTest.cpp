// The program end to end on the in-memory display: it starts on a scenario store, shows the
// screen of the state, follows a state change and ends on SIGTERM. It runs in private mount and
// IPC namespaces, so the hand-over queue it looks for is not the host's.

#include <fcntl.h>
#include <linux/input.h>
#include <png.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <ClockShift.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The freedoms of the data store (platform/vrxapi/README.md) the program runs under: all of them,
// since the program must not rely on any.
constexpr const char* kStoreFreedoms = "all";

constexpr int kNoNamespaces = 77;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

bool readPng(const fs::path& path, Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    return true;
}

// The screen's own area: below the top bar, above the station bar.
constexpr int kContentTop = 60;
constexpr int kContentBottom = 545;

std::size_t contentPixelsUnlike(const Image& image, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::size_t n = 0;
    for (int y = kContentTop; y < kContentBottom && y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
            // RGB565 keeps 5 and 6 bits: allow for the rounding.
            if (std::abs(p[0] - r) > 8 || std::abs(p[1] - g) > 4 || std::abs(p[2] - b) > 8) ++n;
        }
    }
    return n;
}

// Pixels of the red alert title (#CA3C3D) in the title line: the maintenance screen has one.
std::size_t redTitlePixels(const Image& image) {
    std::size_t n = 0;
    for (int y = 72; y < 126 && y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
            if (std::abs(p[0] - 0xCA) <= 8 && std::abs(p[1] - 0x3C) <= 4 && std::abs(p[2] - 0x3D) <= 8) ++n;
        }
    }
    return n;
}

std::size_t contentDifference(const Image& a, const Image& b) {
    std::size_t n = 0;
    for (int y = kContentTop; y < kContentBottom && y < a.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * a.width * 3;
        for (int x = 0; x < a.width * 3; ++x) n += a.rgb[row + x] != b.rgb[row + x] ? 1 : 0;
    }
    return n;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const char* kScenario = R"json({
  "devices": [
    {"name": "Root", "id": 1, "attributes": {"6": "Station 42"}},
    {"name": "Stations", "id": 10, "parent": 1},
    {"name": "Stations.1", "id": 11, "parent": "Stations", "type": 1,
     "channels": [{"name": "PrivateStatus.Errors", "kind": 4, "value": 0},
                  {"name": "PrivateStatus.Warnings", "kind": 4, "value": 0},
                  {"name": "Status.OperatingStatus", "kind": 4, "value": 1}]},
    {"name": "EVSupplyEquipments", "id": 20, "parent": 1},
    {"name": "EVSE1", "id": 21, "parent": "EVSupplyEquipments", "type": 1,
     "channels": [{"name": "ChargingService.Action.Stop", "kind": 1},
                  {"name": "ChargingService.Action.SkipTimeout", "kind": 1},
                  {"name": "ChargingService.Status.CableConnected", "kind": 1, "value": true},
                  {"name": "ChargingService.Transaction.Status.State", "kind": 4, "value": 12},
                  {"name": "ChargingService.Transaction.Setting.Language", "kind": 9, "value": "en-GB"}]},
    {"name": "cluster", "id": 30, "parent": 1,
     "channels": [{"name": "Setting.AuthorizationMode", "kind": 4, "value": 2}]},
    {"name": "TIME_SERVICE", "id": 40, "parent": 1,
     "channels": [{"name": "TimeService.Status.HasChanged", "kind": 1, "value": false}]}
  ],
  "records": {
    "DISPLAY_CONFIGURATION": {"defaultLanguage": "en-GB"},
    "TIME_SERVICE": {"timeZone": "UTC0"}
  },
  "steps": [
    {"afterMs": 6000,
     "set": [{"device": "EVSE1", "channel": "ChargingService.Transaction.Status.State", "value": 13}]}
  ]
})json";

// The first folder below /tmp on the way to `path` ("/tmp/a/b/quillon" gives "a"), empty when
// the path does not lie under /tmp.
std::string topBelowTmp(const fs::path& path) {
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(path, ec);
    auto it = real.begin();
    if (ec || it == real.end() || *it != "/" || ++it == real.end() || *it != "tmp" || ++it == real.end()) return {};
    return it->string();
}

// One key press and release on the side-key feed, as the driver reports them.
bool pressKey(int feed, std::uint16_t code) {
    for (const std::int32_t value : {1, 0}) {
        input_event events[2]{};
        events[0].type = EV_KEY;
        events[0].code = code;
        events[0].value = value;
        events[1].type = EV_SYN;
        events[1].code = SYN_REPORT;
        if (::write(feed, events, sizeof events) != static_cast<ssize_t>(sizeof events)) return false;
    }
    return true;
}

constexpr std::uint16_t kKeyRightDown = 615;  // the bottom-right pill: Stop on the charging screen

// A write of the Stop channel in the store's journal.
constexpr const char* kStopWrite = R"("channel":"ChargingService.Action.Stop")";

class QuillonProcess : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ui-quillon-test-XXXXXX";
        const char* dir = ::mkdtemp(pattern);
        ASSERT_NE(dir, nullptr);
        root = dir;
        snapshots = root / "snapshots";
        fs::create_directories(snapshots);
        std::ofstream(root / "scenario.json") << kScenario;
    }
    void TearDown() override {
        killProgram();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Kills the program if it still runs, and reaps it.
    void killProgram() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }

    // With `prepareTmp`, the program sees a /tmp of its own, which prepareTmp fills (the test's
    // folder stays reachable through a descriptor). With `clock`, it runs on that wall clock.
    void startProgram(void (*prepareTmp)() = nullptr, const qvn::testing::ClockShift* clock = nullptr) {
        pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (clock != nullptr) clock->apply();
            if (::unshare(CLONE_NEWNS | CLONE_NEWIPC) != 0) ::_exit(kNoNamespaces);
            if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(kNoNamespaces);
            const int log = ::open((root / "stderr.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (log >= 0) ::dup2(log, STDERR_FILENO);
            fs::path dir = root;
            if (prepareTmp != nullptr) {
                const int fd = ::open(root.c_str(), O_PATH | O_DIRECTORY);
                const int oldTmp = ::open("/tmp", O_PATH | O_DIRECTORY);
                if (fd < 0 || oldTmp < 0 || ::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0) ::_exit(kNoNamespaces);
                dir = "/proc/self/fd/" + std::to_string(fd);
                // A build tree under /tmp stays where the program and its libraries are looked for.
                const std::string top = topBelowTmp(QUILLON_PATH);
                if (!top.empty()) {
                    const std::string from = "/proc/self/fd/" + std::to_string(oldTmp) + "/" + top;
                    const std::string to = "/tmp/" + top;
                    if (::mkdir(to.c_str(), 0755) != 0 || ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
                        std::fprintf(stderr, "test: cannot keep %s visible in the private /tmp: %s\n", to.c_str(),
                                     std::strerror(errno));
                        ::_exit(126);
                    }
                }
                prepareTmp();
            }
            // The data store takes every freedom the program must not rely on (unless the test says).
            ::setenv("QVN_STORE_FREEDOMS", kStoreFreedoms, 1);
            for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
            ::setenv("QVN_STORE_SCENARIO", (dir / "scenario.json").c_str(), 1);
            ::setenv("LV_HEADLESS_SNAPSHOT_DIR", (dir / "snapshots").c_str(), 1);
            ::setenv("LV_HEADLESS_RESOLUTION", "1024x600", 1);
            ::execl(QUILLON_PATH, "quillon", static_cast<char*>(nullptr));
            std::fprintf(stderr, "test: cannot start %s: %s\n", QUILLON_PATH, std::strerror(errno));
            ::_exit(127);
        }
    }

    // The newest snapshot once `accept` takes it, waiting at most `timeout`.
    bool waitForSnapshot(const std::function<bool(const Image&)>& accept, Image& image,
                         std::chrono::seconds timeout = 40s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (ended()) return false;
            Image candidate;
            if (readPng(snapshots / "latest.png", candidate) && accept(candidate)) {
                image = std::move(candidate);
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        outcome = "no matching snapshot within " + std::to_string(timeout.count()) + " s";
        return false;
    }

    // Waits until the program's standard error satisfies `accept` (at most `timeout`), or the
    // program ends.
    bool waitForLog(const std::function<bool(const std::string&)>& accept, std::chrono::seconds timeout = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (accept(readText(root / "stderr.log"))) return true;
            if (ended()) return false;
            std::this_thread::sleep_for(50ms);
        }
        outcome = "not logged within " + std::to_string(timeout.count()) + " s";
        return false;
    }

    // Waits until the last screen made since the log held `before` characters is `screen` (the
    // name of its create function).
    bool waitForLastScreen(const std::string& screen, std::size_t before, std::chrono::seconds timeout) {
        const std::string expected = screen + " called";
        const std::string made = "ScreenCreate called";
        return waitForLog(
            [&](const std::string& log) {
                const std::size_t last = log.rfind(made);
                if (last == std::string::npos || last + made.size() < expected.size()) return false;
                const std::size_t start = last + made.size() - expected.size();
                return start >= before && log.compare(start, expected.size(), expected) == 0;
            },
            timeout);
    }

    // The next run logs at trace level, reads its side keys from the FIFO root/keys and has the
    // data store journal its writes in root/journal.
    void traceWithKeyFeedAndJournal() {
        std::ofstream(root / "logging.json") << R"({"loggers": [{"name": "quillon", "level": "trace"}]})";
        ASSERT_EQ(::mkfifo((root / "keys").c_str(), 0600), 0);
        environment = {{"QVN_LOG_CONFIG", (root / "logging.json").string()},
                       {"QVN_HMI_KEY_FEED", (root / "keys").string()},
                       {"QVN_STORE_JOURNAL", (root / "journal").string()}};
    }

    // Presses Stop on the key feed once the program has attached it (the driver reads the feed
    // from then on), and waits until the journal holds a write of the Stop channel.
    void pressStop() {
        int feed = -1;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while ((feed = ::open((root / "keys").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_GE(feed, 0) << "the display did not attach the key feed";
        const bool pressed = pressKey(feed, kKeyRightDown);
        ::close(feed);
        ASSERT_TRUE(pressed);
        ASSERT_TRUE(waitForLog([&](const std::string&) {
            return readText(root / "journal").find(kStopWrite) != std::string::npos;
        })) << failure() << "\njournal:\n" << readText(root / "journal");
    }

    // Whether the program has ended (reaped, with `outcome` and `namespacesMissing` set).
    bool ended() {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) != pid) return false;
        pid = -1;
        if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespaces) namespacesMissing = true;
        outcome = WIFEXITED(status) ? "quillon ended with status " + std::to_string(WEXITSTATUS(status))
                                    : "quillon ended by signal " + std::to_string(WTERMSIG(status));
        return true;
    }

    // Why the last wait failed, with what the program wrote.
    std::string failure() const {
        return outcome + "; quillon's standard error:\n" + readText(root / "stderr.log");
    }

    fs::path root;
    fs::path snapshots;
    std::vector<std::pair<std::string, std::string>> environment;  // set for the program
    pid_t pid = -1;
    bool namespacesMissing = false;
    std::string outcome;
};

}  // namespace

TEST_F(QuillonProcess, StartsFollowsTheStateAndEndsOnSigterm) {
    startProgram();
    // State unavailable: the maintenance screen, with its red title.
    Image first;
    const bool shown = waitForSnapshot(
        [](const Image& image) {
            return image.width == 1024 && image.height == 600 && redTitlePixels(image) > 50;
        },
        first);
    if (namespacesMissing) GTEST_SKIP() << "no private namespaces here";
    ASSERT_TRUE(shown) << failure();

    // State wait-cable-returned: the disconnect-vehicle screen replaces it.
    Image second;
    ASSERT_TRUE(waitForSnapshot(
        [&first](const Image& image) {
            return redTitlePixels(image) == 0 && contentDifference(first, image) > 100 &&
                   contentPixelsUnlike(image, 0xF3, 0xF5, 0xF5) > 50;
        },
        second))
        << failure();

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    pid = -1;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);

    const std::string log = readText(root / "stderr.log");
    EXPECT_NE(log.find("Set language to en_GB"), std::string::npos) << log;
    EXPECT_NE(log.find("Transaction state changed on Evse[1] from unavailable to wait cable returned"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Application will stop, joining the threads"), std::string::npos);
    // The UI threads caught nothing.
    EXPECT_EQ(log.find("Screen manager: "), std::string::npos) << log;
    EXPECT_EQ(log.find(" of screen "), std::string::npos) << log;
}

// A FIFO as the integration parameters file: the program says so and draws its first screen.
TEST_F(QuillonProcess, IntegrationParametersFifoDoesNotHoldTheStart) {
    startProgram([] { ::mkfifo("/tmp/integration_parameters.json", 0666); });
    Image first;
    const bool shown = waitForSnapshot(
        [](const Image& image) { return image.width == 1024 && redTitlePixels(image) > 50; }, first);
    if (namespacesMissing) GTEST_SKIP() << "no private namespaces here";
    ASSERT_TRUE(shown) << failure();
    EXPECT_NE(readText(root / "stderr.log")
                  .find("Product integration json file is broken: /tmp/integration_parameters.json is not a "
                        "regular file"),
              std::string::npos)
        << readText(root / "stderr.log");
}

// The top bar's right half, where the clock is.
std::size_t clockAreaDifference(const Image& a, const Image& b) {
    std::size_t n = 0;
    for (int y = 0; y < 56; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * a.width * 3;
        for (int x = a.width / 2 * 3; x < a.width * 3; ++x) n += a.rgb[row + x] != b.rgb[row + x] ? 1 : 0;
    }
    return n;
}

// Started a minute before the end of a 32-bit time_t (2038-01-19 03:14:08 UTC), and set to just
// before it once it shows 03:13: after the crossing the top bar shows 03:14, as drawn by a run a
// year earlier at 03:14, and the log lines carry the time.
TEST_F(QuillonProcess, ClockAndLogStampsPastTheEndOf32BitTime) {
    using qvn::testing::kEndOfTime32;
    // The state changes once the test opens the gate after the crossing, so that there is a log
    // line to look at.
    const std::string gate = (root / "crossed").string();
    std::string scenario = kScenario;
    scenario.replace(scenario.find("\"afterMs\": 6000"), 15, "\"waitFile\": \"" + gate + "\", \"timeoutMs\": 600000");
    std::ofstream(root / "scenario.json") << scenario;

    qvn::testing::ClockShift clock(kEndOfTime32 - 60);
    startProgram(nullptr, &clock);
    Image before;
    const bool shown = waitForSnapshot([](const Image& image) { return image.width == 1024; }, before);
    if (namespacesMissing) GTEST_SKIP() << "no private namespaces here";
    ASSERT_TRUE(shown) << readText(root / "stderr.log");
    ASSERT_LT(clock.now(), kEndOfTime32 - 10) << "the program started too late to show 03:13";

    // Meanwhile a run on the clock a year earlier, at 03:14:20, draws "03:14".
    const pid_t mainPid = pid;
    const fs::path mainRoot = root;
    const qvn::testing::ClockShift yearBefore(kEndOfTime32 - 365 * 86400 + 12);
    char pattern[] = "/tmp/ui-quillon-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
    snapshots = root / "snapshots";
    fs::create_directories(snapshots);
    std::ofstream(root / "scenario.json") << kScenario;
    startProgram(nullptr, &yearBefore);
    Image reference;
    const bool drawn = waitForSnapshot([](const Image& image) { return image.width == 1024; }, reference);
    const bool inTime = yearBefore.now() < kEndOfTime32 - 365 * 86400 + 50;
    const std::string referenceLog = readText(root / "stderr.log");
    killProgram();
    std::error_code ec;
    fs::remove_all(root, ec);
    pid = mainPid;
    root = mainRoot;
    snapshots = root / "snapshots";
    ASSERT_TRUE(drawn) << referenceLog;
    ASSERT_TRUE(inTime) << "the reference came too late to show 03:14";
    EXPECT_GT(clockAreaDifference(before, reference), 0u);  // 03:13 is not 03:14

    clock.setTo(kEndOfTime32 - 2);
    clock.waitUntil(kEndOfTime32 + 2);
    Image after;
    EXPECT_TRUE(waitForSnapshot(
        [&](const Image& image) { return image.width == 1024 && clockAreaDifference(image, reference) == 0; }, after,
        40s))
        << "the top bar does not show 03:14 after the crossing";
    EXPECT_LT(clock.now(), kEndOfTime32 + 52);

    std::ofstream(gate).close();
    const std::string change = "Transaction state changed on Evse[1] from unavailable to wait cable returned";
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (readText(root / "stderr.log").find(change) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
    }
    const std::string log = readText(root / "stderr.log");
    ASSERT_NE(log.find(change), std::string::npos) << log;
    EXPECT_EQ(qvn::testing::checkLogStamps(log, kEndOfTime32 - 61, clock.now() + 1, kEndOfTime32 + 2), "") << log;
}

namespace {

constexpr int kRestarts = 5;

// EVSE1 (device 21) as it comes back after a restart: the same device id, new channel ids.
std::string evseComingBack(int restart) {
    const int id = 3000 + 10 * restart;
    return R"({"name": "EVSE1", "id": 21, "parent": "EVSupplyEquipments", "type": 1, "channels": [)"
           R"({"name": "ChargingService.Action.Stop", "kind": 1, "id": )" + std::to_string(id) + "},"
           R"({"name": "ChargingService.Action.SkipTimeout", "kind": 1, "id": )" + std::to_string(id + 1) + "},"
           R"({"name": "ChargingService.Status.CableConnected", "kind": 1, "value": true, "id": )" +
           std::to_string(id + 2) + "},"
           R"({"name": "ChargingService.Transaction.Status.State", "kind": 4, "value": 12, "id": )" +
           std::to_string(id + 3) + "},"
           R"({"name": "ChargingService.Transaction.Setting.Language", "kind": 9, "value": "en-GB", "id": )" +
           std::to_string(id + 4) + "}]}";
}

int stopChannelAfter(int restart) { return 3000 + 10 * restart; }

// kScenario whose EVSE1 restarts kRestarts times once `gate` exists: each time it is removed, at
// once added again and set to a state (available, then suspended EV the last time).
std::string restartingScenario(const fs::path& gate) {
    std::string steps;
    for (int restart = 1; restart <= kRestarts; ++restart) {
        const char* state = restart == kRestarts ? "7" : "3";
        steps += std::string(restart == 1 ? "" : ",\n") +
                 (restart == 1 ? R"({"waitFile": ")" + gate.string() + R"(", )" : std::string(R"({"afterMs": 300, )")) +
                 R"("removeDevices": [21]},)" + "\n" +
                 R"({"afterMs": 0, "addDevices": [)" + evseComingBack(restart) + "]},\n" +
                 R"({"afterMs": 0, "set": [{"device": 21, "channel": "ChargingService.Transaction.Status.State", "value": )" +
                 state + "}]}";
    }
    std::string scenario = kScenario;
    const std::size_t from = scenario.find("\"steps\": [");
    const std::size_t to = scenario.rfind(']');
    return scenario.substr(0, from) + "\"steps\": [\n" + steps + "\n" + scenario.substr(to);
}

}  // namespace

// A charging point that restarts while the display runs: EVSE1 leaves the data store and comes
// back at once with new channels, then changes state, several times over. The model follows the
// device that came back: it ends on the store's state, and Stop reaches the new channel.
TEST_F(QuillonProcess, EvseThatLeavesAndComesBackAtOnceIsFollowed) {
    const fs::path gate = root / "restart";
    std::ofstream(root / "scenario.json") << restartingScenario(gate);
    ASSERT_NO_FATAL_FAILURE(traceWithKeyFeedAndJournal());
    startProgram();

    const bool started = waitForLog(
        [](const std::string& log) { return log.find("maintenanceScreenCreate called") != std::string::npos; });
    if (namespacesMissing) GTEST_SKIP() << "no private namespaces here";
    ASSERT_TRUE(started) << failure();
    std::ofstream(gate) << "";

    // The last restart leaves it suspended (EV): the first state that shows the charging screen.
    ASSERT_TRUE(waitForLog([](const std::string& log) {
        const std::size_t changed = log.find("Transaction state changed on Evse[1] from ");
        const std::size_t suspended = log.find(" to suspended EV", changed);
        return suspended != std::string::npos && log.find("chargingScreenCreate called", suspended) != std::string::npos;
    })) << failure();

    ASSERT_NO_FATAL_FAILURE(pressStop());
    const std::string journal = readText(root / "journal");
    const std::size_t line = journal.rfind('\n', journal.find(kStopWrite)) + 1;
    EXPECT_EQ(journal.substr(line, journal.find('\n', line) - line),
              R"({"client":"Display","device":"EVSE1","deviceId":21,"channel":"ChargingService.Action.Stop","channelId":)" +
                  std::to_string(stopChannelAfter(kRestarts)) + R"(,"kind":1,"value":"true"})")
        << journal;

    const std::string log = readText(root / "stderr.log");
    const std::size_t lastChange = log.rfind("Transaction state changed on Evse[1] from ");
    EXPECT_EQ(log.substr(log.find(" to ", lastChange), log.find('\n', lastChange) - log.find(" to ", lastChange)),
              " to suspended EV")
        << log;
    EXPECT_EQ(log.find("action failed"), std::string::npos) << log;
}

namespace {

// kScenario with EVSE1 in `evseState` and, once `gate` exists, `steps` (a JSON list body).
std::string gatedScenario(const fs::path& gate, int evseState, const std::string& steps) {
    std::string scenario = kScenario;
    const std::string state = R"("ChargingService.Transaction.Status.State", "kind": 4, "value": 12)";
    scenario.replace(scenario.find(state), state.size(),
                     R"("ChargingService.Transaction.Status.State", "kind": 4, "value": )" + std::to_string(evseState));
    const std::size_t from = scenario.find("\"steps\": [");
    const std::size_t to = scenario.rfind(']');
    return scenario.substr(0, from) + "\"steps\": [\n{\"waitFile\": \"" + gate.string() + "\"},\n" + steps + "\n" +
           scenario.substr(to);
}

std::string setEvseState(int state, int afterMs = 0) {
    return R"({"afterMs": )" + std::to_string(afterMs) +
           R"(, "set": [{"device": "EVSE1", "channel": "ChargingService.Transaction.Status.State", "value": )" +
           std::to_string(state) + "}]}";
}

// EVSE1 back without channels; its channels defined `gapMs` apart, the state last.
std::string evseBackChannelsLater(int firstAfterMs, int gapMs, int state, int removeAfterMs = 0) {
    std::string steps = R"({"afterMs": )" + std::to_string(removeAfterMs) + R"(, "removeDevices": ["EVSE1"]},
{"afterMs": 0, "addDevices": [{"name": "EVSE1", "id": 21, "parent": "EVSupplyEquipments", "type": 1}]})";
    const char* channels[] = {
        R"("ChargingService.Action.Stop", "value": false)",
        R"("ChargingService.Action.SkipTimeout", "value": false)",
        R"("ChargingService.Status.CableConnected", "value": true)",
        R"("ChargingService.Transaction.Setting.Language", "value": "en-GB")",
    };
    bool first = true;
    for (const char* channel : channels) {
        steps += ",\n{\"afterMs\": " + std::to_string(first ? firstAfterMs : gapMs) +
                 R"(, "set": [{"device": "EVSE1", "channel": )" + channel + "}]}";
        first = false;
    }
    return steps + ",\n" + R"({"afterMs": )" + std::to_string(gapMs) +
           R"(, "set": [{"device": "EVSE1", "channel": "ChargingService.Transaction.Status.State", "value": )" +
           std::to_string(state) + "}]}";
}

// The cluster back at once with its channel in mode `mode`.
std::string clusterBack(int mode, int removeAfterMs) {
    return R"({"afterMs": )" + std::to_string(removeAfterMs) + R"(, "removeDevices": ["cluster"]},
{"afterMs": 0, "addDevices": [{"name": "cluster", "id": 30, "parent": 1,
  "channels": [{"name": "Setting.AuthorizationMode", "kind": 4, "value": )" + std::to_string(mode) + "}]}]}";
}

// The station device back at once with its channels, in operating status `status`.
std::string stationBack(int status, int removeAfterMs) {
    return R"({"afterMs": )" + std::to_string(removeAfterMs) + R"(, "removeDevices": ["Stations.1"]},
{"afterMs": 0, "addDevices": [{"name": "Stations.1", "id": 11, "parent": "Stations", "type": 1,
  "channels": [{"name": "PrivateStatus.Errors", "kind": 4, "value": 0},
               {"name": "PrivateStatus.Warnings", "kind": 4, "value": 0},
               {"name": "Status.OperatingStatus", "kind": 4, "value": )" + std::to_string(status) + "}]}]}";
}

// A device that restarts several times, at other moments against the display's passes each
// time (`restart(last, delay before it)`); only the last restart brings the change.
std::string restarts(const std::function<std::string(bool, int)>& restart) {
    const int delays[] = {0, 40, 300, 1100, 0};
    std::string steps;
    for (std::size_t i = 0; i < std::size(delays); ++i) {
        steps += (i == 0 ? "" : ",\n") + restart(i + 1 == std::size(delays), delays[i]);
    }
    return steps;
}

}  // namespace

// A station part that restarts, as a new user's station does: the same change made in place on
// a device that stays, or by removing the device and adding it again with the changed value (after
// a few restarts that bring nothing new, at other moments each). The display ends on the same
// screen either way.
TEST_F(QuillonProcess, PartsThatComeBackEndOnTheScreenOfAChangeInPlace) {
    const fs::path gate = root / "go";
    const struct {
        const char* name;
        int evseState;
        std::string steps;
        const char* screen;  // the screen it ends on
    } cases[] = {
        {"EVSE state in place", 12, setEvseState(3), "availableScreenCreate"},
        {"EVSE back, channels 300 ms later", 12,
         restarts([](bool last, int delay) { return evseBackChannelsLater(300, 0, last ? 3 : 12, delay); }),
         "availableScreenCreate"},
        {"EVSE back, channels 40 ms apart", 12,
         restarts([](bool last, int delay) { return evseBackChannelsLater(40, 40, last ? 3 : 12, delay); }),
         "availableScreenCreate"},
        {"cluster mode in place", 12,
         R"({"afterMs": 0, "set": [{"device": "cluster", "channel": "Setting.AuthorizationMode", "value": 1}]},
)" + setEvseState(3, 50),
         "chargingConnectVehicleScreenCreate"},
        {"cluster back", 12,
         restarts([](bool last, int delay) { return clusterBack(last ? 1 : 2, delay); }) + ",\n" + setEvseState(3, 50),
         "chargingConnectVehicleScreenCreate"},
        {"station status in place", 3,
         R"({"afterMs": 0, "set": [{"device": "Stations.1", "channel": "Status.OperatingStatus", "value": 2}]})",
         "maintenanceScreenCreate"},
        {"station device back", 3, restarts([](bool last, int delay) { return stationBack(last ? 2 : 1, delay); }),
         "maintenanceScreenCreate"},
    };
    std::ofstream(root / "logging.json") << R"({"loggers": [{"name": "quillon", "level": "trace"}]})";
    environment = {{"QVN_LOG_CONFIG", (root / "logging.json").string()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove(gate, ec);
        fs::remove(root / "stderr.log", ec);  // not to be read before the new run truncates it
        fs::remove_all(snapshots, ec);
        fs::create_directories(snapshots);
        std::ofstream(root / "scenario.json") << gatedScenario(gate, c.evseState, c.steps);
        startProgram();
        const char* first = c.evseState == 12 ? "maintenanceScreenCreate called" : "availableScreenCreate called";
        const bool started = waitForLog([&](const std::string& log) { return log.find(first) != std::string::npos; });
        if (namespacesMissing) GTEST_SKIP() << "no private namespaces here";
        ASSERT_TRUE(started) << failure();
        const std::size_t before = readText(root / "stderr.log").size();
        std::ofstream(gate) << "";

        // The last screen made since the gate opened is the expected one.
        EXPECT_TRUE(waitForLastScreen(c.screen, before, 60s)) << failure();
        killProgram();
    }
}

namespace {

// ---- charging points that restart --------------------------------------------------------------

// The state channel of an EVSE in `state`, or holding a text, or no such channel at all.
std::string stateChannel(int state) {
    return R"({"name": "ChargingService.Transaction.Status.State", "kind": 4, "value": )" + std::to_string(state) +
           "}";
}
const char* const kTextStateChannel = R"({"name": "ChargingService.Transaction.Status.State", "value": "on"})";

// EVSE<number> under `id` in the container `parent`, its state channel as given (none when empty).
std::string evseDevice(int number, int id, const std::string& parent, const std::string& state) {
    return R"({"name": "EVSE)" + std::to_string(number) + R"(", "id": )" + std::to_string(id) + R"(, "parent": )" +
           parent + R"(, "type": 1, "channels": [)"
           R"({"name": "ChargingService.Action.Stop", "kind": 1},)"
           R"({"name": "ChargingService.Action.SkipTimeout", "kind": 1},)"
           R"({"name": "ChargingService.Status.CableConnected", "kind": 1, "value": true},)"
           R"({"name": "ChargingService.Transaction.Setting.Language", "kind": 9, "value": "en-GB"})" +
           (state.empty() ? "" : "," + state) + "]}";
}

int evseId(int number) { return 100 + number; }

// A station with `evses` EVSEs ("EVSE1" on, device ids 101 on), EVSE1's state channel as given,
// the others available; once `gate` exists, `steps` (a JSON list body).
std::string stationScenario(int evses, const std::string& evse1State, const fs::path& gate, const std::string& steps) {
    std::string devices = R"({"name": "Root", "id": 1, "attributes": {"6": "Station 42"}},
    {"name": "Stations", "id": 10, "parent": 1},
    {"name": "Stations.1", "id": 11, "parent": "Stations", "type": 1,
     "channels": [{"name": "PrivateStatus.Errors", "kind": 4, "value": 0},
                  {"name": "PrivateStatus.Warnings", "kind": 4, "value": 0},
                  {"name": "Status.OperatingStatus", "kind": 4, "value": 1}]},
    {"name": "EVSupplyEquipments", "id": 20, "parent": 1},
    {"name": "cluster", "id": 30, "parent": 1,
     "channels": [{"name": "Setting.AuthorizationMode", "kind": 4, "value": 2}]},
    {"name": "TIME_SERVICE", "id": 40, "parent": 1,
     "channels": [{"name": "TimeService.Status.HasChanged", "kind": 1, "value": false}]})";
    for (int number = 1; number <= evses; ++number) {
        devices += ",\n    " + evseDevice(number, evseId(number), "\"EVSupplyEquipments\"",
                                          number == 1 ? evse1State : stateChannel(3));
    }
    return "{\n  \"devices\": [\n    " + devices + R"(
  ],
  "records": {
    "DISPLAY_CONFIGURATION": {"defaultLanguage": "en-GB"},
    "TIME_SERVICE": {"timeZone": "UTC0"}
  },
  "steps": [
{"waitFile": ")" + gate.string() + "\"},\n" + steps + "\n  ]\n}";
}

// EVSE<number> removed and at once added again, available, under `id` (its own by default).
std::string evseRestart(int number, int afterMs, int id = 0) {
    return R"({"afterMs": )" + std::to_string(afterMs) + R"(, "removeDevices": ["EVSE)" + std::to_string(number) +
           R"("]},
{"afterMs": 0, "addDevices": [)" + evseDevice(number, id != 0 ? id : evseId(number), "\"EVSupplyEquipments\"",
                                              stateChannel(3)) +
           "]}";
}

std::string evse1Charging(int afterMs = 0) {
    return R"({"afterMs": )" + std::to_string(afterMs) +
           R"(, "set": [{"device": "EVSE1", "channel": "ChargingService.Transaction.Status.State", "value": 7}]})";
}

// "EVSupplyEquipments" removed with its EVSEs and added again under `id`, its EVSEs under the
// ids from `firstEvseId` on, all available.
std::string evseContainerBack(int evses, int id, int firstEvseId) {
    std::string added = R"({"name": "EVSupplyEquipments", "id": )" + std::to_string(id) + R"(, "parent": 1})";
    for (int number = 1; number <= evses; ++number) {
        added += ",\n  " + evseDevice(number, firstEvseId + number - 1, std::to_string(id), stateChannel(3));
    }
    return R"({"afterMs": 0, "removeDevices": ["EVSupplyEquipments"]},
{"afterMs": 300, "addDevices": [)" + added + "]}";
}

// "Stations.1" removed and at once added again, its operating status as given (JSON value).
std::string stationBackWithStatus(const std::string& status) {
    return R"({"afterMs": 0, "removeDevices": ["Stations.1"]},
{"afterMs": 0, "addDevices": [{"name": "Stations.1", "id": 11, "parent": "Stations", "type": 1,
  "channels": [{"name": "PrivateStatus.Errors", "kind": 4, "value": 0},
               {"name": "PrivateStatus.Warnings", "kind": 4, "value": 0},
               {"name": "Status.OperatingStatus", "value": )" + status + "}]}]}";
}

// EVSE1 to EVSE16 restart one after the other, 100 ms apart, most of them three times; EVSE1
// ends in the middle of the store's order.
std::string sixteenRestarting() {
    std::string steps;
    for (int r = 0; r < 40; ++r) steps += (r == 0 ? "" : ",\n") + evseRestart(1 + (r * 5) % 16, 100);
    return steps;
}

struct RestartRun {
    const char* name;
    std::string evse1State;  // EVSE1's state channel at start
    std::string steps;
};

// One row of the table: a run whose devices restart, and a reference run that reaches the same
// final values otherwise. Both show `firstScreen` at start and end on the charging screen.
struct RestartCase {
    const char* name;
    int evses;
    const char* firstScreen;
    RestartRun reference;
    RestartRun restart;
};

const RestartCase kRestartCases[] = {
    {"TwoEvsesFirstRestarts", 2, "availableScreenCreate",
     {"in place", stateChannel(3), evse1Charging()},
     {"EVSE1 restarts", stateChannel(3),
      evseRestart(1, 0) + ",\n" + evseRestart(1, 300) + ",\n" + evseRestart(1, 300) + ",\n" + evse1Charging()}},
    {"SixteenEvsesRestartingInTurn", 16, "availableScreenCreate",
     {"in place", stateChannel(3), evse1Charging(4000)},
     {"one after the other restarting", stateChannel(3), sixteenRestarting() + ",\n" + evse1Charging()}},
    {"EvseContainerBackUnderAnotherId", 2, "availableScreenCreate",
     {"back under its own id", stateChannel(3), evseContainerBack(2, 20, 101) + ",\n" + evse1Charging(300)},
     {"back under another id, its EVSEs too", stateChannel(3),
      evseContainerBack(2, 50, 121) + ",\n" + evse1Charging(300)}},
    {"EvseStateOfTheWrongKind", 2, "maintenanceScreenCreate",
     {"EVSE1 without a state channel", "", evseRestart(1, 300) + ",\n" + evse1Charging()},
     {"EVSE1's state a text", kTextStateChannel, evseRestart(1, 300) + ",\n" + evse1Charging()}},
    {"StationStatusOfTheWrongKindThenEvseBackUnderAnotherId", 2, "availableScreenCreate",
     {"the station back with a number", stateChannel(3),
      stationBackWithStatus("1") + ",\n" + evseRestart(1, 300, 131) + ",\n" + evse1Charging()},
     {"the station back with a text", stateChannel(3),
      stationBackWithStatus(R"("operative")") + ",\n" + evseRestart(1, 300, 131) + ",\n" + evse1Charging()}},
};

void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

class QuillonRestart : public QuillonProcess, public ::testing::WithParamInterface<RestartCase> {};

}  // namespace

// A station whose charging points restart (or whose channels hold values of the wrong kind),
// next to a run that reaches the same final values without that. The display keeps EVSE 1 the
// same charging point in both: it shows the same screens, and Stop reaches EVSE1's channel.
TEST_P(QuillonRestart, EndsOnTheScreenAndChannelOfItsReference) {
    const RestartCase& c = GetParam();
    const fs::path gate = root / "go";
    for (const RestartRun* run : {&c.reference, &c.restart}) {
        SCOPED_TRACE(run->name);
        std::error_code ec;
        for (const char* file : {"go", "stderr.log", "journal", "keys"}) fs::remove(root / file, ec);
        fs::remove_all(snapshots, ec);
        fs::create_directories(snapshots);
        ASSERT_NO_FATAL_FAILURE(traceWithKeyFeedAndJournal());
        std::ofstream(root / "scenario.json") << stationScenario(c.evses, run->evse1State, gate, run->steps);
        startProgram();

        const std::string first = std::string(c.firstScreen) + " called";
        const bool started = waitForLog([&](const std::string& log) { return log.find(first) != std::string::npos; });
        if (namespacesMissing) GTEST_SKIP() << "no private namespaces here";
        ASSERT_TRUE(started) << failure();
        const std::size_t before = readText(root / "stderr.log").size();
        std::ofstream(gate) << "";

        // The last screen made since the gate opened is the charging screen.
        ASSERT_TRUE(waitForLastScreen("chargingScreenCreate", before, 90s)) << failure();

        ASSERT_NO_FATAL_FAILURE(pressStop());
        std::istringstream journal(readText(root / "journal"));
        std::vector<std::string> stops;
        for (std::string line; std::getline(journal, line);) {
            if (line.find(kStopWrite) != std::string::npos) stops.push_back(line);
        }
        ASSERT_EQ(stops.size(), 1u) << readText(root / "journal");
        EXPECT_NE(stops.front().find(R"("device":"EVSE1",)"), std::string::npos) << stops.front();

        const std::string log = readText(root / "stderr.log");
        EXPECT_EQ(log.find("action failed"), std::string::npos) << log;
        EXPECT_EQ(log.find("Start-up failed"), std::string::npos) << log;
        const std::string wrongKind =
            "Exception occurred while reading new EVSE values: CValue::as_uint32 on a value of kind 9 (string)";
        std::size_t wrongKindLines = 0;
        for (std::size_t at = log.find(wrongKind); at != std::string::npos; at = log.find(wrongKind, at + 1)) {
            ++wrongKindLines;
        }
        EXPECT_EQ(wrongKindLines, run->evse1State == kTextStateChannel ? 1u : 0u) << log;

        killProgram();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, QuillonRestart, ::testing::ValuesIn(kRestartCases),
                         [](const ::testing::TestParamInfo<RestartCase>& info) { return info.param.name; });
