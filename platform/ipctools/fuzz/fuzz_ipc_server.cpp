// Whatever a local process may put into a server's queue: each input is sent as one raw queue
// message to a running Server, followed by a regular request from a Client, whose reply shows
// that the server handled the input and still serves.

#include <qvn/ipc/mq/Client.h>
#include <qvn/ipc/mq/Server.h>
#include <qvn/logging/Logger.h>

#include <fcntl.h>
#include <mqueue.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

using qvn::ipc::mq::Client;
using qvn::ipc::mq::Message;
using qvn::ipc::mq::Server;

namespace {

constexpr std::uint32_t kProbe = 0x50524f42;

struct Harness {
    std::string name = "FuzzIpc" + std::to_string(::getpid());
    Server server{name, [](const Message& request) -> std::optional<Message> {
                      Message reply = request;
                      reply.putU32(0, request.getU32(0) + 1);
                      return reply;
                  }};
    std::thread thread{[this] { server.run(); }};
    Client client{"FuzzIpcProbe"};
    mqd_t queue = mq_open(Server::queueName(name).c_str(), O_WRONLY);
    std::size_t messageSize = 0;

    Harness() {
        qvn::logging::getLogger("qvn-jkv-ipctools")->set_level(spdlog::level::off);
        mq_attr attr{};
        if (queue == static_cast<mqd_t>(-1) || mq_getattr(queue, &attr) != 0 || !client.connect(name)) std::abort();
        messageSize = static_cast<std::size_t>(attr.mq_msgsize);
    }
    ~Harness() {
        server.exit();
        thread.join();
        mq_close(queue);
    }
};

Harness* harness = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    harness = new Harness();
    std::atexit([] { delete harness; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t length = std::min(size, harness->messageSize);
    if (mq_send(harness->queue, reinterpret_cast<const char*>(data), length, 0) != 0) std::abort();
    Message probe;
    probe.putU32(0, kProbe);
    Message reply;
    // The server takes messages in order: the probe's reply comes after the input was handled.
    if (!harness->client.sendMessageWithReply(probe, reply) || reply.getU32(0) != kProbe + 1) std::abort();
    return 0;
}
