#pragma once

// Both sides of the display hand-over in processes of their own, on a private queue file
// system, with the test card (fakedrm/FakeDrm.h) as their DRM device.

#include "FakeDrm.h"
#include "Handover.h"
#include "Sandbox.h"

#include <qvn/ipc/mq/Client.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace handovertest {

namespace handover = qvn::display::handover;
using qvn::display::DrmOps;
using qvn::display::HandoverWait;
using namespace std::chrono_literals;

inline void appendLine(const std::filesystem::path& log, const std::string& line) {
    FILE* f = std::fopen(log.c_str(), "a");
    if (f != nullptr) {
        std::fputs((line + "\n").c_str(), f);
        std::fclose(f);
    }
}

// Set in a serving child by its stop signal.
inline std::atomic<bool> stopSignalled{false};

inline std::string failure(int result, int error) {
    return result == 0 ? std::string() : std::string(" failed: ") + strerrorname_np(error);
}

// The calls on the test card, each appended to log ("auth <magic>", "drop", "setMaster", with
// " failed: <errno name>" when refused), errno left as the card set it.
inline DrmOps cardOps(const std::filesystem::path& log) {
    DrmOps ops;
    ops.getMagic = [log](int fd, std::uint32_t* magic) {
        unsigned value = 0;
        const int result = fake_drm_get_magic(fd, &value);
        *magic = value;
        return result;
    };
    ops.authMagic = [log](int fd, std::uint32_t magic) {
        const int result = fake_drm_auth_magic(fd, magic);
        const int e = errno;
        appendLine(log, "auth " + std::to_string(magic) + failure(result, e));
        errno = e;
        return result;
    };
    ops.dropMaster = [log](int fd) {
        const int result = fake_drm_drop_master(fd);
        const int e = errno;
        appendLine(log, "drop" + failure(result, e));
        errno = e;
        return result;
    };
    ops.setMaster = [log](int fd) {
        const int result = fake_drm_set_master(fd);
        const int e = errno;
        appendLine(log, "setMaster" + failure(result, e));
        errno = e;
        return result;
    };
    ops.isMaster = [](int fd) { return fake_drm_is_master(fd) != 0; };
    return ops;
}

// Switches a forked child to another user (its groups dropped); false when not permitted here.
inline bool becomeUser(uid_t uid, gid_t gid) {
    return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
}

