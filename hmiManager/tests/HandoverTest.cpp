#include "Handover.h"

#include "LogCapture.h"
#include "Sandbox.h"

#include <qvn/ipc/mq/Client.h>

#include <dirent.h>
#include <fcntl.h>
#include <mqueue.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ostream>
#include <thread>
#include <vector>

namespace handover = qvn::display::handover;
using qvn::display::DrmOps;
using qvn::display::HandoverWait;
using namespace std::chrono_literals;

namespace {

constexpr int kServerFd = 42;
constexpr int kClientFd = 7;
constexpr std::uint32_t kMagic = 0x1234;
constexpr std::uint32_t kRejectedMagic = 0xBAD;

// How the serving process misbehaves during a TakeOver.
enum class Fault {
    None,
    StopInAuth,     // stops itself (SIGSTOP) after authorising, before dropping master
    ExitInAuth,     // ends after authorising, before dropping master
    ExitAfterDrop,  // ends after dropping master, before answering
};

// DRM calls of the server, appended to a file so that they survive the server process.
DrmOps recordingServerDrm(const std::filesystem::path& log, Fault fault = Fault::None) {
    const auto append = [log](const std::string& line) {
        FILE* f = std::fopen(log.c_str(), "a");
        if (f != nullptr) {
            std::fputs((line + "\n").c_str(), f);
            std::fclose(f);
        }
    };
    DrmOps ops;
    ops.getMagic = [append](int fd, std::uint32_t*) {
        append("getMagic " + std::to_string(fd));
        return -1;
    };
    ops.authMagic = [append, fault](int fd, std::uint32_t magic) {
        append("auth " + std::to_string(fd) + " " + std::to_string(magic));
        if (fault == Fault::StopInAuth) {
            ::raise(SIGSTOP);
        } else if (fault == Fault::ExitInAuth) {
            ::_exit(3);
        }
        // Like the kernel, which knows no magic 0.
        return magic == kRejectedMagic || magic == 0 ? -1 : 0;
    };
    ops.dropMaster = [append, fault](int fd) {
        append("drop " + std::to_string(fd));
        if (fault == Fault::ExitAfterDrop) {
            ::_exit(3);
        }
        return 0;
    };
    ops.setMaster = [append](int fd) {
        append("setMaster " + std::to_string(fd));
        return 0;
    };
    return ops;
}

class hmiHandover : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = qvn::testing::enterPrivateNamespaces();
        if (!why.empty()) {
            GTEST_SKIP() << "needs private mount and IPC namespaces: " << why;
        }
        qvn::testing::mountMqueue(mqueueDir());
        mqueueMount_ = std::make_unique<qvn::testing::MountGuard>(mqueueDir());
        settings_.queueFile = (mqueueDir() / "qvn_pq_ipc_server_HmiManagerServer").string();
        settings_.queueUser = "nobody";
        settings_.queueGroup = "nogroup";
        settings_.stopPause = 50ms;
    }

    void TearDown() override {
        for (const pid_t pid : {server_, otherProcess_}) {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    }

    std::filesystem::path mqueueDir() const { return tmp_.path() / "mqueue"; }
    std::filesystem::path serverLog() const { return tmp_.path() / "server.log"; }
    std::filesystem::path serverErr() const { return tmp_.path() / "server.err"; }

    // Runs the server side in a process of its own, as the serving program does; its log goes
    // to errFile. Exit status 2: serve threw.
    pid_t forkServer(Fault fault, const std::filesystem::path& errFile) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, STDERR_FILENO);
            int status = 0;
            try {
                HandoverWait wait;
                const DrmOps drm = recordingServerDrm(serverLog(), fault);
                handover::serve(kServerFd, drm, wait, settings_);
            } catch (...) {
                status = 2;
            }
            ::_exit(status);
        }
        return pid;
    }

    void startServer(Fault fault = Fault::None) {
        server_ = forkServer(fault, serverErr());
        ASSERT_GE(server_, 0);
        ASSERT_TRUE(waitUntilServing()) << "the server did not come up";
    }

    bool waitUntilServing() const {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            qvn::ipc::mq::Client probe("HandoverTestProbe", 2000ms);
            if (probe.connect(settings_.serverName)) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    bool serverRunning() {
        return server_ > 0 && ::waitpid(server_, nullptr, WNOHANG) == 0;
    }

    // Exit status of a child, waiting at most a generous deadline (-1 when it did not end).
    static int exitStatus(pid_t& pid) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

    int serverExitStatus() { return exitStatus(server_); }

    // The client side with its DRM calls and the side-key attachment recorded in order.
    DrmOps clientDrm(std::uint32_t magic = kMagic, bool getMagicFails = false) {
        DrmOps drm;
        drm.getMagic = [this, magic, getMagicFails](int fd, std::uint32_t* out) {
            calls_.push_back("getMagic " + std::to_string(fd));
            *out = getMagicFails ? 0 : magic;
            return getMagicFails ? -1 : 0;
        };
        drm.authMagic = [this](int, std::uint32_t) {
            calls_.push_back("auth");
            return 0;
        };
        drm.dropMaster = [this](int) {
            calls_.push_back("drop");
            return 0;
        };
        drm.setMaster = [this](int fd) {
            calls_.push_back("setMaster " + std::to_string(fd));
            // What the server had done to the display by then.
            serverLogAtSetMaster_ = qvn::testing::readFile(serverLog());
            return 0;
        };
        return drm;
    }

    handover::ClientResult takeOver(std::uint32_t magic, bool getMagicFails = false) {
        return handover::takeOver(kClientFd, clientDrm(magic, getMagicFails), [this] { calls_.push_back("attach"); },
                                  settings_);
    }

    // One raw request from a client that is not the hand-over client.
    std::uint32_t rawRequest(std::uint32_t id) {
        qvn::ipc::mq::Client client("HandoverTestRaw");
        EXPECT_TRUE(client.connect(settings_.serverName));
        auto request = handover::makeMessage(id, kMagic);
        handover::HandoverMessage reply;
        EXPECT_TRUE(client.sendMessageWithReply(request, reply));
        return handover::messageId(reply);
    }

    qvn::testing::TempDir tmp_;
    std::unique_ptr<qvn::testing::MountGuard> mqueueMount_;
    handover::Settings settings_;
    pid_t server_ = -1;
    pid_t otherProcess_ = -1;
    std::vector<std::string> calls_;
    std::string serverLogAtSetMaster_;
};

