// The widgets on a headless display: geometry of the title, content, info rows and pills, the
// language list's focus movement, and the content without text.

#include <string>

#include <gtest/gtest.h>

#include "Styles.h"
#include "TestSupport.h"
#include "WidgetTest.h"
#include "helpers/LangList.h"
#include "helpers/LargePill.h"
#include "helpers/Widgets.h"

namespace qvn::display {
namespace {

using test::repoAsset;

int32_t height(lv_obj_t* obj) {
    const lv_area_t a = test::coordsOf(obj);
    return a.y2 - a.y1 + 1;
}

class Widgets : public test::WidgetTest {};

TEST_F(Widgets, TitleShowsPercentSignsLiterally) {
    Title title{};
    titleCreate(&title, "100 % sure %d %s");
    EXPECT_EQ(test::labelText(title.label), "100 % sure %d %s");
    titleSetText(&title, "50 %");
    EXPECT_EQ(test::labelText(title.label), "50 %");
    lv_obj_update_layout(container);
    EXPECT_EQ(test::coordsOf(title.container).y1, 72);
    EXPECT_EQ(height(title.container), 54);
}

TEST_F(Widgets, ContentWithTextAndPicture) {
    Content content{};
    const std::string picture = repoAsset("images/wrench.png");
    contentCreate(&content, "One line", picture.c_str());
    lv_obj_update_layout(container);
    const lv_area_t text = test::coordsOf(content.label);
    const lv_area_t area = test::coordsOf(content.imageArea);
    const lv_area_t image = test::coordsOf(content.image);
    EXPECT_EQ(test::coordsOf(content.container).y1, 126);
    EXPECT_EQ(image.y1, text.y2 + 1 + 24);
    EXPECT_EQ(area.y1, text.y2 + 1);
    EXPECT_EQ(height(content.imageArea), 376 - height(content.label));
    EXPECT_EQ(image.y2 - image.y1 + 1, 180);  // the picture's own height

    // A longer text moves the area and the picture down and shrinks the area by the growth.
    const int32_t oldTextHeight = height(content.label);
    contentSetText(&content, "First line\nSecond line");
    lv_obj_update_layout(container);
    const int32_t growth = height(content.label) - oldTextHeight;
    EXPECT_GT(growth, 0);
    EXPECT_EQ(test::coordsOf(content.imageArea).y1, area.y1 + growth);
    EXPECT_EQ(height(content.imageArea), 376 - height(content.label));
    EXPECT_EQ(test::coordsOf(content.image).y1, image.y1 + growth);
}

TEST_F(Widgets, ContentWithOnlyAPictureCentresIt) {
    Content content{};
    const std::string picture = repoAsset("images/wrench.png");
    contentCreate(&content, nullptr, picture.c_str());
    lv_obj_update_layout(container);
    const lv_area_t box = test::coordsOf(content.container);
    const lv_area_t image = test::coordsOf(content.image);
    EXPECT_NEAR((image.x1 + image.x2) / 2, (box.x1 + box.x2) / 2, 1);
    EXPECT_NEAR((image.y1 + image.y2) / 2, (box.y1 + box.y2) / 2, 1);
    const lv_area_t area = test::coordsOf(content.imageArea);
    EXPECT_EQ(area.y1, box.y1);
    EXPECT_EQ(height(content.imageArea), 425);
    EXPECT_EQ(content.label, nullptr);
}

// A content made without text has no label: setting a text leaves it as it was.
TEST_F(Widgets, SettingTextOnContentWithoutTextChangesNothing) {
    Content content{};
    contentCreate(&content, nullptr, nullptr);
    const uint32_t children = lv_obj_get_child_count(content.container);
    EXPECT_EQ(contentSetText(&content, "ignored"), 0);
    EXPECT_EQ(content.label, nullptr);
    EXPECT_EQ(lv_obj_get_child_count(content.container), children);
    lv_obj_update_layout(container);
    EXPECT_EQ(height(content.imageArea), 425);
}

TEST_F(Widgets, InfoRowValueEndsEightPixelsLeftOfTheUnit) {
    Content content{};
    contentCreate(&content, nullptr, nullptr);
    InfoRow row{};
    const std::string iconSource = repoAsset("icons/energy.png");
    infoRowCreate(&row, contentGetImageArea(&content), iconSource.c_str(), "Energy", "1.50", "kWh");
    lv_obj_update_layout(container);
    EXPECT_EQ(test::coordsOf(row.unitLabel).x1 - test::coordsOf(row.valueLabel).x2 - 1, 8);
    const int32_t shortWidth = lv_obj_get_width(row.valueLabel);

    infoRowSetValue(&row, "12345.67");
    lv_obj_update_layout(container);
    EXPECT_GT(lv_obj_get_width(row.valueLabel), shortWidth);
    EXPECT_EQ(test::coordsOf(row.unitLabel).x1 - test::coordsOf(row.valueLabel).x2 - 1, 8);
    // The icon takes the name's colour.
    EXPECT_EQ(lv_obj_get_style_prop(row.icon, LV_PART_MAIN, LV_STYLE_IMAGE_RECOLOR_OPA).num, LV_OPA_COVER);
    EXPECT_EQ(test::textColour(row.nameLabel), kColorDarkSlate);
}

void noAction(bool) {}

TEST_F(Widgets, PillsSitAtTheScreenEdgesWithinTheirWidthLimits) {
    LargePillDefinition rows[kPillCount];
    rows[0] = {true, PillStyleSelected, repoAsset("icons/rfid.png"), "RFID", noAction};
    rows[1] = {true, PillStyleWhite, repoAsset("icons/credit-card.png"), "A very long label that overflows", nullptr};
    rows[3] = {true, PillStyleFilled, repoAsset("icons/select.png"), "OK", noAction};
    LargePills pills{};
    createLargePill(&pills, container, rows);
    lv_obj_update_layout(container);

    const lv_area_t box = test::coordsOf(pills.container);
    EXPECT_EQ(box.y1, 352);
    EXPECT_EQ(box.y2, 583);
    EXPECT_EQ(pills.items[2].button, nullptr);

    const lv_area_t topLeft = test::coordsOf(pills.items[0].button);
    EXPECT_EQ(topLeft.x1, box.x1 - 46);
    EXPECT_EQ(topLeft.y1, box.y1);
    EXPECT_NE(pills.items[0].selectIcon, nullptr);
    EXPECT_EQ(lv_obj_get_width(pills.items[0].button), 320);

    const lv_area_t topRight = test::coordsOf(pills.items[1].button);
    EXPECT_EQ(topRight.x2, box.x2 + 46);
    EXPECT_EQ(lv_obj_get_width(pills.items[1].button), 406);
    EXPECT_EQ(pills.items[1].selectIcon, nullptr);

    const lv_area_t bottomRight = test::coordsOf(pills.items[3].button);
    EXPECT_EQ(bottomRight.y2, box.y2);
    EXPECT_EQ(lv_obj_get_width(pills.items[3].button), 320);

    // Only the pills with a callback handle keys; the container has the group's focus.
    EXPECT_EQ(lv_obj_get_event_count(pills.container), 2u);
    EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), pills.container);
}

