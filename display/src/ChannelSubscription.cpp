#include "ChannelSubscription.h"

#include <exception>
#include <utility>

#include "ModelLog.h"

namespace qvn::display::vrx {

void ChannelSubscription::replace(::vrxapi::InBandAccessor& inBand, const std::vector<std::uint64_t>& channelIds,
                                  ::vrxapi::InBandAccessor::ChannelCallback callback) {
    // Held while subscribing, so that end() either sees the new subscription or prevents it.
    std::lock_guard<std::mutex> lock(mutex);
    if (ended) return;
    try {
        SPDLOG_LOGGER_INFO(modelLogger(), "Subscribe to {} channel(s)", channelIds.size());
        std::uint64_t id = 0;
        const auto status =
            inBand.subscribeMultipleChannels(channelIds, std::move(callback), qwz::sub::CHANNEL_VALUE, &id);
        SPDLOG_LOGGER_INFO(modelLogger(), "Subscribe return: {}, subId: {}", status, id);
        if (current != 0) retired.push_back(current);
        current = id;
        subscribedIds = channelIds;
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_ERROR(modelLogger(), "An error happened during subscription: {}", e.what());
        // Tried again only when the ids change, not on every pass.
        subscribedIds = channelIds;
    }
}

void ChannelSubscription::follow(::vrxapi::InBandAccessor& inBand, const std::vector<std::uint64_t>& channelIds,
                                 ::vrxapi::InBandAccessor::ChannelCallback callback) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (subscribedIds == channelIds) return;
    }
    replace(inBand, channelIds, std::move(callback));
}

std::uint64_t ChannelSubscription::id() {
    std::lock_guard<std::mutex> lock(mutex);
    return current;
}

void ChannelSubscription::endRetired(::vrxapi::InBandAccessor& inBand) noexcept {
    std::vector<std::uint64_t> ids;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ids.swap(retired);
    }
    endAll(inBand, ids);
}

void ChannelSubscription::end(::vrxapi::InBandAccessor& inBand) noexcept {
    std::vector<std::uint64_t> ids;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
        ids.swap(retired);
        if (current != 0) ids.push_back(current);
        current = 0;
    }
    endAll(inBand, ids);
}

void ChannelSubscription::endAll(::vrxapi::InBandAccessor& inBand, const std::vector<std::uint64_t>& ids) noexcept {
    for (const std::uint64_t id : ids) {
        try {
            inBand.unsubscribe(id);
        } catch (const std::exception& e) {
            SPDLOG_LOGGER_ERROR(modelLogger(), "Failed to end subscription {}: {}", id, e.what());
        } catch (...) {
        }
    }
}

}  // namespace qvn::display::vrx