TEST_F(hmiHandover, WithoutServerOnlyTheSideKeysAreAttached) {
    EXPECT_EQ(takeOver(kMagic), handover::ClientResult::NoServer);
    EXPECT_EQ(calls_, std::vector<std::string>{"attach"});
}

TEST_F(hmiHandover, HelloThenTakeOverHandsTheDisplayOver) {
    startServer();
    // The server sets the permissions just after it created the queue.
    const struct stat queue = qvn::testing::waitForMode(settings_.queueFile, 0620);
    EXPECT_EQ(queue.st_mode & 07777, 0620u);
    EXPECT_EQ(queue.st_uid, ::getpwnam("nobody")->pw_uid);

    EXPECT_EQ(takeOver(kMagic), handover::ClientResult::TookOver);
    const std::vector<std::string> expected{"getMagic 7", "attach", "setMaster 7"};
    EXPECT_EQ(calls_, expected);
    EXPECT_EQ(serverExitStatus(), 0);
    EXPECT_EQ(qvn::testing::readFile(serverLog()), "auth 42 4660\ndrop 42\n");
    EXPECT_FALSE(std::filesystem::exists(settings_.queueFile));
}

TEST_F(hmiHandover, OtherIdsAndRepeatedHellosDoNotEndTheWait) {
    startServer();
    EXPECT_EQ(rawRequest(handover::HandoverMessageIdHelloReply), handover::HandoverMessageIdNone);
    EXPECT_EQ(rawRequest(12345), handover::HandoverMessageIdNone);
    EXPECT_EQ(rawRequest(handover::HandoverMessageIdHello), handover::HandoverMessageIdHelloReply);
    EXPECT_EQ(rawRequest(handover::HandoverMessageIdHello), handover::HandoverMessageIdHelloReply);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(serverRunning());
    EXPECT_EQ(qvn::testing::readFile(serverLog()), "");

    EXPECT_EQ(takeOver(kMagic), handover::ClientResult::TookOver);
    EXPECT_EQ(serverExitStatus(), 0);
}

TEST_F(hmiHandover, StaleQueueNeitherBlocksTheClientNorTheNextServer) {
    mq_attr attr{};
    attr.mq_maxmsg = 1;
    attr.mq_msgsize = 16;
    const mqd_t stale = ::mq_open("/qvn_pq_ipc_server_HmiManagerServer", O_CREAT | O_RDWR, 0600, &attr);
    ASSERT_NE(stale, static_cast<mqd_t>(-1));
    ::mq_close(stale);
    ASSERT_TRUE(std::filesystem::exists(settings_.queueFile));

    settings_.replyTimeout = 500ms;
    EXPECT_EQ(takeOver(kMagic), handover::ClientResult::NoServer);
    EXPECT_EQ(calls_, std::vector<std::string>{"attach"});

    calls_.clear();
    startServer();
    EXPECT_EQ(takeOver(kMagic), handover::ClientResult::TookOver);
    EXPECT_EQ(serverExitStatus(), 0);
}

