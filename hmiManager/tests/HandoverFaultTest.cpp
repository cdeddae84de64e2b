// The hand-over under faults: each side parked at each of its steps and stopped, killed or
// paused there; splash screens started while another one still serves or ends; queues of
// other users. Afterwards exactly one program is DRM master and the panel shows its picture,
// the other has ended with its status, and no queue of an ended program is left.

#include "HandoverHarness.h"
#include "LogCapture.h"

#include <mqueue.h>
#include <sys/file.h>

#include <atomic>
#include <ostream>

namespace {

using namespace handovertest;
using handover::Step;

class HandoverFaults : public HandoverHarness {
protected:
    void SetUp() override {
        HandoverHarness::SetUp();
        settings_.replyTimeout = 300ms;
        settings_.holderWait = 400ms;
    }

    pid_t forkDisplayProgram(std::function<void(handover::Settings&)> adjust) {
        return HandoverHarness::forkDisplayProgram(Program{std::move(adjust), false, {}});
    }

    // Waits (bounded) until done() holds.
    static bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    bool ended(pid_t pid, int& status) {
        int raw = 0;
        if (::waitpid(pid, &raw, WNOHANG) != pid) {
            return false;
        }
        children_.erase(std::remove(children_.begin(), children_.end(), pid), children_.end());
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return true;
    }

    bool serverQueueExists() const { return std::filesystem::exists(settings_.queueFile); }
};

enum class Fault { Term, Kill, StopResume, StopKill };

struct FaultCase {
    Step step;
    Fault fault;
};

bool serverStep(Step step) { return step >= Step::ServerServing; }

const char* stepName(Step step) {
    static const char* const names[] = {"client_connected", "client_hello_answered", "client_take_over_answered",
                                        "server_serving",   "server_hello",          "server_take_over",
                                        "server_authorised", "server_dropped",       "server_stopped"};
    return names[static_cast<int>(step)];
}

const char* faultName(Fault fault) {
    static const char* const names[] = {"sigterm", "sigkill", "sigstop_then_resume", "sigstop_then_kill"};
    return names[static_cast<int>(fault)];
}

void PrintTo(const FaultCase& c, std::ostream* os) { *os << stepName(c.step) << "_" << faultName(c.fault); }

class hmiHandoverFault : public HandoverFaults, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(hmiHandoverFault, OneMasterAfterwards) {
    const FaultCase& c = GetParam();
    Parking parking;
    const bool atServer = serverStep(c.step);
    const std::function<void(handover::Settings&)> parkHere = [&parking, &c](handover::Settings& s) {
        s.step = parking.hook(c.step);
    };
    const std::function<void(handover::Settings&)> asIs;
    const pid_t server = forkSplash(serverErr(), atServer ? parkHere : asIs, false, serverLog());
    ASSERT_TRUE(waitUntilServing());
    const pid_t client = forkDisplayProgram(atServer ? asIs : parkHere);
    ASSERT_TRUE(parking.waitUntilParked()) << "never reached the step";

    const pid_t parked = atServer ? server : client;
    const pid_t other = atServer ? client : server;
    switch (c.fault) {
        case Fault::Term:
            ::kill(parked, SIGTERM);
            break;
        case Fault::Kill:
            ::kill(parked, SIGKILL);
            break;
        case Fault::StopResume:
        case Fault::StopKill:
            ::kill(parked, SIGSTOP);
            // Past the other side's reply timeout and its wait for the holder.
            std::this_thread::sleep_for(2 * settings_.replyTimeout + settings_.holderWait + 300ms);
            if (c.fault == Fault::StopKill) {
                ::kill(parked, SIGKILL);
            } else {
                ::kill(parked, SIGCONT);
                parking.release();
            }
            break;
    }

