#include "Handover.h"

#include <qvn/ipc/mq/Client.h>
#include <qvn/ipc/mq/Server.h>
#include <qvn/logging/Logger.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

namespace qvn::display::handover {

namespace {

std::shared_ptr<spdlog::logger> logger() { return qvn::logging::getLogger("qvn-jkv-display-hmiManager"); }

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

// DRM master is requested in every case once a server was reached; failing is harmless (the
// holder still has it) and only logged.
void requestMaster(int drmFd, const DrmOps& drm) {
    if (drm.setMaster(drmFd) != 0) {
        const int e = errno;
        SPDLOG_LOGGER_WARN(logger(), "Requesting DRM master failed: {}", std::strerror(e));
    }
}

// Waits while the holder still serves its queue (its lock shows it alive), up to a bound.
void waitForHolderEnd(const qvn::ipc::mq::Client& client, std::chrono::milliseconds bound) {
    constexpr std::chrono::milliseconds kLook{20};
    const auto end = std::chrono::steady_clock::now() + bound;
    while (client.isConnected()) {
        if (std::chrono::steady_clock::now() >= end) {
            SPDLOG_LOGGER_WARN(logger(), "The display's holder still runs after {} ms; requesting DRM master anyway",
                               bound.count());
            return;
        }
        std::this_thread::sleep_for(kLook);
    }
}

// A queue file that no running server serves is a leftover of an earlier run. One that a
// server serves stays: creating the server then fails instead of cutting that server off.
void removeLeftoverQueue(const Settings& settings) {
    if (!std::filesystem::exists(settings.queueFile)) {
        return;
    }
    qvn::ipc::mq::Client probe(settings.clientName);
    if (probe.connect(settings.serverName)) {
        SPDLOG_LOGGER_WARN(logger(), "The display hand-over queue {} is served by another program", settings.queueFile);
        return;
    }
    std::filesystem::remove(settings.queueFile);
}

}  // namespace

HandoverMessage makeMessage(std::uint32_t id, std::uint32_t magic) {
    HandoverMessage message;
    message.putU32(kIdOffset, id);
    message.putU32(kMagicOffset, magic);
    return message;
}

std::uint32_t messageId(const HandoverMessage& message) { return message.getU32(kIdOffset); }

std::uint32_t messageMagic(const HandoverMessage& message) { return message.getU32(kMagicOffset); }

ClientResult takeOver(int drmFd, const DrmOps& drm, const std::function<void()>& attachSideKeys,
                      const Settings& settings) {
    qvn::ipc::mq::Client::removeStaleReplyQueues(std::filesystem::path(settings.queueFile).parent_path().string());

    qvn::ipc::mq::Client client(settings.clientName, settings.replyTimeout);
    client.connect(settings.serverName);
    if (!client.isConnected()) {
        attachSideKeys();
        return ClientResult::NoServer;
    }

    std::uint32_t magic = 0;
    if (drm.getMagic(drmFd, &magic) != 0) {
        magic = 0;
    }
    HandoverMessage request = makeMessage(HandoverMessageIdHello, magic);
    HandoverMessage reply;
    if (!client.sendMessageWithReply(request, reply)) {
        SPDLOG_LOGGER_WARN(logger(), "No reply to the hand-over hello");
    }

    attachSideKeys();

    request.putU32(kIdOffset, HandoverMessageIdTakeOver);
    reply.clear();
    if (client.sendMessageWithReply(request, reply) && messageId(reply) == HandoverMessageIdTakeOverReply) {
        requestMaster(drmFd, drm);
        return ClientResult::TookOver;
    }
    // Whether the holder dropped master is unknown: it may have done so and ended before
    // answering, or may still be about to. It ends once it dropped master, and its end (or its
    // death) frees master, so wait for that, then take master.
    SPDLOG_LOGGER_WARN(logger(), "Display hand-over not confirmed (reply id {}); waiting for the holder to end",
                       messageId(reply));
    waitForHolderEnd(client, settings.holderWait);
    requestMaster(drmFd, drm);
    return ClientResult::Unconfirmed;
}

HandoverMessage handleHandoverRequest(const HandoverMessage& request, int drmFd, const DrmOps& drm,
                                      HandoverWait& wait) {
    switch (messageId(request)) {
        case HandoverMessageIdHello:
            return makeMessage(HandoverMessageIdHelloReply);
        case HandoverMessageIdTakeOver: {
            const std::uint32_t magic = messageMagic(request);
            // The newcomer takes master itself after this program dropped it, so the display
            // changes hands also when its magic is not accepted.
            if (drm.authMagic(drmFd, magic) != 0) {
                const int e = errno;
                SPDLOG_LOGGER_WARN(logger(), "Authorising the DRM magic {} of the next program failed: {}", magic,
                                   std::strerror(e));
            }
            drm.dropMaster(drmFd);
            wait.release();
            return makeMessage(HandoverMessageIdTakeOverReply);
        }
        default:
            return makeMessage(HandoverMessageIdNone);
    }
}

void serve(int drmFd, const DrmOps& drm, HandoverWait& wait, const Settings& settings) {
    removeLeftoverQueue(settings);

    qvn::ipc::mq::Server server(settings.serverName, [drmFd, &drm, &wait](const HandoverMessage& request) {
        return std::optional<HandoverMessage>(handleHandoverRequest(request, drmFd, drm, wait));
    });
    server.setPermissions(settings.queueUser, settings.queueGroup, settings.queueMode);

    std::atomic<bool> stopping{false};
    std::exception_ptr serverError;
    std::thread serverThread([&server, &serverError, &wait, &stopping] {
        try {
            server.run();
            if (!stopping.load()) {
                serverError = std::make_exception_ptr(std::runtime_error("the hand-over server stopped serving"));
            }
        } catch (...) {
            serverError = std::current_exception();
        }
        if (serverError) {
            SPDLOG_LOGGER_ERROR(logger(), "Hand-over server failed: {}", describe(serverError));
            // Nobody can take the display over any more; do not wait for it.
            wait.release();
        }
    });
    wait.wait();
    stopping.store(true);
    // exit() lets a request being handled finish, so the TakeOver reply still goes out.
    server.exit();
    serverThread.join();
    std::this_thread::sleep_for(settings.stopPause);
    if (serverError) {
        std::rethrow_exception(serverError);
    }
}

}  // namespace qvn::display::handover