TEST_F(hmiHandover, SecondServerLeavesTheServedQueueAlone) {
    startServer();
    const auto secondErr = tmp_.path() / "second.err";
    otherProcess_ = forkServer(Fault::None, secondErr);
    ASSERT_GE(otherProcess_, 0);
    EXPECT_EQ(exitStatus(otherProcess_), 2);
    EXPECT_NE(qvn::testing::readFile(secondErr).find("served by another program"), std::string::npos);

    // The first server is still reachable and hands the display over.
    EXPECT_EQ(takeOver(kMagic), handover::ClientResult::TookOver);
    EXPECT_EQ(serverExitStatus(), 0);
    EXPECT_EQ(qvn::testing::readFile(serverLog()), "auth 42 4660\ndrop 42\n");
}

// Reply queues in the queue folder of the client with that process id.
std::vector<std::string> replyQueuesOf(const std::filesystem::path& dir, pid_t pid) {
    const std::string prefix = "qvn_pq_ipc_client_HmiManagerClient_" + std::to_string(pid) + "_";
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) {
            found.push_back(name);
        }
    }
    return found;
}

TEST_F(hmiHandover, ReplyQueuesOfEndedClientsAreRemovedByTheNextClient) {
    startServer();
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
        char c = 0;
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, 'c');
        return pid;
    };
    const pid_t killed = connectedClient();
    otherProcess_ = connectedClient();
    const pid_t running = otherProcess_;
    ::kill(killed, SIGKILL);
    pid_t reaped = killed;
    ASSERT_EQ(exitStatus(reaped), 128 + SIGKILL);
    ASSERT_EQ(replyQueuesOf(mqueueDir(), killed).size(), 1u);
    ASSERT_EQ(replyQueuesOf(mqueueDir(), running).size(), 1u);

    EXPECT_EQ(takeOver(kMagic), handover::ClientResult::TookOver);
    EXPECT_EQ(replyQueuesOf(mqueueDir(), killed).size(), 0u);
    EXPECT_EQ(replyQueuesOf(mqueueDir(), running).size(), 1u);
    ::close(hold[1]);  // lets the running client end normally, which removes its queue
    EXPECT_EQ(exitStatus(otherProcess_), 0);
    EXPECT_EQ(replyQueuesOf(mqueueDir(), running).size(), 0u);
    for (const int fd : {ready[0], ready[1], hold[0]}) {
        ::close(fd);
    }
}

struct MagicCase {
    const char* name;
    bool getMagicFails;  // the client then asks with magic 0
    std::uint32_t magic;
    const char* serverDrmCalls;
    const char* warning;
};

void PrintTo(const MagicCase& c, std::ostream* os) { *os << c.name; }

class hmiHandoverMagic : public hmiHandover, public ::testing::WithParamInterface<MagicCase> {};

