#include <qvn/ipc/mq/Client.h>
#include <qvn/ipc/mq/Message.h>
#include <qvn/ipc/mq/Server.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <mqueue.h>
#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "../src/Frame.h"

using namespace std::chrono_literals;
using qvn::ipc::mq::Client;
using qvn::ipc::mq::Message;
using qvn::ipc::mq::Server;

namespace {

Message makeMessage(std::uint32_t id, std::uint32_t magic) {
    Message m;
    m.putU32(4, id);
    m.putU32(8, magic);
    return m;
}

// The hand-over protocol's answers, used as a realistic handler.
std::optional<Message> handoverHandler(const Message& request) {
    const std::uint32_t id = request.getU32(4);
    const std::uint32_t replyId = id == 1000 ? 1002 : id == 1001 ? 1003 : 0;
    Message reply = makeMessage(replyId, 0);
    reply.putU32(12, request.getU32(8));  // echo of the magic, to check the payload travelled
    return reply;
}

// A server in a process of its own, its log written to a file; killed on destruction unless it
// ended before.
class ServerProcess {
public:
    explicit ServerProcess(const std::string& name, Server::Handler handler = handoverHandler)
        : log_(std::filesystem::temp_directory_path() / ("qvn-ipc-" + name + ".log")) {
        int ready[2];
        if (pipe(ready) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
        pid_ = fork();
        if (pid_ == 0) {
            const int err = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, STDERR_FILENO);
            Server server(name, std::move(handler));
            ssize_t w = write(ready[1], "r", 1);
            (void)w;
            server.run();
            _exit(1);
        }
        close(ready[1]);
        char c;
        const bool up = pid_ > 0 && read(ready[0], &c, 1) == 1;
        close(ready[0]);
        if (!up) throw std::runtime_error("the server process did not come up");
    }
    ~ServerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::filesystem::remove(log_);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Waits for the process to end.
    void join() {
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    std::size_t logLinesWith(const std::string& text) const {
        std::ifstream in(log_);
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    std::filesystem::path log_;
    pid_t pid_ = -1;
};

class ipcMq : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A private IPC namespace keeps the queues away from the host's when we may create one.
        privateNamespace_ = unshare(CLONE_NEWIPC) == 0;
    }

    // Unique per process and call.
    std::string uniqueName(const std::string& base) {
        static int n = 0;
        return base + "_" + std::to_string(getpid()) + "_" + std::to_string(n++);
    }

    static inline bool privateNamespace_ = false;
};

}  // namespace

TEST_F(ipcMq, MessageIsAZeroFilledFixedSizeRecord) {
    static_assert(sizeof(Message) == 7184);
    Message m;
    for (auto b : m.bytes()) ASSERT_EQ(b, 0);
    m.putU32(4, 1000);
    Message copy = m;
    EXPECT_EQ(copy.getU32(4), 1000u);
    EXPECT_EQ(copy, m);
    copy.clear();
    EXPECT_EQ(copy, Message());
}

TEST_F(ipcMq, RoundTripBetweenTwoProcesses) {
    const std::string name = uniqueName("HmiManagerServer");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int rc = 0;
        try {
            Server* self = nullptr;
            Server server(name, [&self](const Message& request) -> std::optional<Message> {
                if (request.getU32(4) == 9999) {
                    self->exit();  // the reply to this request must still go out
                    return makeMessage(9998, 0);
                }
                return handoverHandler(request);
            });
            self = &server;
            ssize_t w = write(ready[1], "r", 1);
            (void)w;
            server.run();
        } catch (...) {
            rc = 1;
        }
        _exit(rc);
    }
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);

    {
        Client client("HmiManagerClient", 10s);
        EXPECT_TRUE(client.connect(name));
        EXPECT_TRUE(client.isConnected());

        Message request = makeMessage(1000, 0xabcdef);
        Message reply;
        ASSERT_TRUE(client.sendMessageWithReply(request, reply));
        EXPECT_EQ(reply.getU32(4), 1002u);
        EXPECT_EQ(reply.getU32(12), 0xabcdefu);

        request.putU32(4, 1001);
        ASSERT_TRUE(client.sendMessageWithReply(request, reply));
        EXPECT_EQ(reply.getU32(4), 1003u);

        request.putU32(4, 1002);
        ASSERT_TRUE(client.sendMessageWithReply(request, reply));
        EXPECT_EQ(reply.getU32(4), 0u);

        request.putU32(4, 9999);
        ASSERT_TRUE(client.sendMessageWithReply(request, reply));
        EXPECT_EQ(reply.getU32(4), 9998u);

        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_FALSE(client.isConnected());
        EXPECT_FALSE(client.sendMessageWithReply(request, reply));
    }
    // The server removed its queue when it stopped.
    EXPECT_EQ(mq_open(Server::queueName(name).c_str(), O_WRONLY), static_cast<mqd_t>(-1));
    EXPECT_EQ(errno, ENOENT);
    Client late("HmiManagerClient");
    EXPECT_FALSE(late.connect(name));
}