struct LangCase {
    const char* language;
    int active;  // -1: none
    uint32_t firstFocus;
    const char* firstCode;
};

bool focused(LangListItem& item) {
    const lv_color_t c = lv_obj_get_style_prop(item.container, LV_PART_MAIN, LV_STYLE_BG_COLOR).color;
    return c.red == 0x00 && c.green == 0x7B && c.blue == 0xC1 &&
           lv_obj_get_style_prop(item.container, LV_PART_MAIN, LV_STYLE_BG_OPA).num == 255;
}

TEST_F(Widgets, LanguageListMarksTheActiveEntryAndFocusesTheFirstOther) {
    const LangCase cases[] = {
        {"de_DE", 1, 0, "cs_CZ"},
        {"cs_CZ", 0, 1, "de_DE"},
        {"tr_TR", 11, 0, "cs_CZ"},
        {"xx_XX", -1, 0, "cs_CZ"},
        {"", -1, 0, "cs_CZ"},
        {"de-DE", -1, 0, "cs_CZ"},
    };
    for (const LangCase& c : cases) {
        SCOPED_TRACE(c.language);
        model.setEvseLanguageValue(c.language);
        lv_obj_t* parent = test::prepareScreenContainer();
        LangList list{};
        langListCreate(&list, parent);
        for (int i = 0; i < kLanguageCount; ++i) {
            EXPECT_EQ(list.items[i].active, i == c.active) << i;
            EXPECT_EQ(focused(list.items[i]), static_cast<uint32_t>(i) == c.firstFocus) << i;
            EXPECT_EQ(test::imageSource(list.items[i].icon).empty(), i != c.active) << i;
        }
        EXPECT_EQ(list.focused, c.firstFocus);
        EXPECT_STREQ(langListSelectedCode(&list), c.firstCode);
    }
}

TEST_F(Widgets, LanguageFocusWrapsAndSkipsTheActiveEntry) {
    struct Move { const char* language; uint32_t from; int step; uint32_t to; bool scrolledToEnd; };
    const Move moves[] = {
        {"de_DE", 0, +1, 2, false},   // skips the active entry 1
        {"en_GB", 0, -1, 11, true},   // wraps backwards to the end
        {"tr_TR", 0, -1, 10, true},   // ... skipping an active last entry
        {"en_GB", 11, +1, 0, false},  // wraps forwards to the top
        {"cs_CZ", 11, +1, 1, false},  // ... skipping an active first entry
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(std::string(m.language) + " from " + std::to_string(m.from));
        model.setEvseLanguageValue(m.language);
        lv_obj_t* parent = test::prepareScreenContainer();
        LangList list{};
        langListCreate(&list, parent);
        lv_obj_update_layout(parent);
        while (list.focused != m.from) {
            langListNext(&list);
        }
        if (m.step > 0) {
            langListNext(&list);
        } else {
            langListPrev(&list);
        }
        lv_obj_update_layout(parent);
        EXPECT_EQ(list.focused, m.to);
        EXPECT_TRUE(focused(list.items[m.to]));
        EXPECT_FALSE(focused(list.items[m.from]));
        EXPECT_STREQ(langListSelectedCode(&list), languageTable[m.to].code);
        if (m.scrolledToEnd) {
            EXPECT_GT(lv_obj_get_scroll_y(list.container), 0);
        } else if (m.to <= 2) {
            EXPECT_EQ(lv_obj_get_scroll_y(list.container), 0);
        }
    }
}

TEST_F(Widgets, EveryEntryReachableWithoutActiveLanguage) {
    model.setEvseLanguageValue("");
    LangList list{};
    langListCreate(&list, container);
    uint32_t visited = 1u << list.focused;
    for (int i = 0; i < kLanguageCount; ++i) {
        langListNext(&list);
        visited |= 1u << list.focused;
    }
    EXPECT_EQ(visited, 0xFFFu);
}

}  // namespace
}  // namespace qvn::display