// The holder gives the display up also for a magic it cannot authorise; the newcomer takes
// master itself afterwards.
TEST_P(hmiHandoverMagic, HolderDropsMasterAndEnds) {
    const MagicCase& c = GetParam();
    startServer();
    EXPECT_EQ(takeOver(c.magic, c.getMagicFails), handover::ClientResult::TookOver);
    EXPECT_EQ(calls_, (std::vector<std::string>{"getMagic 7", "attach", "setMaster 7"}));
    EXPECT_EQ(serverLogAtSetMaster_, c.serverDrmCalls);
    EXPECT_EQ(serverExitStatus(), 0);
    EXPECT_NE(qvn::testing::readFile(serverErr()).find(c.warning), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Invalid, hmiHandoverMagic,
    ::testing::Values(MagicCase{"unreadable", true, kMagic, "auth 42 0\ndrop 42\n",
                                "Authorising the DRM magic 0 of the next program failed"},
                      MagicCase{"rejected", false, kRejectedMagic, "auth 42 2989\ndrop 42\n",
                                "Authorising the DRM magic 2989 of the next program failed"}),
    [](const ::testing::TestParamInfo<MagicCase>& info) { return std::string(info.param.name); });

struct UnconfirmedCase {
    const char* name;
    Fault fault;
    bool killBeforeTakeOver;  // the server is killed while the client attaches its side keys
    bool resume;              // a stopped server is continued once the client gave up waiting for the reply
    const char* serverDrmCallsAtSetMaster;
};

void PrintTo(const UnconfirmedCase& c, std::ostream* os) { *os << c.name; }

class hmiHandoverUnconfirmed : public hmiHandover, public ::testing::WithParamInterface<UnconfirmedCase> {};

// Without the confirmation the client cannot know whether the holder dropped master: it waits
// for the holder to end, then becomes master itself.
TEST_P(hmiHandoverUnconfirmed, ClientTakesMasterOnceTheHolderEnded) {
    const UnconfirmedCase& c = GetParam();
    settings_.replyTimeout = 300ms;
    displaytest::LogCapture log(displaytest::LogCapture::Levels::AsConfigured, "qvn-jkv-display-hmiManager");
    startServer(c.fault);

    std::thread resumer;
    if (c.resume) {
        resumer = std::thread([this, &log] {
            int status = 0;
            while (::waitpid(server_, &status, WUNTRACED) == server_ && !WIFSTOPPED(status)) {
            }
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            while (log.countContaining("not confirmed") == 0 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(10ms);
            }
            ::kill(server_, SIGCONT);
        });
    }
    const auto result = handover::takeOver(
        kClientFd, clientDrm(), [&] {
            calls_.push_back("attach");
            if (c.killBeforeTakeOver) {
                ::kill(server_, SIGKILL);
                ::waitpid(server_, nullptr, 0);
                server_ = -1;
            }
        },
        settings_);
    if (resumer.joinable()) {
        resumer.join();
    }
    EXPECT_EQ(result, handover::ClientResult::Unconfirmed);
    EXPECT_EQ(calls_, (std::vector<std::string>{"getMagic 7", "attach", "setMaster 7"}));
    EXPECT_EQ(serverLogAtSetMaster_, c.serverDrmCallsAtSetMaster);
    if (server_ > 0) {
        EXPECT_NE(serverExitStatus(), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, hmiHandoverUnconfirmed,
    ::testing::Values(UnconfirmedCase{"killed_between_hello_and_take_over", Fault::None, true, false, ""},
                      UnconfirmedCase{"died_before_dropping_master", Fault::ExitInAuth, false, false, "auth 42 4660\n"},
                      UnconfirmedCase{"died_after_dropping_master", Fault::ExitAfterDrop, false, false,
                                      "auth 42 4660\ndrop 42\n"},
                      UnconfirmedCase{"stopped_past_the_reply_timeout", Fault::StopInAuth, false, true,
                                      "auth 42 4660\ndrop 42\n"}),
    [](const ::testing::TestParamInfo<UnconfirmedCase>& info) { return std::string(info.param.name); });

TEST_F(hmiHandover, ClientWaitsForALiveHolderOnlyUpToTheBound) {
    settings_.replyTimeout = 300ms;
    settings_.holderWait = 300ms;
    displaytest::LogCapture log(displaytest::LogCapture::Levels::AsConfigured, "qvn-jkv-display-hmiManager");
    startServer(Fault::StopInAuth);
    EXPECT_EQ(takeOver(kMagic), handover::ClientResult::Unconfirmed);
    EXPECT_EQ(calls_, (std::vector<std::string>{"getMagic 7", "attach", "setMaster 7"}));
    EXPECT_EQ(serverLogAtSetMaster_, "auth 42 4660\n");
    EXPECT_EQ(log.countContaining("still runs after 300 ms"), 1u);
}

TEST_F(hmiHandover, ReleasedWaitStopsTheServerWithoutDrmCalls) {
    HandoverWait wait;
    wait.release();
    const auto drm = recordingServerDrm(serverLog());
    const auto start = std::chrono::steady_clock::now();
    handover::serve(kServerFd, drm, wait, settings_);
    EXPECT_GE(std::chrono::steady_clock::now() - start, settings_.stopPause);
    EXPECT_FALSE(std::filesystem::exists(serverLog()));
    EXPECT_FALSE(std::filesystem::exists(settings_.queueFile));
}

struct RequestCase {
    const char* name;
    std::uint32_t id;
    std::uint32_t magic;
    std::uint32_t replyId;
    const char* drmCalls;
    bool released;
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class hmiHandoverRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(hmiHandoverRequest, Reply) {
    const RequestCase& c = GetParam();
    qvn::testing::TempDir tmp;
    HandoverWait wait;
    const auto reply =
        handover::handleHandoverRequest(handover::makeMessage(c.id, c.magic), kServerFd,
                                        recordingServerDrm(tmp.path() / "drm.log"), wait);
    EXPECT_EQ(reply, handover::makeMessage(c.replyId, 0));
    EXPECT_EQ(qvn::testing::readFile(tmp.path() / "drm.log"), c.drmCalls);
    EXPECT_EQ(wait.isReleased(), c.released);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, hmiHandoverRequest,
    ::testing::Values(RequestCase{"hello", 1000, kMagic, 1002, "", false},
                      RequestCase{"take_over", 1001, kMagic, 1003, "auth 42 4660\ndrop 42\n", true},
                      RequestCase{"take_over_magic_0", 1001, 0, 1003, "auth 42 0\ndrop 42\n", true},
                      RequestCase{"take_over_rejected_magic", 1001, kRejectedMagic, 1003, "auth 42 2989\ndrop 42\n",
                                  true},
                      RequestCase{"hello_reply", 1002, kMagic, 0, "", false},
                      RequestCase{"take_over_reply", 1003, kMagic, 0, "", false},
                      RequestCase{"none", 0, 0, 0, "", false}),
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