TEST_F(ipcMq, NoServerMeansNotConnected) {
    Client client("HmiManagerClient", 200ms);
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.connect(uniqueName("nobody")));
    EXPECT_FALSE(client.isConnected());
    Message request = makeMessage(1000, 1), reply;
    EXPECT_FALSE(client.sendMessageWithReply(request, reply));
}

TEST_F(ipcMq, StaleQueueIsNotServedAndIsReplacedByTheNextServer) {
    const std::string name = uniqueName("stale");
    const std::string queue = Server::queueName(name);
    mq_attr attr = qvn::ipc::mq::detail::queueAttr(2);
    mqd_t stale = mq_open(queue.c_str(), O_CREAT | O_RDWR, 0600, &attr);
    ASSERT_NE(stale, static_cast<mqd_t>(-1));
    const char junk[] = "left over";
    ASSERT_EQ(mq_send(stale, junk, sizeof junk, 0), 0);
    mq_close(stale);  // like a server that crashed

    Client client("HmiManagerClient", 10s);
    EXPECT_FALSE(client.connect(name));  // returns at once: nobody holds the queue
    EXPECT_FALSE(client.isConnected());

    std::atomic<int> handled{0};
    Server server(name, [&](const Message& m) {
        ++handled;
        return handoverHandler(m);
    });
    std::thread runner([&] { server.run(); });
    ASSERT_TRUE(client.connect(name));
    Message request = makeMessage(1000, 5), reply;
    ASSERT_TRUE(client.sendMessageWithReply(request, reply));
    EXPECT_EQ(reply.getU32(4), 1002u);
    EXPECT_EQ(handled.load(), 1);  // the stale queue's content was not served
    server.exit();
    runner.join();
}

TEST_F(ipcMq, MessagesThatAreNotValidRequestsAreDropped) {
    using qvn::ipc::mq::detail::Frame;
    const std::string name = uniqueName("refuse");
    std::atomic<int> handled{0};
    Server server(name, [&](const Message& m) {
        ++handled;
        return handoverHandler(m);
    });
    std::thread runner([&] { server.run(); });

    mqd_t raw = mq_open(Server::queueName(name).c_str(), O_WRONLY);
    ASSERT_NE(raw, static_cast<mqd_t>(-1));
    const char shortMsg[10] = {};
    EXPECT_EQ(mq_send(raw, shortMsg, sizeof shortMsg, 0), 0);  // wrong size
    Frame badMagic;
    badMagic.magic = 0;
    EXPECT_EQ(mq_send(raw, reinterpret_cast<const char*>(&badMagic), sizeof badMagic, 0), 0);
    Frame foreignQueue;  // a reply queue that is not a client's
    std::strcpy(foreignQueue.replyQueue, Server::queueName(name).c_str());
    EXPECT_EQ(mq_send(raw, reinterpret_cast<const char*>(&foreignQueue), sizeof foreignQueue, 0), 0);
    mq_close(raw);

    Client client("HmiManagerClient", 10s);
    ASSERT_TRUE(client.connect(name));
    Message request = makeMessage(1001, 5), reply;
    ASSERT_TRUE(client.sendMessageWithReply(request, reply));
    EXPECT_EQ(reply.getU32(4), 1003u);
    EXPECT_EQ(handled.load(), 1);
    server.exit();
    runner.join();
}

TEST_F(ipcMq, WaitForAReplyIsBoundedAndLateRepliesAreDiscarded) {
    const std::string name = uniqueName("slow");
    std::atomic<int> calls{0};
    std::atomic<bool> slowDone{false};
    Server server(name, [&](const Message& m) -> std::optional<Message> {
        const int n = ++calls;
        if (n == 1) return std::nullopt;  // never answered
        if (n == 2) {
            std::this_thread::sleep_for(2500ms);  // answered after the client gave up
            slowDone = true;
        }
        return makeMessage(m.getU32(4) + 1, 0);
    });
    std::thread runner([&] { server.run(); });

    Client client("HmiManagerClient", 1000ms);
    ASSERT_TRUE(client.connect(name));
    Message reply;
    Message first = makeMessage(10, 0);
    EXPECT_FALSE(client.sendMessageWithReply(first, reply));
    Message second = makeMessage(20, 0);
    EXPECT_FALSE(client.sendMessageWithReply(second, reply));
    EXPECT_EQ(reply, Message());  // untouched by failed requests

    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!slowDone.load() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(slowDone.load());

    // The late reply to the second request is skipped; the third gets its own.
    Message third = makeMessage(30, 0);
    ASSERT_TRUE(client.sendMessageWithReply(third, reply));
    EXPECT_EQ(reply.getU32(4), 31u);
    server.exit();
    runner.join();
}

