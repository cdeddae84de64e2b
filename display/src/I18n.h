#pragma once

// Translations: gettext domain "quillon", message locale following the model's language.

#include <string>

namespace qvn::display {

inline constexpr const char* kTextDomain = "quillon";
inline constexpr const char* kLocaleFolder = "/usr/share/qvn/zavi/display/locales/";

// Binds the text domain to the product's locale folder, applies the model's language and
// follows it from then on. The first use of the model: it is created here.
void i18nInit();
// The same with another catalogue folder.
void i18nInit(const std::string& folder);
// Makes `language` (underscore form, e.g. de_DE) the message locale and rebuilds the shown screen.
void setLocale(std::string language);
// The translations' model subscriber.
void modelCallback(void* userData);
// The language applied last.
std::string i18nCurrentLanguage();

}  // namespace qvn::display
