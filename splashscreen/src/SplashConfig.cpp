#include "SplashConfig.h"

#include <cctype>
#include <limits>
#include <stdexcept>

namespace qvn::splash {

namespace {

template <typename T>
T optionalValue(const Deserializer& reader, const Token& object, const std::string& key, T fallback) {
    const Token* member = reader.findMember(object, key);
    return member == nullptr ? fallback : reader.extractValue<T>(*member);
}

const Token* optionalObject(const Deserializer& reader, const std::string& key) {
    return reader.findMember(reader.root(), key);
}

}  // namespace

std::uint32_t parseColourNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) {
        throw std::invalid_argument("stoul");
    }
    // The digits start here, so std::stoull sees no second sign; base 0 picks 0x / 0 / decimal.
    unsigned long long magnitude = 0;
    try {
        magnitude = std::stoull(text.substr(i), nullptr, 0);
    } catch (const std::out_of_range&) {
        throw std::out_of_range("stoul");
    }
    if (magnitude > std::numeric_limits<std::uint32_t>::max()) {
        throw std::out_of_range("stoul");
    }
    const auto value = static_cast<std::uint32_t>(magnitude);
    return negative ? static_cast<std::uint32_t>(0u - value) : value;
}

std::uint32_t readColourValue(const Deserializer& reader, const Token& object, const std::string& key) {
    const std::string text = optionalValue<std::string>(reader, object, key, "0x000000");
    return parseColourNumber(text) & 0xFFFFFFu;
}

DisplaySettings readDisplaySettings(const Deserializer& reader) {
    const Token& display = reader.getMember(reader.root(), "display");
    DisplaySettings settings;
    settings.width = reader.extractMember<std::int32_t>(display, "width");
    settings.height = reader.extractMember<std::int32_t>(display, "height");
    settings.framePort = optionalValue<std::int32_t>(reader, display, "framePort", settings.framePort);
    settings.keyinputPort = optionalValue<std::int32_t>(reader, display, "keyinputPort", settings.keyinputPort);
    return settings;
}

std::uint32_t readTargetFps(const Deserializer& reader) {
    const Token& display = reader.getMember(reader.root(), "display");
    const auto fps = reader.extractMember<std::uint32_t>(display, "targetFps");
    if (fps < kMinTargetFps || fps > kMaxTargetFps) {
        throw std::out_of_range("targetFps " + std::to_string(fps) + " outside 1 to 1000");
    }
    return fps;
}

std::uint32_t readBackgroundColor(const Deserializer& reader) {
    return readColourValue(reader, reader.getMember(reader.root(), "display"), "backgroundColor");
}

std::optional<ImageSettings> readImageSettings(const Deserializer& reader) {
    const Token* image = optionalObject(reader, "image");
    if (image == nullptr) {
        return std::nullopt;
    }
    ImageSettings settings;
    settings.file = reader.extractMember<std::string>(*image, "file");
    settings.offsetX = optionalValue<std::int32_t>(reader, *image, "offsetX", settings.offsetX);
    settings.offsetY = optionalValue<std::int32_t>(reader, *image, "offsetY", settings.offsetY);
    settings.opacity = optionalValue<std::uint8_t>(reader, *image, "opacity", settings.opacity);
    return settings;
}

std::optional<SpinnerSettings> readSpinnerSettings(const Deserializer& reader) {
    const Token* spinner = optionalObject(reader, "spinner");
    if (spinner == nullptr) {
        return std::nullopt;
    }
    SpinnerSettings s;
    s.size = reader.extractMember<std::int32_t>(*spinner, "size");
    s.offsetX = optionalValue<std::int32_t>(reader, *spinner, "offsetX", s.offsetX);
    s.offsetY = optionalValue<std::int32_t>(reader, *spinner, "offsetY", s.offsetY);
    s.spinDuration = optionalValue<std::uint32_t>(reader, *spinner, "spinDuration", s.spinDuration);
    s.indicatorAngle = optionalValue<std::uint32_t>(reader, *spinner, "indicatorAngle", s.indicatorAngle);
    s.backgroundColor = readColourValue(reader, *spinner, "backgroundColor");
    s.indicatorColor = readColourValue(reader, *spinner, "indicatorColor");
    s.indicatorWidth = optionalValue<std::int32_t>(reader, *spinner, "indicatorWidth", s.indicatorWidth);
    s.indicatorRounded = optionalValue<bool>(reader, *spinner, "indicatorRounded", s.indicatorRounded);
    s.backgroundOpacity = optionalValue<std::uint8_t>(reader, *spinner, "backgroundOpacity", s.backgroundOpacity);
    s.indicatorOpacity = optionalValue<std::uint8_t>(reader, *spinner, "indicatorOpacity", s.indicatorOpacity);
    return s;
}

std::optional<LabelSettings> readLabelSettings(const Deserializer& reader) {
    const Token* label = optionalObject(reader, "label");
    if (label == nullptr) {
        return std::nullopt;
    }
    LabelSettings s;
    s.text = reader.extractMember<std::string>(*label, "text");
    s.offsetX = optionalValue<std::int32_t>(reader, *label, "offsetX", s.offsetX);
    s.offsetY = optionalValue<std::int32_t>(reader, *label, "offsetY", s.offsetY);
    s.color = readColourValue(reader, *label, "color");
    s.opacity = optionalValue<std::uint8_t>(reader, *label, "opacity", s.opacity);
    return s;
}

std::chrono::milliseconds refreshPeriod(std::uint32_t targetFps) {
    return std::chrono::milliseconds(1000u / targetFps);
}

}  // namespace qvn::splash
