#pragma once

// What the fifteen screens share: the logger, the language pill, the model subscription and the
// 30 s timeout of the temporary screens.

#include <libintl.h>

#include <chrono>
#include <memory>
#include <mutex>

#include <qvn/common/time/Timer.h>
#include <qvn/logging/Logger.h>

#include "helpers/Assets.h"
#include "helpers/LargePill.h"

namespace qvn::display {

const std::shared_ptr<spdlog::logger>& screenLogger();

// Row 2 (bottom left) of every screen but the language screen: opens the language screen as a
// temporary screen.
LargePillDefinition languagePillDefinition();
void languagePillCallback(bool pressed);

// Subscribes `callback` to the model, logs "Subscribe return: {}" and returns the id.
int subscribeScreenToModel(void (*callback)(void*));
// Ends the subscription (waiting for a running notification pass) and clears the id.
void unsubscribeScreenFromModel(int& subscriptionId);

// The period of the screens' timeouts.
inline constexpr std::chrono::milliseconds kScreenTimeout{30000};

// A screen's one-shot timeout: fires once, one period after the last start.
class ScreenTimeout {
public:
    explicit ScreenTimeout(void (*callback)());
    ~ScreenTimeout();
    ScreenTimeout(const ScreenTimeout&) = delete;
    ScreenTimeout& operator=(const ScreenTimeout&) = delete;

    void start();
    void stop();
    // Replaces the timer by an idle one with the given period.
    void setPeriod(std::chrono::milliseconds period);

private:
    void (*const callback_)();
    mutable std::mutex mutex_;
    std::unique_ptr<qvn::common::time::Timer> timer_;
};

// Test seam: the period of every screen timeout (production: kScreenTimeout). Call only while
// no screen with a timeout is shown.
void setScreenTimeoutPeriod(std::chrono::milliseconds period);

}  // namespace qvn::display

namespace qvn::display {

// Rows 0 and 1 of the card screens when the station takes payment cards: the RFID pill (style 3)
// and the payment-card pill in the given style. Neither has a callback.
void addCardPills(LargePillDefinition rows[kPillCount], std::int32_t creditCardStyle);

}  // namespace qvn::display
