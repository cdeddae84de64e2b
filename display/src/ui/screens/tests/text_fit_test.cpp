// The texts of the English catalogue that pills, titles and the battery show, measured against the
// boxes they are shown in: a text that needs more room than its label has wraps, and the lines past
// the box, or the part outside a parent, are cut off on the display.

#include <libintl.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Styles.h"
#include "TestSupport.h"
#include "WidgetTest.h"
#include "helpers/LargePill.h"
#include "helpers/Widgets.h"
#include "screens/Screens.h"

namespace qvn::display {
namespace {

constexpr int32_t kScreenWidth = 1024;
constexpr int32_t kScreenHeight = 600;

using test::repoAsset;

// Reads a quoted .po string, with its continuation lines, starting at `line`.
std::string poString(const std::string& line, std::istream& in) {
    std::string out;
    auto append = [&out](const std::string& quoted) {
        const std::size_t open = quoted.find('"');
        const std::size_t close = quoted.rfind('"');
        for (std::size_t i = open + 1; i < close; ++i) {
            if (quoted[i] == '\\' && i + 1 < close) {
                ++i;
                out += quoted[i] == 'n' ? '\n' : quoted[i];
            } else {
                out += quoted[i];
            }
        }
    };
    append(line);
    while (in.peek() == '"') {
        std::string more;
        std::getline(in, more);
        append(more);
    }
    return out;
}

// The English catalogue's translations whose keys start with `prefix`, from the source catalogue.
std::map<std::string, std::string> englishTexts(const std::string& prefix) {
    std::ifstream in(std::string(QVN_TEST_ASSET_DIR) + "locales/en_GB/quillon.po");
    std::map<std::string, std::string> texts;
    std::string line;
    std::string key;
    while (std::getline(in, line)) {
        if (line.rfind("msgid ", 0) == 0) {
            key = poString(line, in);
        } else if (line.rfind("msgstr ", 0) == 0) {
            const std::string text = poString(line, in);
            if (!key.empty() && key.rfind(prefix, 0) == 0) {
                texts[key] = text.empty() ? key : text;
            }
            key.clear();
        }
    }
    return texts;
}

bool inside(const lv_area_t& inner, const lv_area_t& outer) {
    return inner.x1 >= outer.x1 && inner.y1 >= outer.y1 && inner.x2 <= outer.x2 && inner.y2 <= outer.y2;
}

std::string describe(const lv_area_t& a) {
    std::ostringstream out;
    out << "(" << a.x1 << "," << a.y1 << ")-(" << a.x2 << "," << a.y2 << ")";
    return out.str();
}

// A label shows its whole text when the text fits the label's content box on one line, and the
// label lies inside every ancestor that clips it and inside the display. Returns what cuts the
// text off, or nothing.
std::string cutOff(lv_obj_t* label) {
    lv_obj_update_layout(lv_obj_get_screen(label));
    const char* text = lv_label_get_text(label);
    const lv_font_t* font = lv_obj_get_style_text_font(label, LV_PART_MAIN);
    const int32_t letterSpace = lv_obj_get_style_text_letter_space(label, LV_PART_MAIN);
    const int32_t lineSpace = lv_obj_get_style_text_line_space(label, LV_PART_MAIN);
    std::ostringstream why;

    lv_point_t oneLine{};
    lv_text_get_size(&oneLine, text, font, letterSpace, lineSpace, LV_COORD_MAX, LV_TEXT_FLAG_NONE);
    if (oneLine.y != lv_font_get_line_height(font)) {
        why << "the text has more than one line; ";
    }
    if (oneLine.x > lv_obj_get_content_width(label)) {
        why << "the text is " << oneLine.x << " px wide, its label " << lv_obj_get_content_width(label) << "; ";
    }
    lv_point_t wrapped{};
    lv_text_get_size(&wrapped, text, font, letterSpace, lineSpace, lv_obj_get_content_width(label),
                     LV_TEXT_FLAG_NONE);
    if (wrapped.y > lv_obj_get_content_height(label)) {
        why << "its lines are " << wrapped.y << " px high, its label " << lv_obj_get_content_height(label) << "; ";
    }

    lv_area_t area;
    lv_obj_get_coords(label, &area);
    for (lv_obj_t* parent = lv_obj_get_parent(label); parent != nullptr; parent = lv_obj_get_parent(parent)) {
        lv_area_t box;
        lv_obj_get_coords(parent, &box);
        if (!lv_obj_has_flag(parent, LV_OBJ_FLAG_OVERFLOW_VISIBLE) && !inside(area, box)) {
            why << "the label " << describe(area) << " leaves a parent " << describe(box) << "; ";
        }
    }
    if (!inside(area, lv_area_t{0, 0, kScreenWidth - 1, kScreenHeight - 1})) {
        why << "the label " << describe(area) << " leaves the display; ";
    }
    return why.str();
}

void expectShownWhole(lv_obj_t* label) {
    EXPECT_EQ(cutOff(label), "") << "text \"" << lv_label_get_text(label) << "\"";
}

class TextFit : public test::WidgetTest {
protected:
    void withBatteryLevel(int level) {
        Evse evse = model.evse();
        evse.transaction.batteryLevelLast = level;
        model.setEvse(evse);
    }
};

TEST_F(TextFit, BatteryPercentages) {
    for (int percent : {100, -1, 0, 8, 57, 99}) {
        SCOPED_TRACE(percent);
        container = test::prepareScreenContainer();
        withBatteryLevel(percent);
        Battery battery{};
        batteryCreate(&battery, container);
        EXPECT_EQ(lv_obj_get_width(battery.label), 103);
        EXPECT_EQ(lv_obj_get_height(battery.label), 49);
        expectShownWhole(battery.label);

        batterySetPercent(&battery, 100);
        EXPECT_STREQ(lv_label_get_text(battery.label), "100 %");
        expectShownWhole(battery.label);
    }
}

TEST_F(TextFit, EveryPillTextInEveryPositionAndStyle) {
    const auto texts = englishTexts("LABEL_BUTTON_");
    ASSERT_GE(texts.size(), 10u);
    const std::string icon = repoAsset("icons/stop.png");
    for (const auto& [key, text] : texts) {
        for (int32_t style = 0; style < kPillStyleCount; ++style) {
            SCOPED_TRACE(key + " in style " + std::to_string(style));
            container = test::prepareScreenContainer();
            LargePillDefinition definitions[kPillCount];
            for (LargePillDefinition& definition : definitions) {
                definition.enabled = true;
                definition.style = style;
                definition.icon = icon;
                definition.label = text;
            }
            LargePills pills{};
            createLargePill(&pills, container, definitions);
            for (const LargePillItem& item : pills.items) {
                ASSERT_GT(lv_obj_get_width(item.icon), 0) << "icon not loaded";
                expectShownWhole(item.label);
            }
        }
    }
}

// The check itself: a pill text longer than the widest pill runs out of its button, and a battery
// text wider than its label wraps below it.
TEST_F(TextFit, TextsTooLongForTheirBoxesAreSeen) {
    LargePillDefinition definitions[kPillCount];
    definitions[3].enabled = true;
    definitions[3].icon = repoAsset("icons/stop.png");
    definitions[3].label = "Stop charging and unlock the cable";
    LargePills pills{};
    createLargePill(&pills, container, definitions);
    EXPECT_NE(cutOff(pills.items[3].label).find("leaves a parent"), std::string::npos);

    withBatteryLevel(100);
    Battery battery{};
    batteryCreate(&battery, container);
    lv_label_set_text(battery.label, "100 % full");
    const std::string why = cutOff(battery.label);
    EXPECT_NE(why.find("its label 103"), std::string::npos) << why;
    EXPECT_NE(why.find("its label 49"), std::string::npos) << why;
}

TEST_F(TextFit, EveryTitle) {
    const auto texts = englishTexts("LABEL_TITLE_");
    ASSERT_GE(texts.size(), 10u);
    for (const auto& [key, text] : texts) {
        SCOPED_TRACE(key);
        test::prepareScreenContainer();
        Title title{};
        titleCreate(&title, text.c_str());
        expectShownWhole(title.label);
    }
}

// The charging screen as the station shows it in English at a full battery: the battery label, the
// title and the "stop charging" pill, the widest pill text of the catalogue.
TEST_F(TextFit, ChargingScreenAtAFullBattery) {
    ASSERT_TRUE(test::useEnglishCatalogue()) << "the English catalogue has not been compiled";
    Station station;
    station.specifications.topology = Topology::DC;
    model.setStation(station);
    Evse evse;
    evse.transaction.state = TransactionState::Charging;
    evse.transaction.batteryLevelLast = 100;
    model.setEvse(evse);

    container = test::prepareScreenContainer();
    chargingScreenCreate();
    lv_obj_update_layout(container);
    std::vector<std::string> shown;
    for (lv_obj_t* label : test::ofClass(container, &lv_label_class)) {
        const std::string text = lv_label_get_text(label);
        if (text == "100 %" || text == gettext("LABEL_TITLE_CHARGING") || text == gettext("LABEL_BUTTON_STOPCHARGING") ||
            text == gettext("LABEL_BUTTON_LANGUAGE")) {
            shown.push_back(text);
            expectShownWhole(label);
        }
    }
    EXPECT_EQ(shown.size(), 4u);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Stop charging"), shown.end());
    chargingScreenDestroy();
}

}  // namespace
}  // namespace qvn::display
