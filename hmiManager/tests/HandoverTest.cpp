#include "HandoverHarness.h"

#include "LogCapture.h"

#include <linux/capability.h>
#include <mqueue.h>
#include <sys/syscall.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <ostream>

namespace {

using namespace handovertest;

constexpr std::uint32_t kRejectedMagic = 0xBAD;

// What the client side's first try did, in order: the calls on the test's own thread. The keeper
// tries again on a thread of its own, as soon as the first try is over, and its calls are left
// out (a slow test would otherwise see a varying number of them).
class CallRecord {
public:
    void add(const std::string& call, const std::string& serverLogNow = {}) {
        if (std::this_thread::get_id() != firstTry_) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(call);
        if (call == "setMaster") {
            atSetMaster_ = serverLogNow;
        }
    }
    void magic(std::uint32_t value) {
        std::lock_guard<std::mutex> lock(mutex_);
        magic_ = value;
    }
    std::vector<std::string> calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // What the server had done to the display when the client asked for master.
    std::string serverLogAtSetMaster() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return atSetMaster_;
    }
    std::uint32_t magic() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return magic_;
    }

private:
    const std::thread::id firstTry_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::string atSetMaster_;
    std::uint32_t magic_ = 0;
};

class hmiHandover : public HandoverHarness {
protected:
    // The client side with its DRM calls and the side-key attachment recorded in order.
    DrmOps clientDrm(bool getMagicFails = false, std::uint32_t lie = 0) {
        DrmOps drm = cardOps(clientLog());
        const auto getMagic = drm.getMagic;
        drm.getMagic = [this, getMagic, getMagicFails, lie](int fd, std::uint32_t* out) {
            record_.add("getMagic");
            if (getMagicFails) {
                *out = 0;
                return -EBADF;
            }
            const int result = getMagic(fd, out);
            record_.magic(*out);
            if (lie != 0) {
                *out = lie;
            }
            return result;
        };
        const auto setMaster = drm.setMaster;
        drm.setMaster = [this, setMaster](int fd) {
            record_.add("setMaster", qvn::testing::readFile(serverLog()));
            return setMaster(fd);
        };
        return drm;
    }

    handover::ClientResult takeOver(bool getMagicFails = false, std::uint32_t lie = 0,
                                    const std::function<void()>& attach = {}) {
        return handover::takeOver(displayCard(), clientDrm(getMagicFails, lie),
                                  [this, attach] {
                                      record_.add("attach");
                                      if (attach) {
                                          attach();
                                      }
                                  },
                                  settings_, &keeper_);
    }

