// The texts of the English catalogue that pills, titles and the battery show, measured against the
// boxes they are shown in: a text that needs more room than its label has wraps, and the lines past
// the box, or the part outside a parent, are cut off on the display.

#include <libintl.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <functional>
#include <climits>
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

// Every value a displayed channel can hold, at its ends, on the two screens that show numbers:
// nothing runs over its neighbours or out of its row, and the battery shows an unknown level for
// a level outside 0 to 100.
TEST_F(TextFit, ExtremeChannelValuesStayInTheirBoxes) {
    const double huge = 1e300;
    const double endOf32BitSeconds = 4294967295.0;
    const struct {
        const char* channel;
        std::function<void(Transaction&)> set;
    } cases[] = {
        {"BatteryLevelLast INT32_MAX", [](Transaction& t) { t.batteryLevelLast = INT32_MAX; }},
        {"BatteryLevelLast 30000000", [](Transaction& t) { t.batteryLevelLast = 30000000; }},
        {"BatteryLevelLast 101", [](Transaction& t) { t.batteryLevelLast = 101; }},
        {"BatteryLevelLast INT32_MIN", [](Transaction& t) { t.batteryLevelLast = INT32_MIN; }},
        {"EnergyMeterLast 1e300", [=](Transaction& t) { t.energyMeterLast = huge; }},
        {"EnergyMeterLast -1e300", [=](Transaction& t) { t.energyMeterLast = -huge; }},
        {"EnergyMeterStart -1e300", [=](Transaction& t) { t.energyMeterStart = -huge; }},
        {"EnergyMeterLast DBL_MAX, start -DBL_MAX",
         [](Transaction& t) {
             t.energyMeterLast = std::numeric_limits<double>::max();
             t.energyMeterStart = -std::numeric_limits<double>::max();
         }},
        {"ActivePower FLT_MAX", [](Transaction& t) { t.instantaneousActivePower = std::numeric_limits<float>::max(); }},
        {"ActivePower -FLT_MAX", [](Transaction& t) { t.instantaneousActivePower = -std::numeric_limits<float>::max(); }},
        {"ActivePower infinite", [](Transaction& t) { t.instantaneousActivePower = std::numeric_limits<float>::infinity(); }},
        {"Cost FLT_MAX", [](Transaction& t) { t.cost = std::numeric_limits<float>::max(); }},
        {"TimeStart 1, TimeLast end of 32-bit seconds",
         [=](Transaction& t) {
             t.timeStart = common::time::UnixTime(1.0, 0);
             t.timeLast = common::time::UnixTime(endOf32BitSeconds, 0);
         }},
        {"TimeStart end of 32-bit seconds, TimeLast 0",
         [=](Transaction& t) {
             t.timeStart = common::time::UnixTime(endOf32BitSeconds, 0);
             t.timeLast = common::time::UnixTime(0.0, 0);
         }},
    };
    const struct {
        const char* name;
        int (*create)();
        int (*destroy)();
    } screens[] = {{"charging", chargingScreenCreate, chargingScreenDestroy},
                   {"charging result", chargingResultScreenCreate, chargingResultScreenDestroy}};
    Station station;
    station.specifications.topology = Topology::DC;  // the battery is shown at any level
    model.setStation(station);
    for (const auto& screen : screens) {
        for (const auto& c : cases) {
          for (const bool whenCreated : {true, false}) {
            SCOPED_TRACE(std::string(screen.name) + " screen, " + c.channel + (whenCreated ? ", when created" : ", on a change"));
            Evse evse;
            evse.transaction.state = TransactionState::Charging;
            evse.transaction.batteryLevelLast = 50;
            evse.transaction.energyMeterStart = 0.0;
            evse.transaction.energyMeterLast = 1500.0;
            evse.transaction.instantaneousActivePower = 7400.0f;
            evse.transaction.timeStart = common::time::UnixTime(1000.0, 0);
            evse.transaction.timeLast = common::time::UnixTime(4600.0, 0);
            if (whenCreated) c.set(evse.transaction);
            model.setEvse(evse);
            container = test::prepareScreenContainer();
            screen.create();
            if (!whenCreated) {
                c.set(evse.transaction);
                model.setEvse(evse);
                model.notify();
            }
            lv_obj_update_layout(container);

            for (lv_obj_t* bar : test::ofClass(container, &lv_bar_class)) {
                EXPECT_GE(lv_bar_get_value(bar), 0);
                EXPECT_LE(lv_bar_get_value(bar), 100);
                for (lv_obj_t* label : test::ofClass(bar, &lv_label_class)) {
                    const std::string text = lv_label_get_text(label);
                    const int level = evse.transaction.batteryLevelLast;
                    EXPECT_EQ(text, level >= 0 && level <= 100 ? std::to_string(level) + " %" : "-1 %");
                    expectShownWhole(label);
                }
            }
            // Each row: icon, name, unit and value side by side within the row.
            for (lv_obj_t* row : test::ofClass(container, &lv_obj_class)) {
                if (lv_obj_get_child_count(row) != 4) continue;
                lv_obj_t* name = lv_obj_get_child(row, 1);
                lv_obj_t* unit = lv_obj_get_child(row, 2);
                lv_obj_t* value = lv_obj_get_child(row, 3);
                if (!lv_obj_check_type(name, &lv_label_class) || !lv_obj_check_type(value, &lv_label_class)) continue;
                lv_area_t box, nameArea, unitArea, valueArea;
                lv_obj_get_coords(row, &box);
                lv_obj_get_coords(name, &nameArea);
                lv_obj_get_coords(unit, &unitArea);
                lv_obj_get_coords(value, &valueArea);
                const std::string shown = lv_label_get_text(value);
                EXPECT_GT(valueArea.x1, nameArea.x2) << shown;
                EXPECT_LT(valueArea.x2, unitArea.x1) << shown;
                EXPECT_GE(valueArea.x1, box.x1) << shown;
                EXPECT_LE(unitArea.x2, box.x2) << shown;
                EXPECT_EQ(valueArea.y2 - valueArea.y1, unitArea.y2 - unitArea.y1) << shown;
            }
            screen.destroy();
          }
        }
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
