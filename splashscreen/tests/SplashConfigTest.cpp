#include "SplashConfig.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>

using namespace qvn::splash;

namespace {

// Each case reads one value from a document and prints it, or the error it raised.
using ValueReader = std::function<std::string(const Deserializer&)>;

std::string show(std::int64_t v) { return std::to_string(v); }
std::string hex(std::uint32_t v) {
    std::ostringstream out;
    out << "0x" << std::hex << v;
    return out.str();
}

const ValueReader width = [](const Deserializer& r) { return show(readDisplaySettings(r).width); };
const ValueReader ports = [](const Deserializer& r) {
    const auto s = readDisplaySettings(r);
    return show(s.framePort) + "," + show(s.keyinputPort);
};
const ValueReader fps = [](const Deserializer& r) { return show(readTargetFps(r)); };
const ValueReader background = [](const Deserializer& r) { return hex(readBackgroundColor(r)); };
const ValueReader image = [](const Deserializer& r) {
    const auto s = readImageSettings(r);
    return s ? s->file + " " + show(s->offsetX) + "," + show(s->offsetY) + " " + show(s->opacity) : "none";
};
const ValueReader spinner = [](const Deserializer& r) {
    const auto s = readSpinnerSettings(r);
    if (!s) return std::string("none");
    return show(s->size) + " " + show(s->offsetX) + "," + show(s->offsetY) + " " + show(s->spinDuration) + " " +
           show(s->indicatorAngle) + " " + hex(s->backgroundColor) + " " + hex(s->indicatorColor) + " " +
           show(s->indicatorWidth) + " " + (s->indicatorRounded ? "rounded" : "square") + " " +
           show(s->backgroundOpacity) + " " + show(s->indicatorOpacity);
};
const ValueReader label = [](const Deserializer& r) {
    const auto s = readLabelSettings(r);
    return s ? s->text + " " + show(s->offsetX) + "," + show(s->offsetY) + " " + hex(s->color) + " " +
                   show(s->opacity)
             : "none";
};

const std::string kDisplay = R"("display": {"width": 1024, "height": 600, "targetFps": 30)";
std::string display(const std::string& extra) { return "{" + kDisplay + extra + "}}"; }
std::string withDisplay(const std::string& members) { return "{" + kDisplay + "}, " + members + "}"; }

struct ConfigCase {
    const char* name;
    std::string json;
    ValueReader read;
    std::string expected;  // the value, or "<exception type>: <text>"
};

std::string run(const ConfigCase& c) {
    try {
        const Deserializer reader(c.json, Deserializer::Options(1));
        return c.read(reader);
    } catch (const std::out_of_range& e) {
        return std::string("out_of_range: ") + e.what();
    } catch (const std::invalid_argument& e) {
        return std::string("invalid_argument: ") + e.what();
    } catch (const std::runtime_error& e) {
        return std::string("runtime_error: ") + e.what();
    }
}

class splashConfig : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(splashConfig, Reads) { EXPECT_EQ(run(GetParam()), GetParam().expected); }

const std::string kOutOfRange = "out_of_range: lwjson::deserializer \"\" value out of range";
const std::string kNotObject = "runtime_error: Cannot get member from a scalar or array";
const std::string kNotScalar = "runtime_error: Cannot get value from a non-scalar or null";

INSTANTIATE_TEST_SUITE_P(
    Values, splashConfig,
    ::testing::Values(
        ConfigCase{"width", display(""), width, "1024"},
        ConfigCase{"width_fraction_truncated", R"({"display": {"width": 1024.5, "height": 600}})", width, "1024"},
        ConfigCase{"width_above_int32", R"({"display": {"width": 2147483648}})", width, kOutOfRange},
        ConfigCase{"width_min_int32", R"({"display": {"width": -2147483648, "height": 1}})", width, "-2147483648"},
        ConfigCase{"width_missing", R"({"display": {"height": 600}})", width,
                   "runtime_error: lwjson::deserializer member \"width\" not found"},
        ConfigCase{"width_null", R"({"display": {"width": null}})", width, kNotScalar},
        ConfigCase{"width_object", R"({"display": {"width": {}}})", width, kNotScalar},
        ConfigCase{"width_no_digits", R"({"display": {"width": "wide"}})", width, "invalid_argument: stoll"},
        ConfigCase{"display_missing", R"({"screen": {}})", width,
                   "runtime_error: lwjson::deserializer member \"display\" not found"},
        ConfigCase{"display_not_object", R"({"display": 5})", width, kNotObject},
        ConfigCase{"ports_default", display(""), ports, "2300,2301"},
        ConfigCase{"ports_given", display(R"(, "framePort": 1, "keyinputPort": 2)"), ports, "1,2"},
        ConfigCase{"fps", display(""), fps, "30"},
        ConfigCase{"fps_1000", R"({"display": {"targetFps": 1000}})", fps, "1000"},
        ConfigCase{"fps_0", R"({"display": {"targetFps": 0}})", fps, "out_of_range: targetFps 0 outside 1 to 1000"},
        ConfigCase{"fps_1001", R"({"display": {"targetFps": 1001}})", fps,
                   "out_of_range: targetFps 1001 outside 1 to 1000"},
        ConfigCase{"fps_negative", R"({"display": {"targetFps": -1}})", fps, kOutOfRange},
        ConfigCase{"fps_above_uint32", R"({"display": {"targetFps": 4294967296}})", fps, kOutOfRange},
        ConfigCase{"background_default", display(""), background, "0x0"},
        ConfigCase{"background_hex", display(R"(, "backgroundColor": "0xff")"), background, "0xff"},
        ConfigCase{"background_hex_upper", display(R"(, "backgroundColor": "0XFF")"), background, "0xff"},
        ConfigCase{"background_decimal", display(R"(, "backgroundColor": "255")"), background, "0xff"},
        ConfigCase{"background_octal", display(R"(, "backgroundColor": "077")"), background, "0x3f"},
        ConfigCase{"background_high_bits_dropped", display(R"(, "backgroundColor": "0xAB123456")"), background,
                   "0x123456"},
        ConfigCase{"background_space_and_tail", display(R"(, "backgroundColor": "  0x10zz")"), background, "0x10"},
        ConfigCase{"background_negative_wraps", display(R"(, "backgroundColor": "-1")"), background, "0xffffff"},
        ConfigCase{"background_hash", display(R"(, "backgroundColor": "#FFFFFF")"), background,
                   "invalid_argument: stoul"},
        ConfigCase{"background_above_uint32", display(R"(, "backgroundColor": "0x100000000")"), background,
                   "out_of_range: stoul"},
        ConfigCase{"background_number", display(R"(, "backgroundColor": 255)"), background, "0xff"},
        ConfigCase{"image_absent", display(""), image, "none"},
        ConfigCase{"image_defaults", withDisplay(R"("image": {"file": "/logo.png"})"), image, "/logo.png 0,0 255"},
        ConfigCase{"image_given", withDisplay(R"("image": {"file": "/l.png", "offsetX": -5, "offsetY": 7, "opacity": 0})"),
                   image, "/l.png -5,7 0"},
        ConfigCase{"image_opacity_256", withDisplay(R"("image": {"file": "/l.png", "opacity": 256})"), image,
                   kOutOfRange},
        ConfigCase{"image_text", withDisplay(R"("image": "/logo.png")"), image, kNotObject},
        ConfigCase{"image_without_file", withDisplay(R"("image": {"opacity": 3})"), image,
                   "runtime_error: lwjson::deserializer member \"file\" not found"},
        ConfigCase{"image_nested_in_display_ignored", display(R"(, "image": {"file": "/x.png"})"), image, "none"},
        ConfigCase{"spinner_defaults", withDisplay(R"("spinner": {"size": 80})"), spinner,
                   "80 0,0 2000 200 0x0 0x0 12 rounded 0 255"},
        ConfigCase{"spinner_given",
                   withDisplay(R"("spinner": {"size": 60, "offsetX": 1, "offsetY": -2, "spinDuration": 1000,
                       "indicatorAngle": 270, "backgroundColor": "0x101010", "indicatorColor": "0xff8800",
                       "indicatorWidth": 6, "indicatorRounded": false, "backgroundOpacity": 128,
                       "indicatorOpacity": 200})"),
                   spinner, "60 1,-2 1000 270 0x101010 0xff8800 6 square 128 200"},
        ConfigCase{"spinner_without_size", withDisplay(R"("spinner": {"offsetX": 1})"), spinner,
                   "runtime_error: lwjson::deserializer member \"size\" not found"},
        ConfigCase{"spinner_rounded_not_boolean", withDisplay(R"("spinner": {"size": 1, "indicatorRounded": 1})"),
                   spinner, "runtime_error: lwjson::deserializer value is not a boolean"},
        ConfigCase{"label_defaults", withDisplay(R"("label": {"text": "Starting"})"), label, "Starting 0,0 0x0 255"},
        ConfigCase{"label_given",
                   withDisplay(R"("label": {"text": "A\nB", "offsetY": 120, "color": "0xFFFFFF", "opacity": 255})"),
                   label, "A\nB 0,120 0xffffff 255"},
        ConfigCase{"label_without_text", withDisplay(R"("label": {"color": "0x1"})"), label,
                   "runtime_error: lwjson::deserializer member \"text\" not found"},
        ConfigCase{"label_text_null", withDisplay(R"("label": {"text": null})"), label, kNotScalar}),
    [](const ::testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

TEST(splashRefreshPeriod, TruncatesToWholeMilliseconds) {
    EXPECT_EQ(refreshPeriod(30).count(), 33);
    EXPECT_EQ(refreshPeriod(60).count(), 16);
    EXPECT_EQ(refreshPeriod(1000).count(), 1);
    EXPECT_EQ(refreshPeriod(1).count(), 1000);
}

}  // namespace