class HandoverHarness : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = qvn::testing::enterPrivateNamespaces();
        if (!why.empty()) {
            GTEST_SKIP() << "needs private mount and IPC namespaces: " << why;
        }
        // Other users (the squatters, a display program of its own user) reach the card and queues.
        std::filesystem::permissions(tmp_.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                                      std::filesystem::perms::others_exec);
        qvn::testing::mountMqueue(mqueueDir());
        mqueueMount_ = std::make_unique<qvn::testing::MountGuard>(mqueueDir());
        settings_.queueFile = (mqueueDir() / "qvn_pq_ipc_server_HmiManagerServer").string();
        settings_.queueUser = "nobody";
        settings_.queueGroup = "nogroup";
        settings_.stopPause = 50ms;
        settings_.retryFirst = 20ms;
        settings_.retryLongest = 200ms;
        settings_.staleQueueLook = 100ms;
    }

    void TearDown() override {
        for (const pid_t pid : children_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (cardFd_ >= 0) {
            ::close(cardFd_);
        }
    }

    std::filesystem::path mqueueDir() const { return tmp_.path() / "mqueue"; }
    std::string card() const { return (tmp_.path() / "card0").string(); }
    std::filesystem::path serverLog() const { return tmp_.path() / "server.log"; }
    std::filesystem::path clientLog() const { return tmp_.path() / "client.log"; }
    std::filesystem::path serverErr() const { return tmp_.path() / "server.err"; }
    int cardHasMaster() const { return fake_drm_card_has_master(card().c_str()); }

    // This process's description of the card (the test as the display program), opened on
    // first use: after a serving child opened its own, it is not master.
    int cardFd() {
        if (cardFd_ < 0) {
            cardFd_ = fake_drm_open(card().c_str());
        }
        return cardFd_;
    }

    // A child running body() with its stderr in errFile; tracked so that it ends with the test.
    pid_t forkChild(const std::function<int()>& body, const std::filesystem::path& errFile) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, STDERR_FILENO);
            int status = 255;
            try {
                status = body();
            } catch (const std::exception& e) {
                // The reason reaches the test's failure message through errFile.
                std::fprintf(stderr, "ended by an exception: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "ended by an exception\n");
            }
            ::_exit(status);
        }
        if (pid > 0) {
            children_.push_back(pid);
        }
        return pid;
    }

    // A serving program like brisel: opens the card (master when first), takes the display over
    // first when asked to, serves until the hand-over or a stop signal (which releases its wait),
    // ends with 0; 255 when serving threw. Its DRM calls go to drmLog.
    pid_t forkSplash(const std::filesystem::path& errFile, std::function<void(handover::Settings&)> adjust,
                     bool takeOverFirst, const std::filesystem::path& drmLog) {
        return forkChild(
            [this, adjust, takeOverFirst, drmLog] {
                static HandoverWait* wait = new HandoverWait();
                struct sigaction action {};
                action.sa_handler = [](int) {
                    stopSignalled.store(true);
                    wait->release();
                };
                sigemptyset(&action.sa_mask);
                ::sigaction(SIGTERM, &action, nullptr);
                handover::Settings settings = settings_;
                if (adjust) {
                    adjust(settings);
                }
                const int fd = fake_drm_open(card().c_str());
                const DrmOps drm = cardOps(drmLog);
                if (takeOverFirst) {
                    handover::MasterKeeper keeper;
                    handover::takeOver(fd, drm, [] {}, settings, &keeper);
                    keeper.stop();  // as waitForNextApplication does
                }
                handover::serve(fd, drm, *wait, settings);
                return 0;
            },
            errFile);
    }

    pid_t forkServer(const std::filesystem::path& errFile, std::function<void(handover::Settings&)> adjust = {}) {
        return forkSplash(errFile, std::move(adjust), false, serverLog());
    }

    bool waitUntilServing() const {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            qvn::ipc::mq::Client probe("HandoverTestProbe", 2000ms);
            // Not fooled by a queue of another user.
            const struct passwd* owner = ::getpwnam(settings_.queueUser.c_str());
            const uid_t uid = owner != nullptr ? owner->pw_uid : 0;
            probe.trustServerOwner([uid](uid_t u, gid_t) { return u == 0 || u == uid; });
            if (probe.connect(settings_.serverName)) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    pid_t startServer() {
        const pid_t pid = forkServer(serverErr());
        EXPECT_TRUE(pid > 0 && waitUntilServing()) << "the server did not come up";
        return pid;
    }

    // Exit status of a child (128 + signal when killed), waiting at most a generous deadline
    // (-1 when it did not end).
    int exitStatus(pid_t pid) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                children_.erase(std::remove(children_.begin(), children_.end(), pid), children_.end());
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

    bool running(pid_t pid) const { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

    // Queue files in the queue folder whose name starts with prefix.
    std::vector<std::string> queuesStartingWith(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(mqueueDir())) {
            const std::string name = entry.path().filename().string();
            if (name.compare(0, prefix.size(), prefix) == 0) {
                found.push_back(name);
            }
        }
        return found;
    }

    std::vector<std::string> replyQueuesOf(pid_t pid) const {
        return queuesStartingWith("qvn_pq_ipc_client_HmiManagerClient_" + std::to_string(pid) + "_");
    }

    qvn::testing::TempDir tmp_;
    std::unique_ptr<qvn::testing::MountGuard> mqueueMount_;
    handover::Settings settings_;
    std::vector<pid_t> children_;
    int cardFd_ = -1;
};

}  // namespace handovertest