TEST_F(ipcMq, ServerLifecycle) {
    const std::string name = uniqueName("life");
    EXPECT_THROW(Server("", handoverHandler), std::invalid_argument);
    EXPECT_THROW(Server("a/b", handoverHandler), std::invalid_argument);
    EXPECT_THROW(Client("a/b"), std::invalid_argument);
    {
        Server server(name, handoverHandler);
        // A second server cannot take the queue of a live one.
        EXPECT_THROW(Server(name, handoverHandler), std::system_error);

        // Owner, group and mode of the served queue.
        const std::string user = getpwuid(geteuid())->pw_name;
        const std::string group = getgrgid(getegid())->gr_name;
        EXPECT_TRUE(server.setPermissions(user, group, 0620));
        mqd_t q = mq_open(Server::queueName(name).c_str(), O_WRONLY);
        ASSERT_NE(q, static_cast<mqd_t>(-1));
        struct stat st {};
        ASSERT_EQ(fstat(q, &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0620u);
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(st.st_gid, getegid());
        mq_close(q);
        EXPECT_FALSE(server.setPermissions("no-such-user-qvn", group, 0620));
        EXPECT_FALSE(server.setPermissions(user, "no-such-group-qvn", 0620));

        // exit before run: run returns at once, and the server no longer serves.
        server.exit();
        server.run();
        Client client("HmiManagerClient");
        EXPECT_FALSE(client.connect(name));
    }
    // Destroyed: the queue is gone and the name can be served again.
    EXPECT_EQ(mq_open(Server::queueName(name).c_str(), O_WRONLY), static_cast<mqd_t>(-1));
    Server again(name, handoverHandler);
    EXPECT_EQ(Server::queueFile(name), "/dev/mqueue/qvn_pq_ipc_server_" + name);
}

// Whether a process running as `uid`:`gid` may open `queue` for sending: 1 yes, 0 denied, -1 other.
int otherUserMayOpen(const std::string& queue, uid_t uid, gid_t gid) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(3);
        mqd_t q = mq_open(queue.c_str(), O_WRONLY | O_NONBLOCK);
        if (q != static_cast<mqd_t>(-1)) _exit(1);
        _exit(errno == EACCES ? 0 : 2);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    const int rc = WEXITSTATUS(status);
    return rc <= 1 ? rc : -1;
}

// Until setPermissions widens it, the served queue is the owner's alone, whatever the umask:
// a client of another user cannot slip in between construction and setPermissions.
TEST_F(ipcMq, ServedQueueIsOwnerOnlyUntilPermissionsAreSet) {
    const bool canSwitchUser = geteuid() == 0 && privateNamespace_;
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}, mode_t{0777}}) {
        char trace[32];
        std::snprintf(trace, sizeof trace, "umask %04o", static_cast<unsigned>(mask));
        SCOPED_TRACE(trace);
        const std::string name = uniqueName("perm");
        const std::string queue = Server::queueName(name);
        const mode_t saved = umask(mask);
        std::optional<Server> server;
        try {
            server.emplace(name, handoverHandler);
        } catch (...) {
            umask(saved);
            throw;
        }
        umask(saved);

        mqd_t q = mq_open(queue.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_NE(q, static_cast<mqd_t>(-1));
        struct stat st {};
        ASSERT_EQ(fstat(q, &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_uid, geteuid());
        mq_close(q);

        if (!canSwitchUser) continue;
        // Another user of the group the queue is handed to: shut out first, let in afterwards.
        const uid_t otherUid = 65534;
        const gid_t otherGid = 65534;
        const struct group* other = getgrgid(otherGid);
        ASSERT_NE(other, nullptr);
        const std::string otherGroup = other->gr_name;
        EXPECT_EQ(otherUserMayOpen(queue, otherUid, otherGid), 0);
        ASSERT_TRUE(server->setPermissions(getpwuid(geteuid())->pw_name, otherGroup, 0620));
        EXPECT_EQ(otherUserMayOpen(queue, otherUid, otherGid), 1);
    }
    if (!canSwitchUser) GTEST_SKIP() << "switching users needs root in a private IPC namespace";
}

TEST_F(ipcMq, ServerThatDiesDuringARequestDoesNotHoldTheClient) {
    const std::string name = uniqueName("crash");
    ServerProcess server(name, [](const Message&) -> std::optional<Message> { _exit(0); });

    Client client("HmiManagerClient", 60s);
    ASSERT_TRUE(client.connect(name));
    Message request = makeMessage(1000, 0), reply;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.sendMessageWithReply(request, reply));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);  // far below the 60 s timeout
    server.join();
    EXPECT_FALSE(client.isConnected());
    // The crashed server left its queue behind; it counts as not served.
    Client other("HmiManagerClient");
    EXPECT_FALSE(other.connect(name));
    mq_unlink(Server::queueName(name).c_str());
}

