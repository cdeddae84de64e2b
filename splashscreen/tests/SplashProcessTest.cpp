// brisel run as a process in private mount and IPC namespaces: its configuration is bind into
// /usr/share/qvn/splashscreen, its queue shows under /dev/mqueue, and the hand-over's DRM calls
// go to a preloaded stand-in on the test card that records them.

#include "FakeDrm.h"
#include "Handover.h"
#include "Preload.h"
#include "TestCard.h"
#include "Sandbox.h"

#include <qvn/ipc/mq/Client.h>

#include <fcntl.h>
#include <mqueue.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace handover = qvn::display::handover;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const std::filesystem::path kConfig = "/usr/share/qvn/splashscreen/config.json";
const std::filesystem::path kQueueFile = "/dev/mqueue/qvn_pq_ipc_server_HmiManagerServer";
constexpr unsigned kDisplayId = 4242;

// The namespaces and writable layers, set up once per test process.
struct Sandbox {
    std::string unavailable;
    std::unique_ptr<qvn::testing::TempDir> scratch;

    Sandbox() {
        unavailable = qvn::testing::enterPrivateNamespaces();
        if (!unavailable.empty()) {
            return;
        }
        try {
            scratch = std::make_unique<qvn::testing::TempDir>();
            qvn::testing::overlay("/dev", scratch->path() / "dev");
            qvn::testing::checkedMount("tmpfs", "/dev/shm", "tmpfs", 0, "mode=1777");
            qvn::testing::mountMqueue("/dev/mqueue");
            qvn::testing::overlay("/usr/share", scratch->path() / "share");
            std::filesystem::create_directories(kConfig.parent_path());
            // A "display" user and group that exist only here.
            const auto passwd = scratch->path() / "passwd";
            const auto group = scratch->path() / "group";
            qvn::testing::writeFile(passwd, qvn::testing::readFile("/etc/passwd") + "display:x:4242:4242::/:/usr/sbin/nologin\n");
            qvn::testing::writeFile(group, qvn::testing::readFile("/etc/group") + "display:x:4242:\n");
            qvn::testing::bindFile(passwd, "/etc/passwd");
            qvn::testing::bindFile(group, "/etc/group");
        } catch (const std::exception& e) {
            unavailable = e.what();
        }
    }
};

Sandbox& sandbox() {
    static Sandbox instance;
    return instance;
}

