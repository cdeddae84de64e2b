#pragma once

// Where the display's pictures live, and the mark for message keys in tables.

#include <string>

// Marks a message key that is translated later, where it is used (the catalogue template is
// extracted from gettext() calls and from these marks).
#ifndef N_
#define N_(key) key
#endif

namespace qvn::display {

inline constexpr const char* kAssetFolder = "/usr/share/qvn/zavi/display/assets/";

// The LVGL image source of an asset: "A:" (LVGL's file-system drive), the asset folder and the
// relative name, e.g. "icons/languages.png".
inline std::string assetSource(const char* relativeName) {
    return std::string("A:") + kAssetFolder + relativeName;
}

}  // namespace qvn::display