TEST_F(ipcMq, ExitFromAnotherThreadKeepsTheReplyOfTheRequestBeingHandled) {
    const std::string name = uniqueName("handover");
    std::promise<void> inHandler, proceed;
    std::shared_future<void> go = proceed.get_future().share();
    Server server(name, [&](const Message&) -> std::optional<Message> {
        inHandler.set_value();
        go.wait();
        return makeMessage(1003, 0);
    });
    std::thread runner([&] { server.run(); });

    std::atomic<bool> ok{false};
    std::atomic<std::uint32_t> replyId{0};
    std::thread clientThread([&] {
        Client client("HmiManagerClient", 20s);
        if (!client.connect(name)) return;
        Message request = makeMessage(1001, 7), reply;
        ok = client.sendMessageWithReply(request, reply);
        replyId = reply.getU32(4);
    });
    inHandler.get_future().wait();
    server.exit();  // as the serving program does once the take-over released its wait
    proceed.set_value();
    runner.join();
    clientThread.join();
    EXPECT_TRUE(ok.load());
    EXPECT_EQ(replyId.load(), 1003u);
}

namespace {

// A Hello answered through a real client: every message queued before it has been handled.
std::uint32_t helloReplyId(const std::string& server) {
    Client client("HmiManagerClient", 10s);
    if (!client.connect(server)) return 0;
    Message request = makeMessage(1000, 1), reply;
    return client.sendMessageWithReply(request, reply) ? reply.getU32(4) : 0;
}

}  // namespace

TEST_F(ipcMq, RepliesThatCannotBeDeliveredNeverHoldTheServer) {
    using qvn::ipc::mq::detail::Frame;
    const std::string name = uniqueName("stalled");
    ServerProcess server(name);

    // The reply queue of a client that stopped reading, full; and one of a client that is gone.
    const std::string fullQueue = "/qvn_pq_ipc_client_Stalled_" + std::to_string(getpid()) + "_0";
    mq_attr attr = qvn::ipc::mq::detail::queueAttr(qvn::ipc::mq::detail::kReplyQueueDepth);
    mq_unlink(fullQueue.c_str());
    const mqd_t full = mq_open(fullQueue.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NONBLOCK, 0600, &attr);
    ASSERT_NE(full, static_cast<mqd_t>(-1));
    Frame filler;
    while (mq_send(full, reinterpret_cast<const char*>(&filler), sizeof filler, 0) == 0) {
    }
    ASSERT_EQ(errno, EAGAIN);

    // Each of these once held the server for a second; far more of them than fit into the
    // deadline below.
    const mqd_t raw = mq_open(Server::queueName(name).c_str(), O_WRONLY);
    ASSERT_NE(raw, static_cast<mqd_t>(-1));
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 20;
    for (int i = 0; i < 60; ++i) {
        Frame request;
        request.payload = makeMessage(1000, 1);
        const std::string replyQueue = i % 2 == 0 ? fullQueue : "/qvn_pq_ipc_client_Gone_1_0";
        std::memcpy(request.replyQueue, replyQueue.c_str(), replyQueue.size() + 1);
        ASSERT_EQ(mq_timedsend(raw, reinterpret_cast<const char*>(&request), sizeof request, 0, &deadline), 0)
            << "the server stopped taking requests after " << i;
    }
    mq_close(raw);

    EXPECT_EQ(helloReplyId(name), 1002u);
    mq_attr now{};
    ASSERT_EQ(mq_getattr(full, &now), 0);
    EXPECT_EQ(now.mq_curmsgs, attr.mq_maxmsg);  // nothing was forced in
    mq_close(full);
    mq_unlink(fullQueue.c_str());
    // Dropped without retries, and logged at a bounded rate.
    const std::size_t logged = server.logLinesWith("Dropped the reply to");
    EXPECT_GE(logged, 1u);
    EXPECT_LE(logged, 20u);
}

