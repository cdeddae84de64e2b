#include "ScreenCommon.h"

#include <algorithm>
#include <vector>

#include "Ui.h"

namespace qvn::display {

namespace {

std::mutex& timeoutRegistryMutex() {
    static std::mutex instance;
    return instance;
}

std::vector<ScreenTimeout*>& timeoutRegistry() {
    static std::vector<ScreenTimeout*> instance;
    return instance;
}

}  // namespace

const std::shared_ptr<spdlog::logger>& screenLogger() {
    static const auto instance = qvn::logging::getLogger("quillon");
    return instance;
}

void languagePillCallback(bool pressed) {
    if (pressed) {
        uiGoToTemporaryScreen(ScreenIdLanguage);
    }
}

LargePillDefinition languagePillDefinition() {
    LargePillDefinition row;
    row.enabled = true;
    row.style = PillStyleOutline;
    row.icon = assetSource("icons/languages.png");
    row.label = gettext("LABEL_BUTTON_LANGUAGE");
    row.callback = languagePillCallback;
    return row;
}

int subscribeScreenToModel(void (*callback)(void*)) {
    const int id = uiModel().subscribe(Subscriber{callback, nullptr});
    SPDLOG_LOGGER_TRACE(screenLogger(), "Subscribe return: {}", id);
    return id;
}

void unsubscribeScreenFromModel(int& subscriptionId) {
    uiModel().unsubscribe(subscriptionId);
    subscriptionId = 0;
}

ScreenTimeout::ScreenTimeout(void (*callback)())
    : callback_(callback),
      timer_(std::make_unique<qvn::common::time::Timer>(callback, kScreenTimeout,
                                                        qvn::common::time::Timer::Recurrence::OneShot)) {
    std::lock_guard<std::mutex> lock(timeoutRegistryMutex());
    timeoutRegistry().push_back(this);
}

ScreenTimeout::~ScreenTimeout() {
    std::lock_guard<std::mutex> lock(timeoutRegistryMutex());
    auto& registry = timeoutRegistry();
    registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
}

void ScreenTimeout::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    timer_->start();
}

void ScreenTimeout::stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    timer_->stop();
}

void ScreenTimeout::setPeriod(std::chrono::milliseconds period) {
    auto replacement = std::make_unique<qvn::common::time::Timer>(callback_, period,
                                                                  qvn::common::time::Timer::Recurrence::OneShot);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        timer_.swap(replacement);
    }
    // The old timer goes here, outside the lock: its destructor waits for a running callback.
}

void setScreenTimeoutPeriod(std::chrono::milliseconds period) {
    std::lock_guard<std::mutex> lock(timeoutRegistryMutex());
    for (ScreenTimeout* timeout : timeoutRegistry()) {
        timeout->setPeriod(period);
    }
}

}  // namespace qvn::display

namespace qvn::display {

void addCardPills(LargePillDefinition rows[kPillCount], std::int32_t creditCardStyle) {
    rows[0].enabled = true;
    rows[0].style = PillStyleSelected;
    rows[0].icon = assetSource("icons/rfid.png");
    rows[0].label = gettext("LABEL_BUTTON_RFID");

    rows[1].enabled = true;
    rows[1].style = creditCardStyle;
    rows[1].icon = assetSource("icons/credit-card.png");
    rows[1].label = gettext("LABEL_BUTTON_CREDITCARD");
}

}  // namespace qvn::display