    // Waits (bounded) until the keeper stopped trying; whether this process is master then. A keeper
    // done trying is joined, so that no thread of this process is still ending when a test forks
    // its next child.
    bool becameMaster() {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (keeper_.trying() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        if (!keeper_.trying()) {
            keeper_.stop();
        }
        return fake_drm_is_master(cardFd()) == 1;
    }

    // One raw request from a client that is not the hand-over client.
    std::uint32_t rawRequest(std::uint32_t id) {
        qvn::ipc::mq::Client client("HandoverTestRaw");
        EXPECT_TRUE(client.connect(settings_.serverName));
        auto request = handover::makeMessage(id, 1);
        handover::HandoverMessage reply;
        EXPECT_TRUE(client.sendMessageWithReply(request, reply));
        return handover::messageId(reply);
    }

    std::vector<std::string> calls() const { return record_.calls(); }
    std::string serverLogAtSetMaster() const { return record_.serverLogAtSetMaster(); }
    std::uint32_t magic() const { return record_.magic(); }
    std::string authorised() const { return "auth " + std::to_string(magic()) + "\ndrop\n"; }

    void TearDown() override {
        keeper_.stop();
        HandoverHarness::TearDown();
    }

    handover::MasterKeeper keeper_;
    CallRecord record_;
};

TEST_F(hmiHandover, WithoutServerOnlyTheSideKeysAreAttached) {
    EXPECT_EQ(takeOver(), handover::ClientResult::NoServer);
    EXPECT_EQ(calls(), std::vector<std::string>{"attach"});
    EXPECT_TRUE(becameMaster());  // from opening the card
    EXPECT_EQ(qvn::testing::readFile(clientLog()), "");
}

// The holder ended after this program opened the card and before it connected: nobody serves
// and nobody hands master over, so it takes master itself.
TEST_F(hmiHandover, HolderGoneBeforeTheClientConnectedLeavesMasterToIt) {
    const pid_t server = startServer();
    ASSERT_EQ(fake_drm_is_master(cardFd()), 0);
    ::kill(server, SIGKILL);
    ASSERT_EQ(exitStatus(server), 128 + SIGKILL);
    EXPECT_EQ(takeOver(), handover::ClientResult::NoServer);
    EXPECT_EQ(calls(), (std::vector<std::string>{"attach", "setMaster"}));
    EXPECT_TRUE(becameMaster());
}

TEST_F(hmiHandover, HelloThenTakeOverHandsTheDisplayOver) {
    const pid_t server = startServer();
    // The server sets the permissions just after it created the queue.
    const struct stat queue = qvn::testing::waitForMode(settings_.queueFile, 0620);
    EXPECT_EQ(queue.st_mode & 07777, 0620u);
    EXPECT_EQ(queue.st_uid, ::getpwnam("nobody")->pw_uid);

    EXPECT_EQ(takeOver(), handover::ClientResult::TookOver);
    EXPECT_EQ(calls(), (std::vector<std::string>{"getMagic", "attach", "setMaster"}));
    EXPECT_EQ(serverLogAtSetMaster(), authorised());
    EXPECT_TRUE(becameMaster());
    EXPECT_EQ(qvn::testing::readFile(clientLog()), "setMaster\n");
    EXPECT_EQ(exitStatus(server), 0);
    EXPECT_FALSE(std::filesystem::exists(settings_.queueFile));
    EXPECT_TRUE(becameMaster());
}

TEST_F(hmiHandover, OtherIdsAndRepeatedHellosDoNotEndTheWait) {
    const pid_t server = startServer();
    EXPECT_EQ(rawRequest(handover::HandoverMessageIdHelloReply), handover::HandoverMessageIdNone);
    EXPECT_EQ(rawRequest(12345), handover::HandoverMessageIdNone);
    EXPECT_EQ(rawRequest(handover::HandoverMessageIdHello), handover::HandoverMessageIdHelloReply);
    EXPECT_EQ(rawRequest(handover::HandoverMessageIdHello), handover::HandoverMessageIdHelloReply);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(running(server));
    EXPECT_EQ(qvn::testing::readFile(serverLog()), "");

    EXPECT_EQ(takeOver(), handover::ClientResult::TookOver);
    EXPECT_EQ(exitStatus(server), 0);
}

void makeStaleQueue() {
    mq_attr attr{};
    attr.mq_maxmsg = 1;
    attr.mq_msgsize = 16;
    const mqd_t stale = ::mq_open("/qvn_pq_ipc_server_HmiManagerServer", O_CREAT | O_RDWR, 0600, &attr);
    ASSERT_NE(stale, static_cast<mqd_t>(-1));
    ::mq_close(stale);
}

TEST_F(hmiHandover, StaleQueueNeitherBlocksTheClientNorTheNextServer) {
    makeStaleQueue();
    ASSERT_TRUE(std::filesystem::exists(settings_.queueFile));

    settings_.replyTimeout = 500ms;
    const int fd = fake_drm_open(card().c_str());  // a program that holds the display without serving
    EXPECT_EQ(takeOver(), handover::ClientResult::NoServer);
    EXPECT_EQ(calls(), (std::vector<std::string>{"attach", "setMaster"}));
    EXPECT_FALSE(std::filesystem::exists(settings_.queueFile));  // nobody would ever serve it
    ::close(fd);
    EXPECT_TRUE(becameMaster());

    makeStaleQueue();
    const pid_t server = startServer();
    ::kill(server, SIGTERM);
    EXPECT_EQ(exitStatus(server), 0);
    EXPECT_FALSE(std::filesystem::exists(settings_.queueFile));
}

TEST_F(hmiHandover, SecondServerWaitsForTheServedQueueAndThenLeavesItAlone) {
    const pid_t server = startServer();
    const auto secondErr = tmp_.path() / "second.err";
    const pid_t second = forkServer(secondErr, [](handover::Settings& s) { s.holderWait = 300ms; });
    ASSERT_GT(second, 0);
    EXPECT_EQ(exitStatus(second), 255);
    EXPECT_NE(qvn::testing::readFile(secondErr).find("served by another program"), std::string::npos);

    // The first server is still reachable and hands the display over.
    EXPECT_EQ(takeOver(), handover::ClientResult::TookOver);
    EXPECT_EQ(exitStatus(server), 0);
    // Its last look: master is taken (a busy card before 5.8, the harness's, answers EINVAL).
    EXPECT_EQ(qvn::testing::readFile(serverLog()), authorised() + "setMaster failed: EINVAL\n");
    EXPECT_TRUE(becameMaster());
}

TEST_F(hmiHandover, ReplyQueuesOfEndedClientsAreRemovedByTheNextClient) {
    settings_.staleQueueLook = 1h;  // the server looks only once it ends
    const pid_t server = startServer();
    // Two hand-over clients that connected; one is killed, the other still runs.
    int ready[2];
    int hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const auto connectedClient = [&] {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(hold[1]);
            {
                qvn::ipc::mq::Client client(settings_.clientName);
                const bool connected = client.connect(settings_.serverName);
                ssize_t rc = ::write(ready[1], connected ? "c" : "n", 1);
                char c;
                rc = ::read(hold[0], &c, 1);  // until the test lets it end
                (void)rc;
            }
            ::_exit(0);
        }
        children_.push_back(pid);
        char c = 0;
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, 'c');
        return pid;
    };
    const pid_t killed = connectedClient();
    const pid_t other = connectedClient();
    ::kill(killed, SIGKILL);
    ASSERT_EQ(exitStatus(killed), 128 + SIGKILL);
    ASSERT_EQ(replyQueuesOf(killed).size(), 1u);
    ASSERT_EQ(replyQueuesOf(other).size(), 1u);

    EXPECT_EQ(takeOver(), handover::ClientResult::TookOver);
    EXPECT_EQ(replyQueuesOf(killed).size(), 0u);
    EXPECT_EQ(replyQueuesOf(other).size(), 1u);
    ::close(hold[1]);  // lets the running client end normally, which removes its queue
    EXPECT_EQ(exitStatus(other), 0);
    EXPECT_EQ(replyQueuesOf(other).size(), 0u);
    EXPECT_EQ(exitStatus(server), 0);
    for (const int fd : {ready[0], ready[1], hold[0]}) {
        ::close(fd);
    }
}

