#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include <qvn/common/time/Timer.h>

namespace qvn::display {
namespace vrx {
struct VrxModelTestPeer;
}

// de_DE -> de-DE (the data store's form)
std::string toDashLanguageCode(const std::string& language);
// de-DE -> de_DE (the UI's form)
std::string toUnderscoreLanguageCode(const std::string& language);

// The display language: a default from the display configuration, the language now shown, and
// a one-shot timer that brings the default back after a delay.
class LanguageManager {
public:
    using ChangeCallback = std::function<void(const std::string& language)>;

    LanguageManager(const std::string& defaultLanguage, std::chrono::milliseconds revertDelay,
                    ChangeCallback onChange);
    ~LanguageManager();

    LanguageManager(const LanguageManager&) = delete;
    LanguageManager& operator=(const LanguageManager&) = delete;

    std::string getLanguage() const;

    // An empty text is ignored. A new default is shown at once and stops the revert timer.
    void setDefaultLanguage(const std::string& language);

    // The user's choice: (re)starts the revert timer and shows the language.
    void chooseLanguage(const std::string& language);

    // (Re)starts the revert timer when a language other than the default is shown.
    void restartRevertTimerIfNotDefault();

    // Whether a revert to the default is due.
    bool isRevertPending() const;

private:
    friend struct ::qvn::display::vrx::VrxModelTestPeer;

    // Called with `lock` holding `mutex`; releases it before calling `onChange` when the
    // language changes.
    void changeLanguage(const std::string& language, std::unique_lock<std::mutex>& lock);
    void onRevertTimeout();

    std::string defaultLanguage;
    std::string displayLanguage;
    ChangeCallback onChange;
    mutable std::mutex mutex;
    // Whether revertTimer was started and has neither fired nor been stopped since; kept here
    // because the timer itself does not tell.
    bool revertPending = false;
    // Declared last so that it is destroyed first: its destructor waits for a running
    // callback, which uses the members above.
    common::time::Timer revertTimer;
};

}  // namespace qvn::display