    // A display program that is stopped or killed ends; a splash screen ends on a stop signal
    // with 0, and once it handed the display over.
    const bool parkedDies = c.fault == Fault::Kill || c.fault == Fault::StopKill || (c.fault == Fault::Term && !atServer);
    const pid_t endedPid = parkedDies ? parked : server;
    const pid_t survivor = parkedDies ? other : client;
    const int expectedStatus = parkedDies ? (c.fault == Fault::Term ? 128 + SIGTERM : 128 + SIGKILL) : 0;

    const std::uint32_t survivorColour = survivor == server ? kSplashColour : kDisplayColour;
    int status = -1;
    const bool settled = eventually([&] {
        if (status == -1 && !ended(endedPid, status)) {
            return false;
        }
        const bool queuesGone = endedPid == server ? !serverQueueExists() : replyQueuesOf(client).empty();
        return queuesGone && cardHasMaster() == 1 && (survivor != server || serverQueueExists()) &&
               litByMaster(survivor, survivorColour);
    });
    EXPECT_TRUE(settled) << describePanel();
    EXPECT_TRUE(litByMaster(survivor, survivorColour)) << describePanel();
    EXPECT_EQ(status, expectedStatus) << "splash screen: " << qvn::testing::readFile(serverErr())
                                      << "display program: " << qvn::testing::readFile(clientErr());
    EXPECT_TRUE(running(survivor));
    // The ended program holds nothing any more, and only the two opened the card.
    EXPECT_EQ(cardHasMaster(), 1);
    if (endedPid == server) {
        EXPECT_FALSE(serverQueueExists());
    } else {
        EXPECT_TRUE(replyQueuesOf(client).empty());
        EXPECT_TRUE(serverQueueExists());  // the splash screen serves on
    }
}

std::vector<FaultCase> allFaults() {
    std::vector<FaultCase> cases;
    for (int step = static_cast<int>(Step::ClientConnected); step <= static_cast<int>(Step::ServerStopped); ++step) {
        for (const Fault fault : {Fault::Term, Fault::Kill, Fault::StopResume, Fault::StopKill}) {
            cases.push_back({static_cast<Step>(step), fault});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Steps, hmiHandoverFault, ::testing::ValuesIn(allFaults()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return std::string(stepName(info.param.step)) + "_" + faultName(info.param.fault);
                         });

class hmiHandoverSplashes : public HandoverFaults {};

// A second splash screen takes the display over from the first, which ends; the second serves.
TEST_F(hmiHandoverSplashes, TwoInARowEndWithTheSecondServingAndMaster) {
    const pid_t first = forkSplash(serverErr(), nullptr, false, serverLog());
    ASSERT_TRUE(waitUntilServing());
    const pid_t second = forkSplash(tmp_.path() / "second.err", nullptr, true, clientLog());
    EXPECT_EQ(exitStatus(first), 0);
    EXPECT_TRUE(waitUntilServing());
    EXPECT_TRUE(running(second));
    EXPECT_EQ(cardHasMaster(), 1);
    EXPECT_TRUE(eventuallyLitByMaster(second, kSplashColour)) << describePanel();
    EXPECT_EQ(qvn::testing::readFile(clientLog()), "setMaster\n");
}

// The first splash screen is slow to end after it dropped master: the second, which took master
// meanwhile, waits for its queue instead of giving up (and dropping master by ending).
TEST_F(hmiHandoverSplashes, RestartedWhileTheOldOneIsEndingEndsWithOneServingAndMaster) {
    Parking parking;
    const pid_t first = forkSplash(
        serverErr(), [&parking](handover::Settings& s) { s.step = parking.hook(Step::ServerDropped); }, false,
        serverLog());
    ASSERT_TRUE(waitUntilServing());
    const pid_t second =
        forkSplash(tmp_.path() / "second.err", [](handover::Settings& s) { s.holderWait = 2000ms; }, true, clientLog());
    ASSERT_TRUE(parking.waitUntilParked());
    EXPECT_TRUE(eventually([this] { return qvn::testing::readFile(clientLog()).find("setMaster") != std::string::npos; }));
    parking.release();
    EXPECT_EQ(exitStatus(first), 0);
    EXPECT_TRUE(waitUntilServing());
    EXPECT_TRUE(running(second)) << qvn::testing::readFile(tmp_.path() / "second.err");
    EXPECT_EQ(cardHasMaster(), 1);
    EXPECT_TRUE(eventuallyLitByMaster(second, kSplashColour)) << describePanel();
}

// A splash screen started while the display program is taking over from the first one.
TEST_F(hmiHandoverSplashes, RestartedDuringAHandOverEndsWithOneMaster) {
    const pid_t first = forkSplash(serverErr(), nullptr, false, serverLog());
    ASSERT_TRUE(waitUntilServing());
    Parking parking;
    const pid_t display =
        forkDisplayProgram([&parking](handover::Settings& s) { s.step = parking.hook(Step::ClientHelloAnswered); });
    ASSERT_TRUE(parking.waitUntilParked());
    const pid_t second = forkSplash(tmp_.path() / "second.err", nullptr, true, tmp_.path() / "second.log");
    EXPECT_EQ(exitStatus(first), 0);
    EXPECT_TRUE(waitUntilServing());
    parking.release();
    // The display program ends up with the display, from whichever splash screen serves.
    EXPECT_EQ(exitStatus(second), 0);
    EXPECT_TRUE(running(display));
    EXPECT_EQ(cardHasMaster(), 1);
    EXPECT_TRUE(eventuallyLitByMaster(display, kDisplayColour)) << describePanel();
    EXPECT_FALSE(serverQueueExists());
}

class hmiHandoverSquatter : public HandoverFaults {
protected:
    void SetUp() override {
        HandoverFaults::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The hand-over's own user and group here; "nobody" is the other local user.
        settings_.queueUser = "daemon";
        settings_.queueGroup = "daemon";
    }

    // A child of user nobody that creates the queues named and holds them locked, as a server
    // would, until the test ends; false when switching users is not permitted here.
    bool squat(const std::vector<std::string>& queues) {
        int ready[2];
        if (::pipe(ready) != 0) {
            return false;
        }
        forkChild(
            [&queues, &ready] {
                if (!becomeUser(65534, 65534)) {
                    ssize_t rc = ::write(ready[1], "n", 1);
                    (void)rc;
                    return 1;
                }
                std::vector<mqd_t> held;
                for (const std::string& queue : queues) {
                    mq_attr attr{};
                    // Room for a request in the server's name; small otherwise (queue memory is limited per user).
                    attr.mq_maxmsg = queues.size() == 1 ? 4 : 1;
                    attr.mq_msgsize = queues.size() == 1 ? 8192 : 16;
                    const mqd_t fd = mq_open(queue.c_str(), O_CREAT | O_EXCL | O_RDONLY, 0622, &attr);
                    if (fd == static_cast<mqd_t>(-1) || ::fchmod(fd, 0622) != 0 || ::flock(fd, LOCK_EX) != 0) {
                        ssize_t rc = ::write(ready[1], "n", 1);
                        (void)rc;
                        return 1;
                    }
                    held.push_back(fd);
                }
                ssize_t rc = ::write(ready[1], "y", 1);
                (void)rc;
                while (true) {
                    ::pause();
                }
                return 0;
            },
            tmp_.path() / "squatter.err");
        char answer = 'n';
        const bool ok = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
        return ok;
    }

    long messagesIn(const std::string& queue) const {
        const mqd_t fd = mq_open(queue.c_str(), O_RDONLY | O_NONBLOCK);
        mq_attr attr{};
        const long count = fd != static_cast<mqd_t>(-1) && mq_getattr(fd, &attr) == 0 ? attr.mq_curmsgs : -1;
        if (fd != static_cast<mqd_t>(-1)) {
            mq_close(fd);
        }
        return count;
    }
};

const std::string kServerQueue = "/qvn_pq_ipc_server_HmiManagerServer";

// A queue of the hand-over's name made and locked by another user: the display program never
// talks to it (it would hand that user its DRM magic), the splash screen removes it and serves.
TEST_F(hmiHandoverSquatter, ServerQueueOfAnotherUserIsRefusedAndReplaced) {
    if (!squat({kServerQueue})) {
        GTEST_SKIP() << "needs to run a process as user nobody";
    }
    displaytest::LogCapture ipcLog(displaytest::LogCapture::Levels::AsConfigured, "qvn-jkv-ipctools");
    ASSERT_GE(cardFd(), 0);  // first: master
    handover::MasterKeeper keeper;
    EXPECT_EQ(handover::takeOver(displayCard(), cardOps(clientLog()), [] {}, settings_, &keeper),
              handover::ClientResult::NoServer);
    EXPECT_EQ(ipcLog.countContaining("Refusing the queue " + kServerQueue), 1u);
    EXPECT_EQ(messagesIn(kServerQueue), 0);
    card_.reset();

    const pid_t server = forkSplash(serverErr(), nullptr, false, serverLog());
    ASSERT_TRUE(waitUntilServing());
    EXPECT_NE(qvn::testing::readFile(serverErr()).find("not a trusted owner"), std::string::npos)
        << qvn::testing::readFile(serverErr());
    EXPECT_EQ(handover::takeOver(displayCard(), cardOps(clientLog()), [] {}, settings_, &keeper),
              handover::ClientResult::TookOver);
    EXPECT_EQ(exitStatus(server), 0);
    EXPECT_EQ(fake_drm_is_master(cardFd()), 1);
}

// Another user creates, ahead of time, every reply queue name the display program could have
// used under the former naming: it still takes the display over.
TEST_F(hmiHandoverSquatter, ReplyQueueNamesCannotBeTakenInAdvance) {
    const pid_t server = forkSplash(serverErr(), nullptr, false, serverLog());
    ASSERT_TRUE(waitUntilServing());
    int go[2];
    int done[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(done), 0);
    // The display program, of the hand-over's user, waiting for the squatter to be ready; it
    // tells how the hand-over went and runs on.
    const pid_t display = forkChild(
        [this, &go, &done] {
            char c;
            if (::read(go[0], &c, 1) != 1 || !becomeUser(1, 1)) {
                return 3;
            }
            const CardFile file(card(), clientLog());
            handover::MasterKeeper keeper;
            const auto result = handover::takeOver(file.card(), cardOps(clientLog()), [] {}, settings_, &keeper);
            const char outcome =
                result == handover::ClientResult::TookOver && file.isMaster() ? 'y' : 'n';
            ssize_t rc = ::write(done[1], &outcome, 1);
            (void)rc;
            while (true) {
                ::pause();
            }
            return 0;
        },
        tmp_.path() / "display.err");
    std::vector<std::string> names;
    for (int n = 0; n < 240; ++n) {
        names.push_back("/qvn_pq_ipc_client_HmiManagerClient_" + std::to_string(display) + "_" + std::to_string(n));
    }
    const bool squatting = squat(names);
    ssize_t rc = ::write(go[1], "g", 1);
    (void)rc;
    ::close(go[0]);
    ::close(go[1]);
    ::close(done[1]);  // a display program that ended without telling ends the read
    if (!squatting) {
        ::close(done[0]);
        GTEST_SKIP() << "needs to run a process as user nobody";
    }
    char outcome = 'n';
    EXPECT_EQ(::read(done[0], &outcome, 1), 1);
    EXPECT_EQ(outcome, 'y') << qvn::testing::readFile(tmp_.path() / "display.err");
    EXPECT_EQ(exitStatus(server), 0);
    EXPECT_TRUE(running(display));
    ::close(done[0]);
}

}  // namespace
