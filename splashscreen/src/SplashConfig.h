#pragma once

#include <qvn/common/lwjson/Deserializer.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace qvn::splash {

using qvn::common::lwjson::Deserializer;
using qvn::common::lwjson::Token;

inline constexpr const char* kConfigPath = "/usr/share/qvn/splashscreen/config.json";

struct DisplaySettings {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t framePort = 2300;
    std::int32_t keyinputPort = 2301;
};

struct ImageSettings {
    std::string file;
    std::int32_t offsetX = 0;
    std::int32_t offsetY = 0;
    std::uint8_t opacity = 255;
};

struct SpinnerSettings {
    std::int32_t size = 0;
    std::int32_t offsetX = 0;
    std::int32_t offsetY = 0;
    std::uint32_t spinDuration = 2000;
    std::uint32_t indicatorAngle = 200;
    std::uint32_t backgroundColor = 0x000000;
    std::uint32_t indicatorColor = 0x000000;
    std::int32_t indicatorWidth = 12;
    bool indicatorRounded = true;
    std::uint8_t backgroundOpacity = 0;
    std::uint8_t indicatorOpacity = 255;
};

struct LabelSettings {
    std::string text;
    std::int32_t offsetX = 0;
    std::int32_t offsetY = 0;
    std::uint32_t color = 0x000000;
    std::uint8_t opacity = 255;
};

// Refresh rates the program accepts; outside them the period would be infinite or 0 ms.
inline constexpr std::uint32_t kMinTargetFps = 1;
inline constexpr std::uint32_t kMaxTargetFps = 1000;

// Each reader throws at the first key it cannot read, in the order the keys are listed in
// the settings above (std::runtime_error, std::invalid_argument or std::out_of_range).

// display.width, display.height, display.framePort, display.keyinputPort.
DisplaySettings readDisplaySettings(const Deserializer& reader);
// display.targetFps, rejected with std::out_of_range outside 1 to 1000.
std::uint32_t readTargetFps(const Deserializer& reader);
// display.backgroundColor as 0xRRGGBB.
std::uint32_t readBackgroundColor(const Deserializer& reader);
// The optional top-level objects; empty when absent.
std::optional<ImageSettings> readImageSettings(const Deserializer& reader);
std::optional<SpinnerSettings> readSpinnerSettings(const Deserializer& reader);
std::optional<LabelSettings> readLabelSettings(const Deserializer& reader);

// A colour key of an object ("0x000000" when absent): the text read as an unsigned number in C
// notation (base 0, as std::stoul does on the 32-bit target), bits above 23 dropped.
std::uint32_t readColourValue(const Deserializer& reader, const Token& object, const std::string& key);
// The number of a colour text, as std::stoul(text, nullptr, 0) with a 32-bit unsigned long.
std::uint32_t parseColourNumber(const std::string& text);

// The LVGL handler period for a refresh rate: 1000 / targetFps ms, truncated.
std::chrono::milliseconds refreshPeriod(std::uint32_t targetFps);

}  // namespace qvn::splash
