#pragma once

// Both sides of the display hand-over in processes of their own, on a private queue file
// system, with the test card (fakedrm/FakeDrm.h) as their DRM device. The programs forked here
// bring the display up as brisel and quillon do (HmiManager and its DRM display driver, on the
// test card through its libdrm entry points, fakedrm/FakeDrmModeset.c) and draw their picture
// once; nothing draws afterwards, so what the panel shows later is the hand-over's doing.

#include "FakeDrm.h"
#include "Handover.h"
#include "HmiManager.h"
#include "Sandbox.h"
#include "TestCard.h"

#include <qvn/display/drivers/DrmDisplay.h>

#include <qvn/ipc/mq/Client.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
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
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace handovertest {

namespace handover = qvn::display::handover;
using qvn::display::DrmCard;
using qvn::display::DrmOps;
using qvn::display::HandoverWait;
using namespace std::chrono_literals;

// Set in a serving child by its stop signal.
inline std::atomic<bool> stopSignalled{false};

// The pictures of the two programs.
inline constexpr std::uint32_t kSplashColour = 0x2E8B57;
inline constexpr std::uint32_t kDisplayColour = 0xCA3C3D;

inline long rgb565(std::uint32_t hex) {
    return static_cast<long>(((hex >> 8) & 0xF800u) | ((hex >> 5) & 0x07E0u) | ((hex >> 3) & 0x001Fu));
}

// Switches a forked child to another user (its groups dropped); false when not permitted here.
inline bool becomeUser(uid_t uid, gid_t gid) {
    return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
}

// A pipe between the test and its children; both ends are closed with it.
class Pipe {
public:
    Pipe() {
        if (::pipe(ends_) != 0) {
            throw std::runtime_error("pipe");
        }
    }
    ~Pipe() {
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int readEnd() const { return ends_[0]; }
    int writeEnd() const { return ends_[1]; }

private:
    int ends_[2] = {-1, -1};
};

// Parks the caller at one step (its first time there) until the test writes to resume, or a
// stop signal arrives; tells the test through parked.
struct Parking {
    Pipe parked;
    Pipe resume;

    std::function<void(handover::Step)> hook(handover::Step where) const {
        auto once = std::make_shared<bool>(false);
        const std::function<void()> park = here();
        return [where, once, park](handover::Step at) {
            if (at != where || *once) {
                return;
            }
            *once = true;
            park();
        };
    }

    // Parks the caller where it is called.
    std::function<void()> here() const {
        const int toTest = parked.writeEnd();
        const int fromTest = resume.readEnd();
        return [toTest, fromTest] {
            // Under ThreadSanitizer a thread's first blocking call sets up the runtime's signal
            // state for that thread, and a signal arriving meanwhile is lost: that call comes
            // before the test, told that the caller is parked, may send a stop signal.
            pollfd first{fromTest, POLLIN, 0};
            (void)::poll(&first, 1, 0);
            ssize_t rc = ::write(toTest, "p", 1);
            (void)rc;
            while (!stopSignalled.load()) {
                pollfd wake{fromTest, POLLIN, 0};
                if (::poll(&wake, 1, 20) > 0) {
                    char c;
                    rc = ::read(fromTest, &c, 1);
                    return;
                }
            }
        };
    }

    bool waitUntilParked() const {
        pollfd ready{parked.readEnd(), POLLIN, 0};
        char c;
        return ::poll(&ready, 1, 30000) > 0 && ::read(parked.readEnd(), &c, 1) == 1;
    }

    void release() const {
        ssize_t rc = ::write(resume.writeEnd(), "r", 1);
        (void)rc;
    }
};

// Asks a running display program (HandoverHarness::forkDisplayProgram) whether its card file is
// DRM master; it answers once its first try at the hand-over is over.
class MasterQuery {
public:
    // 1: master, 0: not, -1: no answer (the program ended or hangs).
    int operator()() const {
        if (::write(ask_.writeEnd(), "?", 1) != 1) {
            return -1;
        }
        pollfd ready{answer_.readEnd(), POLLIN, 0};
        char c = 0;
        if (::poll(&ready, 1, 30000) <= 0 || ::read(answer_.readEnd(), &c, 1) != 1) {
            return -1;
        }
        return c == '1' ? 1 : 0;
    }

    // In the display program: answers every question, for ever.
    [[noreturn]] void answer(const std::function<bool()>& isMaster) const {
        while (true) {
            char c = 0;
            if (::read(ask_.readEnd(), &c, 1) == 1) {
                const char reply = isMaster() ? '1' : '0';
                ssize_t rc = ::write(answer_.writeEnd(), &reply, 1);
                (void)rc;
            }
        }
    }

private:
    Pipe ask_;
    Pipe answer_;
};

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
        // The card exists before any program opens it, also one of another user; it has the
        // strictest rule unless a test gives it another.
        ASSERT_EQ(fake_drm_set_kernel(card().c_str(), FAKE_DRM_KERNEL_BEFORE_5_8), 0);
    }

    void TearDown() override {
        for (const pid_t pid : children_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        card_.reset();
    }

    std::filesystem::path mqueueDir() const { return tmp_.path() / "mqueue"; }
    std::string card() const { return (tmp_.path() / "card0").string(); }
    std::filesystem::path serverLog() const { return tmp_.path() / "server.log"; }
    std::filesystem::path clientLog() const { return tmp_.path() / "client.log"; }
    std::filesystem::path serverErr() const { return tmp_.path() / "server.err"; }
    std::filesystem::path clientErr() const { return tmp_.path() / "client.err"; }
    int cardHasMaster() const { return fake_drm_card_has_master(card().c_str()); }

    fake_drm_panel panel() const {
        fake_drm_panel state{};
        EXPECT_EQ(fake_drm_panel_state(card().c_str(), &state), 0);
        return state;
    }

    std::string describePanel() const {
        const fake_drm_panel state = panel();
        return std::string("panel ") + (state.lit ? "lit" : "dark") + " (frame buffer " + std::to_string(state.fb) +
               " of process " + std::to_string(state.owner) + ", centre pixel " + std::to_string(centrePixel()) +
               "), master: process " + std::to_string(state.master);
    }

    long centrePixel() const {
        return fake_drm_panel_pixel(card().c_str(), FAKE_DRM_PANEL_WIDTH / 2, FAKE_DRM_PANEL_HEIGHT / 2);
    }

    // Whether the program pid holds master and the panel shows its picture, from its own frame
    // buffer.
    bool litByMaster(pid_t pid, std::uint32_t colour) const {
        const fake_drm_panel state = panel();
        return state.master == pid && state.lit && state.owner == pid && centrePixel() == rgb565(colour);
    }

    // Waits (bounded) until litByMaster holds: nobody draws any more, so a panel left dark or
    // showing another picture stays so.
    bool eventuallyLitByMaster(pid_t pid, std::uint32_t colour) const {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!litByMaster(pid, colour)) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    // This process's file of the card (the test as the display program), opened on first use:
    // after a serving child opened its own, it is not master. Its changes go to clientLog.
    CardFile& cardFile() {
        if (!card_) {
            card_ = std::make_unique<CardFile>(card(), clientLog());
        }
        return *card_;
    }
    int cardFd() { return cardFile().fd(); }
    DrmCard displayCard() { return cardFile().card(); }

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

    // How a program of the hand-over runs.
    struct Program {
        std::function<void(handover::Settings&)> adjust;
        // Runs as the hand-over's user (settings_.queueUser and queueGroup), without capabilities;
        // otherwise as this test (root, with them).
        bool asQueueUser = false;
        // Called once the program opened its card, before it takes part in the hand-over.
        std::function<void()> opened;
        // Its display finds no card (the card's folder does not exist).
        bool noCard = false;
        // A display program that ends (status 0) as soon as it is master and its picture shown.
        bool endOnceMaster = false;
    };

    // In a forked child: LVGL and the display on the test card as the programs bring them up, the
    // program's picture drawn once. Kept for the child's life, as brisel keeps its own.
    qvn::display::HmiManager* startDisplay(const Program& program, const handover::Settings& settings,
                                           const std::filesystem::path& drmLog, std::uint32_t colour) const {
        qvn::display::drivers::setDumbBufferMap(fake_drm_map);
        qvn::display::drivers::setCardOpen(fake_drm_open);
        qvn::display::HmiManager::Options options;
        options.drmFile = program.noCard ? (tmp_.path() / "no-such-folder" / "card0").string() : card();
        options.keyFeed.clear();
        options.drm = cardOps(drmLog);
        options.handover = settings;
        auto* hmi = new qvn::display::HmiManager(FAKE_DRM_PANEL_WIDTH, FAKE_DRM_PANEL_HEIGHT, {},
                                                 std::make_shared<std::mutex>(), 0, 0, std::move(options));
        lv_display_t* display = hmi->getDisplay();
        if (display != nullptr) {
            lv_obj_t* screen = lv_display_get_screen_active(display);
            lv_obj_set_style_bg_color(screen, lv_color_hex(colour), LV_PART_MAIN);
            lv_obj_set_style_bg_opa(screen, LV_OPA_COVER, LV_PART_MAIN);
            lv_refr_now(display);
        }
        return hmi;
    }

    // In a forked child: whether its own file of the card holds master (and, when asked, the panel
    // shows its own frame buffer).
    bool selfIsMaster(bool shown = false) const {
        fake_drm_panel state{};
        return fake_drm_panel_state(card().c_str(), &state) == 0 && state.master == ::getpid() &&
               (!shown || (state.lit && state.owner == ::getpid()));
    }

    // In a forked child: becomes the program's user; false when that is not permitted here.
    bool enter(const Program& program) const {
        if (!program.asQueueUser) {
            return true;
        }
        const struct passwd* user = ::getpwnam(settings_.queueUser.c_str());
        const struct group* group = ::getgrnam(settings_.queueGroup.c_str());
        return user != nullptr && group != nullptr && becomeUser(user->pw_uid, group->gr_gid);
    }

    // A serving program like brisel: opens the card (master when first), takes the display over
    // first when asked to, serves until the hand-over or a stop signal (which releases its wait),
    // ends with 0; 255 when serving threw, 4 when it could not become its user. Its DRM calls go
    // to drmLog.
    pid_t forkSplash(const std::filesystem::path& errFile, std::function<void(handover::Settings&)> adjust,
                     bool takeOverFirst, const std::filesystem::path& drmLog) {
        return forkSplash(errFile, Program{std::move(adjust), false, {}}, takeOverFirst, drmLog);
    }

    pid_t forkSplash(const std::filesystem::path& errFile, const Program& program, bool takeOverFirst,
                     const std::filesystem::path& drmLog) {
        return forkChild(
            [this, program, takeOverFirst, drmLog] {
                if (!enter(program)) {
                    return 4;
                }
                const auto& adjust = program.adjust;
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
                qvn::display::HmiManager* hmi = startDisplay(program, settings, drmLog, kSplashColour);
                if (program.opened) {
                    program.opened();
                }
                if (takeOverFirst) {
                    hmi->takeOverFromPreviousApplication();
                }
                hmi->waitForNextApplication(*wait);
                return 0;
            },
            errFile);
    }

    // A display program like quillon: opens the card, takes the display over, keeps trying for
    // master and runs on, answering query (when given). Exit status 4 when it could not become its
    // user. Its DRM calls go to clientLog.
    pid_t forkDisplayProgram(const Program& program, const MasterQuery* query = nullptr,
                             const std::filesystem::path& errFile = {}) {
        return forkChild(
            [this, program, query] {
                if (!enter(program)) {
                    return 4;
                }
                handover::Settings settings = settings_;
                if (program.adjust) {
                    program.adjust(settings);
                }
                qvn::display::HmiManager* hmi = startDisplay(program, settings, clientLog(), kDisplayColour);
                if (program.opened) {
                    program.opened();
                }
                hmi->takeOverFromPreviousApplication();
                if (program.endOnceMaster) {
                    while (!selfIsMaster(true)) {
                        std::this_thread::sleep_for(5ms);
                    }
                    // A normal end: the tries for master (still watching a holder that was slow to
                    // answer) stop, the display and its card go.
                    delete hmi;
                    return 0;
                }
                if (query != nullptr) {
                    query->answer([this] { return selfIsMaster(); });
                }
                while (true) {
                    ::pause();
                }
                return 0;
            },
            errFile.empty() ? clientErr() : errFile);
    }

    pid_t forkServer(const std::filesystem::path& errFile, std::function<void(handover::Settings&)> adjust = {}) {
        return forkSplash(errFile, std::move(adjust), false, serverLog());
    }

    pid_t forkServer(const std::filesystem::path& errFile, const Program& program) {
        return forkSplash(errFile, program, false, serverLog());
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
    std::unique_ptr<CardFile> card_;
};

}  // namespace handovertest
