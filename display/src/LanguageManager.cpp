#include "LanguageManager.h"

#include <algorithm>

namespace qvn::display {

std::string toDashLanguageCode(const std::string& language) {
    std::string result = language;
    std::replace(result.begin(), result.end(), '_', '-');
    return result;
}

std::string toUnderscoreLanguageCode(const std::string& language) {
    std::string result = language;
    std::replace(result.begin(), result.end(), '-', '_');
    return result;
}

LanguageManager::LanguageManager(const std::string& defaultLanguage,
                                 std::chrono::milliseconds revertDelay, ChangeCallback onChange)
    : defaultLanguage(defaultLanguage),
      displayLanguage(defaultLanguage),
      onChange(std::move(onChange)),
      revertTimer([this] { onRevertTimeout(); }, revertDelay, common::time::Timer::Recurrence::OneShot) {}

LanguageManager::~LanguageManager() = default;

std::string LanguageManager::getLanguage() const {
    std::lock_guard<std::mutex> lock(mutex);
    return displayLanguage;
}

void LanguageManager::setDefaultLanguage(const std::string& language) {
    if (language.empty()) return;
    std::unique_lock<std::mutex> lock(mutex);
    if (language == defaultLanguage) return;
    defaultLanguage = language;
    revertTimer.stop();
    revertPending = false;
    changeLanguage(language, lock);
}

void LanguageManager::chooseLanguage(const std::string& language) {
    std::unique_lock<std::mutex> lock(mutex);
    revertTimer.start();
    revertPending = true;
    changeLanguage(language, lock);
}

void LanguageManager::restartRevertTimerIfNotDefault() {
    std::lock_guard<std::mutex> lock(mutex);
    if (displayLanguage != defaultLanguage) {
        revertTimer.start();
        revertPending = true;
    }
}

bool LanguageManager::isRevertPending() const {
    std::lock_guard<std::mutex> lock(mutex);
    return revertPending;
}

void LanguageManager::changeLanguage(const std::string& language, std::unique_lock<std::mutex>& lock) {
    if (language == displayLanguage) return;
    displayLanguage = language;
    lock.unlock();
    if (onChange) onChange(language);
}

void LanguageManager::onRevertTimeout() {
    std::unique_lock<std::mutex> lock(mutex);
    revertTimer.stop();
    revertPending = false;
    const std::string language = defaultLanguage;
    changeLanguage(language, lock);
}

}  // namespace qvn::display
