#include "Handover.h"

#include <qvn/ipc/mq/Client.h>
#include <qvn/ipc/mq/Server.h>
#include <qvn/logging/Logger.h>

#include <exception>
#include <filesystem>
#include <thread>

namespace qvn::display::handover {

namespace {

std::shared_ptr<spdlog::logger> logger() { return qvn::logging::getLogger("qvn-jkv-display-hmiManager"); }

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
    // Master may only be taken once the holder confirmed it dropped it; anything else (no reply
    // in time, a refusal) leaves the display with its holder.
    if (!client.sendMessageWithReply(request, reply) || messageId(reply) != HandoverMessageIdTakeOverReply) {
        SPDLOG_LOGGER_WARN(logger(), "Display hand-over refused, reply id: {}", messageId(reply));
        return ClientResult::Refused;
    }
    drm.setMaster(drmFd);
    return ClientResult::TookOver;
}

HandoverMessage handleHandoverRequest(const HandoverMessage& request, int drmFd, const DrmOps& drm,
                                      HandoverWait& wait) {
    switch (messageId(request)) {
        case HandoverMessageIdHello:
            return makeMessage(HandoverMessageIdHelloReply);
        case HandoverMessageIdTakeOver: {
            const std::uint32_t magic = messageMagic(request);
            // A newcomer without a valid magic could never become master: keep the display.
            if (magic == 0 || drm.authMagic(drmFd, magic) != 0) {
                SPDLOG_LOGGER_WARN(logger(), "Display hand-over refused, magic: {}", magic);
                return makeMessage(HandoverMessageIdNone);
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
    std::filesystem::remove(settings.queueFile);

    qvn::ipc::mq::Server server(settings.serverName, [drmFd, &drm, &wait](const HandoverMessage& request) {
        return std::optional<HandoverMessage>(handleHandoverRequest(request, drmFd, drm, wait));
    });
    server.setPermissions(settings.queueUser, settings.queueGroup, settings.queueMode);

    std::exception_ptr serverError;
    std::thread serverThread([&server, &serverError, &wait] {
        try {
            server.run();
        } catch (const std::exception& e) {
            SPDLOG_LOGGER_ERROR(logger(), "Hand-over server failed: {}", e.what());
            serverError = std::current_exception();
            // Nobody can take the display over any more; do not wait for it.
            wait.release();
        }
    });
    wait.wait();
    // exit() lets a request being handled finish, so the TakeOver reply still goes out.
    server.exit();
    serverThread.join();
    std::this_thread::sleep_for(settings.stopPause);
    if (serverError) {
        std::rethrow_exception(serverError);
    }
}

}  // namespace qvn::display::handover
