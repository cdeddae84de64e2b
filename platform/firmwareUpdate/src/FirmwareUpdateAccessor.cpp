#include <qvn/cardmanagement/FirmwareUpdateAccessor.h>

#include <mutex>
#include <stdexcept>

#include <fmt/format.h>

#include <vrxapi/detail/Store.h>

namespace qvn::cardmanagement {

namespace detail = ::vrxapi::detail;

class FirmwareUpdateCore {
public:
    detail::Store& store = detail::Store::instance();
    std::mutex mutex;
    ::vrxapi::SubscriptionId subscription = 0;

    void end() {
        ::vrxapi::SubscriptionId id = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            id = subscription;
            subscription = 0;
        }
        // Outside our lock: this waits for a running callback, which may call this accessor.
        if (id != 0) store.unsubscribe(id);
    }
};

FirmwareUpdateAccessor::FirmwareUpdateAccessor() : core_(std::make_shared<FirmwareUpdateCore>()) {}

FirmwareUpdateAccessor::~FirmwareUpdateAccessor() { core_->end(); }

bool FirmwareUpdateAccessor::subscribe(const Subscription& subscription) {
    core_->store.check("FirmwareUpdateAccessor::subscribe");
    core_->end();
    auto sub = std::make_shared<detail::Sub>();
    sub->kind = detail::SubKind::Firmware;
    sub->firmwareCb.onState = subscription.onStateChange;
    sub->firmwareCb.onProgress = subscription.onProgress;
    sub->firmwareCb.onCompletion = subscription.onCompletion;
    auto id = core_->store.subscribe(std::move(sub));
    ::vrxapi::SubscriptionId previous = 0;
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        previous = core_->subscription;
        core_->subscription = id;
    }
    if (previous != 0) core_->store.unsubscribe(previous);  // a concurrent subscribe: last one wins
    return true;
}

bool FirmwareUpdateAccessor::unsubscribe(Subscription::Type /*type*/) {
    core_->store.check("FirmwareUpdateAccessor::unsubscribe");
    core_->end();
    return true;
}

std::string FirmwareUpdateAccessor::getState() {
    core_->store.check("FirmwareUpdateAccessor::getState");
    return core_->store.firmware().state;
}

bool FirmwareUpdateAccessor::isInProgress() {
    core_->store.check("FirmwareUpdateAccessor::isInProgress");
    return core_->store.firmware().inProgress;
}

bool FirmwareUpdateAccessor::setProgress(const std::string& state, std::optional<float> percent) {
    core_->store.check("FirmwareUpdateAccessor::setProgress");
    // Written so that NaN fails the test too.
    if (percent && !(*percent >= 0.0f && *percent <= 100.0f)) {
        throw std::invalid_argument(fmt::format("FirmwareUpdateAccessor::setProgress: {} is no percentage", *percent));
    }
    // The store checks the state under its own lock, so a refusal and a change cannot cross.
    if (!core_->store.firmwareProgress(state, percent)) {
        throw std::runtime_error("FirmwareUpdateAccessor::setProgress: the update is not in state '" + state + "'");
    }
    return true;
}

bool FirmwareUpdateAccessor::completeUpdateSuccess(const std::optional<std::string>& message) {
    core_->store.check("FirmwareUpdateAccessor::completeUpdateSuccess");
    if (!core_->store.firmwareComplete(true, message)) {
        throw std::runtime_error("FirmwareUpdateAccessor::completeUpdateSuccess: no update is in progress");
    }
    return true;
}

bool FirmwareUpdateAccessor::completeUpdateFailure(const std::string& error) {
    core_->store.check("FirmwareUpdateAccessor::completeUpdateFailure");
    if (!core_->store.firmwareComplete(false, error)) {
        throw std::runtime_error("FirmwareUpdateAccessor::completeUpdateFailure: no update is in progress");
    }
    return true;
}

bool FirmwareUpdateAccessor::log(qvn::logging::audit::Severity severity, std::uint32_t code, std::string_view text) {
    core_->store.check("FirmwareUpdateAccessor::log");
    core_->store.firmwareAudit(static_cast<int>(severity), code, std::string(text));
    return true;
}

}  // namespace qvn::cardmanagement