TEST_F(ipcMq, InvalidMessagesAreLoggedAtABoundedRate) {
    using qvn::ipc::mq::detail::Frame;
    const std::string name = uniqueName("junk");
    ServerProcess server(name);

    const mqd_t raw = mq_open(Server::queueName(name).c_str(), O_WRONLY);
    ASSERT_NE(raw, static_cast<mqd_t>(-1));
    const char shortMsg[10] = {};
    Frame notARequest;
    notARequest.kind = 0;
    Frame foreignQueue;
    std::strcpy(foreignQueue.replyQueue, Server::queueName(name).c_str());
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(mq_send(raw, shortMsg, sizeof shortMsg, 0), 0);
        ASSERT_EQ(mq_send(raw, reinterpret_cast<const char*>(&notARequest), sizeof notARequest, 0), 0);
        ASSERT_EQ(mq_send(raw, reinterpret_cast<const char*>(&foreignQueue), sizeof foreignQueue, 0), 0);
    }
    mq_close(raw);

    EXPECT_EQ(helloReplyId(name), 1002u);
    const std::size_t logged = server.logLinesWith("Dropped a");
    EXPECT_GE(logged, 1u);
    EXPECT_LE(logged, 50u);
}

namespace {

// Sets this process's wall clock by that many seconds, as the station's time service does at
// boot; available when the test runs on a clock that can be set (clock_shift.c preloaded, as
// clock_crossing_test runs it), null otherwise.
using ClockStep = void (*)(std::int64_t seconds);
ClockStep clockStep() { return reinterpret_cast<ClockStep>(dlsym(RTLD_DEFAULT, "qvnClockShiftStep")); }

// Whether thread `tid` of this process sleeps in the kernel.
bool sleeping(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t name = text.rfind(')');
    return name != std::string::npos && name + 2 < text.size() && text[name + 2] == 'S';
}

long queuedMessages(mqd_t q) {
    mq_attr attr{};
    return mq_getattr(q, &attr) == 0 ? attr.mq_curmsgs : -1;
}

}  // namespace

// The wall clock set back an hour while a request waits, for room in the server's queue or for
// the reply: the wait still ends after the client's timeout (on a wall-clock deadline it would
// last an hour more).
TEST_F(ipcMq, WaitsEndOnTimeWhenTheWallClockIsSetBack) {
    const ClockStep step = clockStep();
    if (step == nullptr) GTEST_SKIP() << "needs a wall clock that can be set (clock_crossing_test runs it so)";
    constexpr std::int64_t kHour = 3600;
    const struct {
        const char* name;
        bool serverQueueFull;
    } cases[] = {{"waiting for the reply", false}, {"waiting for room in the server's queue", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = uniqueName("clockstep");
        Server server(name, handoverHandler);  // never run: takes no request, answers none
        const mqd_t raw = mq_open(Server::queueName(name).c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_NE(raw, static_cast<mqd_t>(-1));
        if (c.serverQueueFull) {
            const char filler = 0;
            while (mq_send(raw, &filler, 1, 0) == 0) {
            }
            ASSERT_EQ(errno, EAGAIN);
        }
        const long queuedBefore = queuedMessages(raw);

        Client client("HmiManagerClient", 1000ms);
        ASSERT_TRUE(client.connect(name));
        std::atomic<pid_t> waiterTid{0};
        std::promise<bool> answered;
        std::future<bool> outcome = answered.get_future();
        const auto start = std::chrono::steady_clock::now();
        std::thread waiter([&] {
            waiterTid = gettid();
            Message request = makeMessage(1001, 7), reply;
            answered.set_value(client.sendMessageWithReply(request, reply));
        });
        // Set back once the request waits: the waiting thread asleep, with its request queued
        // unless the queue is full.
        const long queuedWhileWaiting = c.serverQueueFull ? queuedBefore : queuedBefore + 1;
        const auto readyBy = std::chrono::steady_clock::now() + 20s;
        while (!(waiterTid != 0 && queuedMessages(raw) == queuedWhileWaiting && sleeping(waiterTid)) &&
               std::chrono::steady_clock::now() < readyBy) {
            std::this_thread::sleep_for(1ms);
        }
        step(-kHour);
        // Far more than the timeout, far less than the step.
        const bool ended = outcome.wait_for(60s) == std::future_status::ready;
        step(kHour);  // set right again: a wait that hangs on the wall clock ends now
        waiter.join();
        ASSERT_TRUE(ended) << "the wait did not end after its timeout";
        EXPECT_FALSE(outcome.get());
        EXPECT_GE(std::chrono::steady_clock::now() - start, 1000ms);
        mq_close(raw);
    }
}
