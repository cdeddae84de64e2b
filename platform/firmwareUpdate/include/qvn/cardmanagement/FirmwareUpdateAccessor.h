#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <qvn/logging/Audit.h>

namespace qvn::cardmanagement {

class FirmwareUpdateCore;

// The cluster's firmware-update state, held by the process's data store and shared by every
// accessor of the process. States: "idle" (no update), "waiting end of transactions" (the
// controller update waits before install and reboot), "updating stations" (after the reboot,
// the stations are being updated). isInProgress() is true in every state but "idle".
class FirmwareUpdateAccessor {
public:
    static constexpr const char* STATE_IDLE = "idle";
    static constexpr const char* STATE_WAITING_END_OF_TRANSACTIONS = "waiting end of transactions";
    static constexpr const char* STATE_UPDATING_STATIONS = "updating stations";

    // Callbacks run on a thread of the library; a callback left empty is not called.
    struct Subscription {
        enum class Type : std::uint32_t {
            FIRMWARE_UPDATE = 0,  // the accessor's one subscription (all its callbacks)
        };
        std::function<void(const std::string& state)> onStateChange;
        std::function<void(const std::string& state, std::optional<float> percent)> onProgress;
        std::function<void(bool success, const std::optional<std::string>& message)> onCompletion;
    };

    FirmwareUpdateAccessor();
    ~FirmwareUpdateAccessor();  // ends the subscription like unsubscribe()
    FirmwareUpdateAccessor(const FirmwareUpdateAccessor&) = delete;
    FirmwareUpdateAccessor& operator=(const FirmwareUpdateAccessor&) = delete;

    // Replaces the accessor's subscription.
    bool subscribe(const Subscription& subscription);
    // Ends it: returns once none of its callbacks runs any more; callable from inside one.
    bool unsubscribe(Subscription::Type type);

    std::string getState();
    bool isInProgress();

    // A refusal throws, as every failure of the service does; the result is true otherwise.

    // Publishes the progress of the update. Throws std::invalid_argument for a percentage that
    // is not a number from 0 to 100, std::runtime_error when no update is in progress or `state`
    // is not the current state.
    bool setProgress(const std::string& state, std::optional<float> percent);
    // Ends the update (state "idle"). Throws std::runtime_error when no update is in progress.
    bool completeUpdateSuccess(const std::optional<std::string>& message);
    bool completeUpdateFailure(const std::string& error);

    // Records an audit entry.
    bool log(qvn::logging::audit::Severity severity, std::uint32_t code, std::string_view text);

private:
    std::shared_ptr<FirmwareUpdateCore> core_;
};

}  // namespace qvn::cardmanagement
