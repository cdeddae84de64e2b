#include "Handover.h"

#include "Sandbox.h"

#include <qvn/ipc/mq/Client.h>

#include <fcntl.h>
#include <mqueue.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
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

// DRM calls of the server, appended to a file so that they survive the server process.
DrmOps recordingServerDrm(const std::filesystem::path& log) {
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
    ops.authMagic = [append](int fd, std::uint32_t magic) {
        append("auth " + std::to_string(fd) + " " + std::to_string(magic));
        return magic == kRejectedMagic ? -1 : 0;
    };
    ops.dropMaster = [append](int fd) {
        append("drop " + std::to_string(fd));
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
        if (server_ > 0) {
            ::kill(server_, SIGKILL);
            ::waitpid(server_, nullptr, 0);
        }
    }

    std::filesystem::path mqueueDir() const { return tmp_.path() / "mqueue"; }
    std::filesystem::path serverLog() const { return tmp_.path() / "server.log"; }

    // Runs the server side in a process of its own, as the serving program does.
    void startServer() {
        server_ = ::fork();
        ASSERT_GE(server_, 0);
        if (server_ == 0) {
            int status = 0;
            try {
                HandoverWait wait;
                const DrmOps drm = recordingServerDrm(serverLog());
                handover::serve(kServerFd, drm, wait, settings_);
            } catch (...) {
                status = 2;
            }
            ::_exit(status);
        }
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

    // Exit status of the server, waiting at most a generous deadline.
    int serverExitStatus() {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            const pid_t done = ::waitpid(server_, &status, WNOHANG);
            if (done == server_) {
                server_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

    // The client side with its DRM calls and the side-key attachment recorded in order.
    handover::ClientResult takeOver(std::uint32_t magic, bool getMagicFails = false) {
        DrmOps drm;
        drm.getMagic = [&](int fd, std::uint32_t* out) {
            calls_.push_back("getMagic " + std::to_string(fd));
            *out = getMagicFails ? 0 : magic;
            return getMagicFails ? -1 : 0;
        };
        drm.authMagic = [&](int, std::uint32_t) {
            calls_.push_back("auth");
            return 0;
        };
        drm.dropMaster = [&](int) {
            calls_.push_back("drop");
            return 0;
        };
        drm.setMaster = [&](int fd) {
            calls_.push_back("setMaster " + std::to_string(fd));
            return 0;
        };
        return handover::takeOver(kClientFd, drm, [&] { calls_.push_back("attach"); }, settings_);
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
    std::vector<std::string> calls_;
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

TEST_F(hmiHandover, ServerKeepsTheDisplayForAnInvalidMagic) {
    startServer();
    // The client could not read its magic: it asks with 0.
    EXPECT_EQ(takeOver(kMagic, true), handover::ClientResult::Refused);
    EXPECT_EQ(calls_, (std::vector<std::string>{"getMagic 7", "attach"}));
    // A magic the kernel does not authorise.
    calls_.clear();
    EXPECT_EQ(takeOver(kRejectedMagic), handover::ClientResult::Refused);
    EXPECT_EQ(calls_, (std::vector<std::string>{"getMagic 7", "attach"}));
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(serverRunning());
    EXPECT_EQ(qvn::testing::readFile(serverLog()), "auth 42 2989\n");

    calls_.clear();
    EXPECT_EQ(takeOver(kMagic), handover::ClientResult::TookOver);
    EXPECT_EQ(serverExitStatus(), 0);
    EXPECT_EQ(qvn::testing::readFile(serverLog()), "auth 42 2989\nauth 42 4660\ndrop 42\n");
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
                      RequestCase{"take_over_magic_0", 1001, 0, 0, "", false},
                      RequestCase{"take_over_rejected_magic", 1001, kRejectedMagic, 0, "auth 42 2989\n", false},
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
