#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include <vrxapi/InBandAccessor.h>

namespace qvn::display::vrx {

// The channel subscription of an accessor whose channel ids may change while it runs (a device
// that comes back has new channels). A new subscription replaces the current one at once; the
// one it replaces is ended later by endRetired, outside the accessor's pass lock, because ending
// waits for its running callbacks and those may be waiting for that lock.
class ChannelSubscription {
public:
    ChannelSubscription() = default;
    ChannelSubscription(const ChannelSubscription&) = delete;
    ChannelSubscription& operator=(const ChannelSubscription&) = delete;

    // Subscribes to `channelIds`, logging as every accessor does, and makes it the current
    // subscription. Does nothing once end() has run. A failed subscription is logged and keeps
    // the current one.
    void replace(::vrxapi::InBandAccessor& inBand, const std::vector<std::uint64_t>& channelIds,
                 ::vrxapi::InBandAccessor::ChannelCallback callback);
    // replace, unless the current subscription (or the last one tried) covers exactly these ids.
    void follow(::vrxapi::InBandAccessor& inBand, const std::vector<std::uint64_t>& channelIds,
                ::vrxapi::InBandAccessor::ChannelCallback callback);
    // Ends the subscriptions replaced so far.
    void endRetired(::vrxapi::InBandAccessor& inBand) noexcept;
    // Ends every subscription; later replace calls subscribe nothing.
    void end(::vrxapi::InBandAccessor& inBand) noexcept;
    std::uint64_t id();

private:
    static void endAll(::vrxapi::InBandAccessor& inBand, const std::vector<std::uint64_t>& ids) noexcept;

    std::mutex mutex;
    std::uint64_t current = 0;
    std::vector<std::uint64_t> subscribedIds;
    std::vector<std::uint64_t> retired;
    bool ended = false;
};

}  // namespace qvn::display::vrx