TEST_F(hmiHandover, TheServerRemovesReplyQueuesOfClientsKilledWhileItWaits) {
    const pid_t server = startServer();
    const pid_t killed = forkChild(
        [this] {
            qvn::ipc::mq::Client client(settings_.clientName);
            client.connect(settings_.serverName);
            ::raise(SIGSTOP);
            return 0;
        },
        tmp_.path() / "killed.err");
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, WUNTRACED), killed);
    ASSERT_EQ(replyQueuesOf(killed).size(), 1u);
    ::kill(killed, SIGKILL);
    EXPECT_EQ(exitStatus(killed), 128 + SIGKILL);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!replyQueuesOf(killed).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(replyQueuesOf(killed).size(), 0u);
    EXPECT_TRUE(running(server));
}

struct MagicCase {
    const char* name;
    bool getMagicFails;  // the client then asks with magic 0
    std::uint32_t lie;   // a magic the client did not get from the card
    const char* warning;
};

void PrintTo(const MagicCase& c, std::ostream* os) { *os << c.name; }

class hmiHandoverMagic : public hmiHandover, public ::testing::WithParamInterface<MagicCase> {};

// The holder gives the display up also for a magic it cannot authorise; the newcomer takes
// master itself afterwards.
TEST_P(hmiHandoverMagic, HolderDropsMasterAndEnds) {
    const MagicCase& c = GetParam();
    const pid_t server = startServer();
    EXPECT_EQ(takeOver(c.getMagicFails, c.lie), handover::ClientResult::TookOver);
    EXPECT_EQ(calls(), (std::vector<std::string>{"getMagic", "attach", "setMaster"}));
    const std::uint32_t sent = c.getMagicFails ? 0 : c.lie;
    EXPECT_EQ(serverLogAtSetMaster(), "auth " + std::to_string(sent) + " failed: EINVAL\ndrop\n");
    EXPECT_TRUE(becameMaster());
    EXPECT_EQ(exitStatus(server), 0);
    EXPECT_NE(qvn::testing::readFile(serverErr()).find(c.warning), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Invalid, hmiHandoverMagic,
    ::testing::Values(MagicCase{"unreadable", true, 0, "Authorising the DRM magic 0 of the next program failed"},
                      MagicCase{"rejected", false, kRejectedMagic,
                                "Authorising the DRM magic 2989 of the next program failed"}),
    [](const ::testing::TestParamInfo<MagicCase>& info) { return std::string(info.param.name); });

// What the serving child does at one step: nothing, end there (exit status 3), or stop itself
// (SIGSTOP) until the test continues it.
enum class Park { Nowhere, ExitThere, StopThere };

struct UnconfirmedCase {
    const char* name;
    handover::Step step;      // where the server misbehaves (ServerServing: nowhere)
    Park park;
    bool killBeforeTakeOver;  // the server is killed while the client attaches its side keys
    bool resume;              // a stopped server is continued once the client gave up waiting for the reply
    const char* serverDrmCallsAtSetMaster;  // %u: the magic
};

void PrintTo(const UnconfirmedCase& c, std::ostream* os) { *os << c.name; }

class hmiHandoverUnconfirmed : public hmiHandover, public ::testing::WithParamInterface<UnconfirmedCase> {};

// Without the confirmation the client cannot know whether the holder dropped master: it waits
// for the holder to end, then becomes master itself.
TEST_P(hmiHandoverUnconfirmed, ClientTakesMasterOnceTheHolderEnded) {
    const UnconfirmedCase& c = GetParam();
    settings_.replyTimeout = 300ms;
    displaytest::LogCapture log(displaytest::LogCapture::Levels::AsConfigured, "qvn-jkv-display-hmiManager");
    const handover::Step step = c.step;
    const Park park = c.park;
    const pid_t server = forkServer(serverErr(), [step, park](handover::Settings& s) {
        s.step = [step, park](handover::Step at) {
            if (at == step && park != Park::Nowhere) {
                if (park == Park::ExitThere) {
                    ::_exit(3);
                }
                ::raise(SIGSTOP);
            }
        };
    });
    ASSERT_TRUE(waitUntilServing());

    std::thread resumer;
    if (c.resume) {
        resumer = std::thread([server, &log] {
            int status = 0;
            while (::waitpid(server, &status, WUNTRACED) == server && !WIFSTOPPED(status)) {
            }
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            while (log.countContaining("not confirmed") == 0 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(10ms);
            }
            ::kill(server, SIGCONT);
        });
    }
    int status = -1;
    const auto result = takeOver(false, 0, [&] {
        if (c.killBeforeTakeOver) {
            ::kill(server, SIGKILL);
            status = exitStatus(server);
        }
    });
    if (resumer.joinable()) {
        resumer.join();
    }
    EXPECT_EQ(result, handover::ClientResult::Unconfirmed);
    EXPECT_EQ(calls(), (std::vector<std::string>{"getMagic", "attach", "setMaster"}));
    char expected[128];
    std::snprintf(expected, sizeof expected, c.serverDrmCallsAtSetMaster, magic());
    EXPECT_EQ(serverLogAtSetMaster(), expected);
    EXPECT_TRUE(becameMaster());
    EXPECT_NE(c.killBeforeTakeOver ? status : exitStatus(server), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, hmiHandoverUnconfirmed,
    ::testing::Values(
        UnconfirmedCase{"killed_between_hello_and_take_over", handover::Step::ServerServing, Park::Nowhere, true,
                        false, ""},
        UnconfirmedCase{"died_before_dropping_master", handover::Step::ServerAuthorised, Park::ExitThere, false, false,
                        "auth %u\n"},
        UnconfirmedCase{"died_after_dropping_master", handover::Step::ServerDropped, Park::ExitThere, false, false,
                        "auth %u\ndrop\n"},
        UnconfirmedCase{"stopped_past_the_reply_timeout", handover::Step::ServerAuthorised, Park::StopThere, false,
                        true, "auth %u\ndrop\n"}),
    [](const ::testing::TestParamInfo<UnconfirmedCase>& info) { return std::string(info.param.name); });

// A holder that hangs while it holds master: the client gives up waiting for it, keeps trying,
// and becomes master once the holder is gone.
TEST_F(hmiHandover, ClientWaitsForALiveHolderOnlyUpToTheBoundAndKeepsTrying) {
    // Time for the holder to authorise the magic (and stop) before the client gives up on its reply.
    settings_.replyTimeout = 1000ms;
    settings_.holderWait = 300ms;
    displaytest::LogCapture log(displaytest::LogCapture::Levels::AsConfigured, "qvn-jkv-display-hmiManager");
    const pid_t server = forkServer(serverErr(), [](handover::Settings& s) {
        s.step = [](handover::Step at) {
            if (at == handover::Step::ServerAuthorised) {
                ::raise(SIGSTOP);
            }
        };
    });
    ASSERT_TRUE(waitUntilServing());
    EXPECT_EQ(takeOver(), handover::ClientResult::Unconfirmed);
    EXPECT_EQ(calls(), (std::vector<std::string>{"getMagic", "attach", "setMaster"}));
    EXPECT_EQ(serverLogAtSetMaster(), "auth " + std::to_string(magic()) + "\n");
    EXPECT_EQ(log.countContaining("still runs after 300 ms"), 1u);
    // The harness's card is busy as before 5.8: EINVAL.
    EXPECT_EQ(log.countContaining("Cannot become DRM master: Invalid argument; trying again"), 1u);
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(keeper_.trying());
    ::kill(server, SIGKILL);
    EXPECT_TRUE(becameMaster());
    EXPECT_EQ(log.countContaining("Became DRM master"), 1u);
    EXPECT_EQ(log.countContaining("still runs after"), 1u);  // the tries after the first are quiet
}

// A serving program whose display has no card holds no master, although libdrm's is-master check
// calls its descriptor master: it neither reports a release nor closes a card, and once the
// display changed hands it does not take it back and serve again, but ends.
TEST_F(hmiHandover, ServerWithoutACardReportsNoReleaseAndDoesNotServeAgain) {
    Program withoutCard;
    withoutCard.noCard = true;
    const pid_t server = forkServer(serverErr(), withoutCard);
    ASSERT_TRUE(waitUntilServing());
    EXPECT_EQ(takeOver(), handover::ClientResult::TookOver);
    EXPECT_EQ(exitStatus(server), 0) << "still serving";
    EXPECT_TRUE(becameMaster());
    EXPECT_EQ(qvn::testing::readFile(serverLog()),
              "auth " + std::to_string(magic()) + " failed: EBADF\ndrop failed: EBADF\n");
    const std::string logged = qvn::testing::readFile(serverErr());
    EXPECT_EQ(logged.find("released"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("closing the display's card"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("serving the hand-over queue again"), std::string::npos) << logged;
}

// A stop signal between Hello and TakeOver: the holder keeps its queue locked until its pause is
// over, and the client, which cannot get master while the holder still has it, keeps trying.
TEST_F(hmiHandover, StopSignalBetweenHelloAndTakeOverStillEndsWithTheClientAsMaster) {
    settings_.replyTimeout = 300ms;
    const pid_t server = forkServer(serverErr(), [](handover::Settings& s) { s.stopPause = 500ms; });
    ASSERT_TRUE(waitUntilServing());
    takeOver(false, 0, [this, server] {
        ::kill(server, SIGTERM);
        // Until the server stopped taking requests (it removes the queue's name then).
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::filesystem::exists(settings_.queueFile) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
    });
    EXPECT_TRUE(becameMaster());
    EXPECT_EQ(exitStatus(server), 0);
    EXPECT_EQ(qvn::testing::readFile(serverLog()), "");
}

TEST_F(hmiHandover, ReleasedWaitStopsTheServerWithoutDrmCalls) {
    HandoverWait wait;
    wait.release();
    const auto start = std::chrono::steady_clock::now();
    handover::serve(displayCard(), cardOps(serverLog()), wait, settings_);
    EXPECT_GE(std::chrono::steady_clock::now() - start, settings_.stopPause);
    EXPECT_FALSE(std::filesystem::exists(serverLog()));
    EXPECT_FALSE(std::filesystem::exists(settings_.queueFile));
}

struct RequestCase {
    const char* name;
    std::uint32_t id;
    std::uint32_t magic;  // kValid: one the client got from the card
    std::uint32_t replyId;
    const char* drmCalls;  // %u: the magic
    bool released;
    bool masterLeft;       // the server's card still has a master afterwards
    bool privileged = true;  // the handler runs with CAP_SYS_ADMIN
    bool closable = false;   // the server's card can be closed
};

constexpr std::uint32_t kValid = 0xFFFFFFFF;

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

// Runs body on a thread of its own without CAP_SYS_ADMIN in its effective set (capabilities
// are per thread), as a program of the queue's user runs; false when that cannot be done here.
bool withoutSysAdmin(const std::function<void()>& body) {
    bool dropped = false;
    std::thread([&dropped, &body] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
        if (::syscall(SYS_capget, &header, data) != 0) {
            return;
        }
        data[CAP_TO_INDEX(CAP_SYS_ADMIN)].effective &= ~CAP_TO_MASK(CAP_SYS_ADMIN);
        if (::syscall(SYS_capset, &header, data) != 0) {
            return;
        }
        dropped = true;
        body();
    }).join();
    return dropped;
}

class hmiHandoverRequest : public HandoverHarness, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(hmiHandoverRequest, Reply) {
    const RequestCase& c = GetParam();
    CardFile server(card(), serverLog());  // first: master
    const int clientFd = fake_drm_open(card().c_str());
    unsigned magic = 0;
    ASSERT_EQ(fake_drm_get_magic(clientFd, &magic), 0);
    const std::uint32_t sent = c.magic == kValid ? magic : c.magic;
    HandoverWait wait;
    handover::HandoverMessage reply;
    const auto handle = [&] {
        reply = handover::handleHandoverRequest(handover::makeMessage(c.id, sent),
                                                c.closable ? server.card() : DrmCard::fixed(server.fd()),
                                                cardOps(serverLog()), wait);
    };
    if (c.privileged) {
        handle();
    } else if (!withoutSysAdmin(handle)) {
        GTEST_SKIP() << "needs to give up CAP_SYS_ADMIN";
    }
    EXPECT_EQ(reply, handover::makeMessage(c.replyId, 0));
    char expected[128];
    std::snprintf(expected, sizeof expected, c.drmCalls, sent);
    EXPECT_EQ(qvn::testing::readFile(serverLog()), expected);
    EXPECT_EQ(wait.isReleased(), c.released);
    EXPECT_EQ(cardHasMaster(), c.masterLeft ? 1 : 0);
    ::close(clientFd);
}

// Without CAP_SYS_ADMIN the card's rule (before 5.8) refuses the drop: the card is closed, which
// frees master, and only then is the hand-over confirmed; a card that cannot be closed is not.
INSTANTIATE_TEST_SUITE_P(
    Ids, hmiHandoverRequest,
    ::testing::Values(RequestCase{"hello", 1000, kValid, 1002, "", false, true},
                      RequestCase{"take_over", 1001, kValid, 1003, "auth %u\ndrop\n", true, false},
                      RequestCase{"take_over_magic_0", 1001, 0, 1003, "auth %u failed: EINVAL\ndrop\n", true, false},
                      RequestCase{"take_over_rejected_magic", 1001, kRejectedMagic, 1003,
                                  "auth %u failed: EINVAL\ndrop\n", true, false},
                      RequestCase{"take_over_refused_drop_closes_the_card", 1001, kValid, 1003,
                                  "auth %u\ndrop failed: EACCES\nclose\n", true, false, false, true},
                      RequestCase{"take_over_refused_drop_not_confirmed", 1001, kValid, 0,
                                  "auth %u\ndrop failed: EACCES\n", true, true, false, false},
                      RequestCase{"hello_reply", 1002, kValid, 0, "", false, true},
                      RequestCase{"take_over_reply", 1003, kValid, 0, "", false, true},
                      RequestCase{"none", 0, 0, 0, "", false, true}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

TEST(hmiHandoverMessage, Layout) {
    const auto message = handover::makeMessage(1001, 0xA1B2C3D4);
    EXPECT_EQ(message.size(), 7184u);
    const std::uint8_t* bytes = message.data();
    EXPECT_EQ(message.getU32(0), 0u);
    EXPECT_EQ(message.getU32(4), 1001u);
    EXPECT_EQ(message.getU32(8), 0xA1B2C3D4u);
    EXPECT_TRUE(std::all_of(bytes + 12, bytes + message.size(), [](std::uint8_t b) { return b == 0; }));
}

}  // namespace
