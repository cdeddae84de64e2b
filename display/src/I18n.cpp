#include "I18n.h"

#include "Catalogue.h"

#include <libintl.h>

#include <cerrno>
#include <clocale>
#include <exception>
#include <mutex>
#include <optional>

#include <qvn/logging/Logger.h>

#include "ui/LvglLock.h"
#include "ui/Ui.h"

namespace qvn::display {

namespace {

const std::shared_ptr<spdlog::logger>& logger() {
    static const auto instance = qvn::logging::getLogger("quillon");
    return instance;
}

// Written by i18nInit before the subscription exists, then only by the model's message thread;
// the mutex is for readers elsewhere (i18nCurrentLanguage).
std::mutex languageMutex;
std::string currentLanguage = "en_GB";
std::string catalogueFolder = kLocaleFolder;
int subscriptionId = 0;

void storeLanguage(const std::string& language) {
    std::lock_guard<std::mutex> lock(languageMutex);
    currentLanguage = language;
}

}  // namespace

std::string i18nCurrentLanguage() {
    std::lock_guard<std::mutex> lock(languageMutex);
    return currentLanguage;
}

void i18nInit() { i18nInit(kLocaleFolder); }

void i18nInit(const std::string& folder) {
    SPDLOG_LOGGER_DEBUG(logger(), "I18N translation file are in {} folder", folder);
    {
        std::lock_guard<std::mutex> lock(languageMutex);
        catalogueFolder = folder;
    }
    storeLanguage(uiModel().getEvseLanguage(1));
    const std::string language = i18nCurrentLanguage();
    SPDLOG_LOGGER_INFO(logger(), "Set language to {}", language);

    const char* bound = ::bindtextdomain(kTextDomain, folder.c_str());
    if (bound == nullptr) {
        SPDLOG_LOGGER_ERROR(logger(), "Binding textdomain failed, returned: {}", errno);
    } else {
        SPDLOG_LOGGER_INFO(logger(), "Binding text domain quillon to {} folder, success", bound);
    }
    ::textdomain(kTextDomain);
    ::bind_textdomain_codeset(kTextDomain, "UTF-8");
    std::setlocale(LC_ALL, "");

    setLocale(language);

    subscriptionId = uiModel().subscribe(Subscriber{modelCallback, nullptr});
    SPDLOG_LOGGER_TRACE(logger(), "Subscribe return: {}", subscriptionId);
}

void setLocale(std::string language) {
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(languageMutex);
        folder = catalogueFolder;
    }
    // gettext trusts a catalogue's tables; a damaged one would make it read outside the file or
    // loop. Such a language shows the keys (the "C" message locale looks up nothing).
    const std::optional<std::string> broken = brokenCatalogue(folder, language, kTextDomain);
    {
        LvglLockGuard lock;
        const std::string name = language + ".UTF-8";
        if (broken) {
            SPDLOG_LOGGER_ERROR(logger(), "Translation catalogue rejected, showing the keys: {}", *broken);
            std::setlocale(LC_MESSAGES, "C");
        } else if (std::setlocale(LC_MESSAGES, name.c_str()) == nullptr) {
            SPDLOG_LOGGER_ERROR(logger(), "Failed to set language {}", language);
        }
    }
    uiRefreshScreen();
}

void modelCallback(void*) {
    // A throwing subscriber would end the model's notification pass for every later subscriber.
    try {
        const std::string language = uiModel().getEvseLanguage(1);
        const std::string previous = i18nCurrentLanguage();
        if (language == previous) return;
        SPDLOG_LOGGER_INFO(logger(), "Language changed on model side from {} to {}", previous, language);
        setLocale(language);
        storeLanguage(language);
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_ERROR(logger(), "Translations model callback failed: {}", e.what());
    }
}

}  // namespace qvn::display