class splashProcess : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sandbox().unavailable.empty()) {
            GTEST_SKIP() << "needs private mount and IPC namespaces: " << sandbox().unavailable;
        }
        std::filesystem::remove(kConfig);
    }

    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::filesystem::remove(kConfig);
    }

    void start() {
        pid_ = ::fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            const int out = ::open(outFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(errFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            for (const auto& [name, value] : qvn::testing::preloadEntries(FAKE_DRM_LIBRARY)) {
                ::setenv(name.c_str(), value.c_str(), 1);
            }
            ::setenv("FAKE_DRM_LOG", drmLog().c_str(), 1);
            ::setenv("FAKE_DRM_CARD", card().c_str(), 1);
            ::unsetenv("LV_HEADLESS_SNAPSHOT_DIR");
            ::setenv("ASAN_OPTIONS", qvn::testing::preloadAsanOptions().c_str(), 1);
            for (const auto& [name, value] : environment_) ::setenv(name.c_str(), value.c_str(), 1);
            ::execl(BRISEL_BINARY, BRISEL_BINARY, static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }

    // Exit status of brisel (-1 when it did not end within a generous deadline).
    int exitStatus() {
        const auto deadline = Clock::now() + 30s;
        while (Clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                endedAt_ = Clock::now();
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

    bool waitUntilServing() {
        const auto deadline = Clock::now() + 30s;
        while (Clock::now() < deadline) {
            qvn::ipc::mq::Client probe("SplashProcessProbe", 2000ms);
            if (probe.connect("HmiManagerServer")) {
                return true;
            }
            if (::waitpid(pid_, nullptr, WNOHANG) != 0) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    std::filesystem::path outFile() const { return tmp_.path() / "stdout"; }
    std::filesystem::path errFile() const { return tmp_.path() / "stderr"; }
    std::filesystem::path drmLog() const { return tmp_.path() / "drm.log"; }
    std::string card() const { return (tmp_.path() / "card0").string(); }
    std::string drmCalls() const { return qvn::testing::readFile(drmLog()); }

    qvn::testing::TempDir tmp_;
    // Set in brisel's environment besides the fixture's own.
    std::vector<std::pair<std::string, std::string>> environment_;
    pid_t pid_ = -1;
    Clock::time_point endedAt_;
};

const std::string kDisplayOnly = R"({"display": {"width": 1024, "height": 600, "targetFps": 30}})";

TEST_F(splashProcess, MissingConfigurationEndsWith255Silently) {
    start();
    EXPECT_EQ(exitStatus(), 255);
    EXPECT_EQ(qvn::testing::readFile(outFile()), "");
    EXPECT_EQ(qvn::testing::readFile(errFile()), "");
}

TEST_F(splashProcess, RejectedConfigurationEndsWith255) {
    const std::string rejected[] = {
        R"({"display": {"width": 1024, "height": 600, "targetFps": 30}, "spinner": {"size": 40}, "label": {"color": "0xffffff"}})",
        R"({"display": {"width": 1024, "height": 600, "targetFps": 0}})",
        R"({"display": {"width": 1024, "height": 600, "targetFps": 30, "backgroundColor": "#000000"}})",
        R"({"display": )",
    };
    for (const std::string& config : rejected) {
        SCOPED_TRACE(config);
        qvn::testing::writeFile(kConfig, config);
        start();
        EXPECT_EQ(exitStatus(), 255);
        EXPECT_EQ(qvn::testing::readFile(outFile()), "");
    }
}

// What lies at the configuration path is never waited on nor read beyond the cap; brisel says
// what is wrong and ends as for a rejected configuration.
TEST_F(splashProcess, HostileConfigurationEndsWith255AndItsCause) {
    const std::string prefix = "Splash configuration " + kConfig.string() + " ";
    const std::pair<void (*)(), std::string> cases[] = {
        {[] { ASSERT_EQ(::mkfifo(kConfig.c_str(), 0644), 0); }, "is not a regular file"},
        {[] { std::filesystem::create_directory(kConfig); }, "is not a regular file"},
        {[] { std::filesystem::create_symlink("/dev/zero", kConfig); }, "is not a regular file"},
        {[] {
             qvn::testing::writeFile(kConfig, kDisplayOnly);
             std::filesystem::resize_file(kConfig, 1048577);
         },
         "is larger than 1048576 bytes"},
    };
    for (const auto& [place, cause] : cases) {
        SCOPED_TRACE(cause);
        std::filesystem::remove(kConfig);
        place();
        start();
        EXPECT_EQ(exitStatus(), 255);
        EXPECT_EQ(qvn::testing::readFile(errFile()), prefix + cause + "\n");
        EXPECT_EQ(qvn::testing::readFile(outFile()), "");
    }
}

TEST_F(splashProcess, StopSignalEndsWithTheLineAndStatus0) {
    qvn::testing::writeFile(kConfig, kDisplayOnly);
    start();
    ASSERT_TRUE(waitUntilServing());
    ::kill(pid_, SIGTERM);
    EXPECT_EQ(exitStatus(), 0);
    EXPECT_EQ(qvn::testing::readFile(outFile()), "Received signal, stopping...\n");
    EXPECT_EQ(drmCalls().find("drop"), std::string::npos);
}

TEST_F(splashProcess, ServedQueueBelongsToDisplay) {
    qvn::testing::writeFile(kConfig, kDisplayOnly);
    start();
    ASSERT_TRUE(waitUntilServing());
    // The server sets the permissions just after it created the queue.
    const struct stat queue = qvn::testing::waitForMode(kQueueFile, 0620);
    EXPECT_EQ(queue.st_mode & 07777, 0620u);
    EXPECT_EQ(queue.st_uid, kDisplayId);
    EXPECT_EQ(queue.st_gid, kDisplayId);
    ::kill(pid_, SIGINT);
    EXPECT_EQ(exitStatus(), 0);
}

TEST_F(splashProcess, TakeOverEndsTheSplashAboutOneSecondLater) {
    qvn::testing::writeFile(kConfig,
                            R"({"display": {"width": 1024, "height": 600, "targetFps": 60, "backgroundColor": "0x102030"},
                                "spinner": {"size": 80, "indicatorColor": "0xffffff"},
                                "label": {"text": "Starting", "offsetY": 120, "color": "0xffffff"}})");
    start();
    ASSERT_TRUE(waitUntilServing());

    // The display program, which opened the card while brisel had it.
    const int fd = fake_drm_open(card().c_str());
    ASSERT_EQ(fake_drm_is_master(fd), 0);
    std::uint32_t magic = 0;
    qvn::display::DrmOps drm = handovertest::cardOps(tmp_.path() / "client.log");
    const auto getMagic = drm.getMagic;
    drm.getMagic = [&](int descriptor, std::uint32_t* out) {
        const int result = getMagic(descriptor, out);
        magic = *out;
        return result;
    };
    const auto result = handover::takeOver(qvn::display::DrmCard::fixed(fd), drm, [] {});
    const auto handedOver = Clock::now();
    EXPECT_EQ(result, handover::ClientResult::TookOver);
    EXPECT_EQ(fake_drm_is_master(fd), 1);
    EXPECT_EQ(exitStatus(), 0);
    EXPECT_GE(endedAt_ - handedOver, 900ms);
    // Its last look before it ended found master taken (a card without a kernel given answers as
    // before 5.8: EINVAL).
    EXPECT_EQ(drmCalls(), "auth -1 " + std::to_string(magic) + "\ndrop -1\nsetMaster -1 failed: EINVAL\n");
    ::close(fd);
    EXPECT_EQ(qvn::testing::readFile(outFile()), "");
    EXPECT_FALSE(std::filesystem::exists(kQueueFile));
}

// The descriptors of process pid that are event counters.
std::vector<int> eventFdsOf(pid_t pid) {
    std::vector<int> found;
    const std::filesystem::path dir = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path(), ec).string() == "anon_inode:[eventfd]") {
            found.push_back(std::stoi(entry.path().filename().string()));
        }
    }
    return found;
}

TEST_F(splashProcess, ServerThatStopsServingOnItsOwnEndsWith255AndAReason) {
    qvn::testing::writeFile(kConfig, kDisplayOnly);
    start();
    ASSERT_TRUE(waitUntilServing());
    // The server's wake-up counter, poked from outside: its thread leaves run() although the
    // splash screen never asked it to stop, as after an error while waiting for requests.
    const std::vector<int> eventFds = eventFdsOf(pid_);
    ASSERT_EQ(eventFds.size(), 1u);
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidFd < 0 && errno == ENOSYS) {
        GTEST_SKIP() << "needs pidfd_open";
    }
    ASSERT_GE(pidFd, 0) << std::strerror(errno);
    const int wakeUp = static_cast<int>(::syscall(SYS_pidfd_getfd, pidFd, eventFds[0], 0));
    ASSERT_GE(wakeUp, 0) << std::strerror(errno);
    const std::uint64_t one = 1;
    EXPECT_EQ(::write(wakeUp, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    ::close(wakeUp);
    ::close(pidFd);

    EXPECT_EQ(exitStatus(), 255) << qvn::testing::readFile(errFile());
    EXPECT_NE(qvn::testing::readFile(errFile()).find("the hand-over server stopped serving"), std::string::npos);
    EXPECT_EQ(drmCalls().find("drop"), std::string::npos);
}

// Every thread brisel starts (the refresh timer's and, once it serves, the hand-over server's) may
// fail: each failure in turn ends it with status 255 and one line that names the cause, never
// through std::terminate.
TEST_F(splashProcess, EachThreadThatCannotStartEndsItWithOneLineAnd255) {
    qvn::testing::writeFile(kConfig, kDisplayOnly);
    const std::string report = (tmp_.path() / "threads.txt").string();
    environment_ = qvn::testing::preloadEntries({FAKE_DRM_LIBRARY, QVN_THREAD_FAIL_LIBRARY});
    environment_.emplace_back("QVN_THREAD_FAIL_REPORT", report);
    start();
    ASSERT_TRUE(waitUntilServing());
    ::kill(pid_, SIGTERM);
    ASSERT_EQ(exitStatus(), 0);
    // Counted once the run is over: its queue is served (locked) before the server's thread is
    // started, so a count taken then may miss that start. Only the program's own starts count:
    // each is a std::thread, whose start routine lies in the C++ runtime. A stock LVGL 9.1 also
    // starts its render thread by itself in lv_init, ignores a failed start and then waits for
    // that thread for ever, which no public call of it lets the program see.
    const std::string starts = qvn::testing::readFile(report);
    std::vector<std::size_t> programStarts;
    {
        std::istringstream in(starts);
        std::string number, what, object;
        for (std::size_t n = 1; in >> number >> what >> object; ++n) {
            if (object.find("libstdc++") != std::string::npos) programStarts.push_back(n);
        }
    }
    ASSERT_GE(programStarts.size(), 2u) << starts;
    const std::string line = "Splash screen failed: Resource temporarily unavailable\n";
    for (const std::size_t n : programStarts) {
        SCOPED_TRACE("thread start " + std::to_string(n) + " fails");
        std::filesystem::remove(report);
        environment_.emplace_back("QVN_THREAD_FAIL_AT", std::to_string(n));
        start();
        EXPECT_EQ(exitStatus(), 255);
        environment_.pop_back();
        EXPECT_NE(("\n" + qvn::testing::readFile(report)).find("\n" + std::to_string(n) + " failed "),
                  std::string::npos)
            << qvn::testing::readFile(report);
        EXPECT_EQ(qvn::testing::readFile(errFile()), line);
        EXPECT_EQ(qvn::testing::readFile(outFile()), "");
    }
}

// A stop signal ends brisel through exit: a log file its logger writes to is synced there, from
// the main thread, with its last record in it.
TEST_F(splashProcess, StopSyncsTheLogFileAtTheExit) {
    qvn::testing::writeFile(kConfig, kDisplayOnly);
    const std::string logFile = (tmp_.path() / "brisel.log").string();
    const std::string syncs = (tmp_.path() / "syncs.txt").string();
    const std::string logging = (tmp_.path() / "logging.json").string();
    qvn::testing::writeFile(logging, R"({"loggers": [{"name": "qvn-jkv-display-hmiManager", "level": "info", "sinks": [{"file": ")" +
                                         logFile + R"("}]}]})");
    environment_ = qvn::testing::preloadEntries({FAKE_DRM_LIBRARY, QVN_SYNC_REPORT_LIBRARY});
    environment_.insert(environment_.end(), {{"QVN_SYNC_REPORT", syncs}, {"QVN_LOG_CONFIG", logging}});
    // A queue left by a server that ended: brisel removes it and logs that it did.
    const mqd_t stale = ::mq_open(("/" + kQueueFile.filename().string()).c_str(), O_CREAT | O_RDONLY, 0600, nullptr);
    ASSERT_NE(stale, static_cast<mqd_t>(-1)) << std::strerror(errno);
    ::mq_close(stale);
    start();
    ASSERT_TRUE(waitUntilServing());
    ::kill(pid_, SIGTERM);
    ASSERT_EQ(exitStatus(), 0) << qvn::testing::readFile(errFile());
    const std::string log = qvn::testing::readFile(logFile);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(("\n" + qvn::testing::readFile(syncs)).find("\nmain " + logFile + " " + std::to_string(log.size()) + "\n"),
              std::string::npos)
        << qvn::testing::readFile(syncs) << "log size " << log.size() << "\n" << log;
}

}  // namespace
