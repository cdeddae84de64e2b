#pragma once

#include "SplashConfig.h"

#include "lvgl.h"

#include <optional>
#include <string>

LV_FONT_DECLARE(fontLight54)

namespace qvn::splash {

struct SplashObjects {
    lv_obj_t* image = nullptr;
    lv_obj_t* spinner = nullptr;
    lv_obj_t* label = nullptr;
};

// A colour key of a configuration object as an LVGL colour ("0x000000" when absent).
lv_color_t readColour(const Deserializer& reader, const Token& object, const std::string& key);

void styleScreen(lv_obj_t* screen, lv_color_t backgroundColor);
// Why the image file is not handed to LVGL: not a regular file of at most 16 MiB, not a PNG, or
// a PNG larger than 4096 x 4096 pixels or 16 MiB decoded; nothing when it is fine.
std::optional<std::string> splashImageProblem(const std::string& path);
// An image without a source (and a line on standard error) when the file has a problem.
lv_obj_t* createImage(lv_obj_t* screen, const ImageSettings& settings);
lv_obj_t* createSpinner(lv_obj_t* screen, const SpinnerSettings& settings);
lv_obj_t* createLabel(lv_obj_t* screen, const LabelSettings& settings);

// Reads the screen's colour and the optional image, spinner and label from the configuration
// and builds them on screen in that order. Throws at the first value it cannot read; what was
// built before stays.
SplashObjects buildSplashScene(const Deserializer& reader, lv_obj_t* screen);

}  // namespace qvn::splash
