// Postponed layout: alignment in the padded content box, align_to, content size, flex and scrolling.
#include "core_test_util.h"

using ctest::coords;

namespace {

class LayoutTest : public ctest::LvglTest {};

struct AlignCase {
    lv_align_t align;
    int32_t x_ofs;
    int32_t y_ofs;
    int32_t exp_x1;  // screen coordinates of the child's top left corner
    int32_t exp_y1;
};

// Parent at (100, 50), 300 x 200, border 2, padding left 10 right 20 top 5 bottom 15:
// content box x 112..377 (266 wide), y 57..232 (176 high). Child 40 x 30.
class AlignInPaddedParent : public LayoutTest, public ::testing::WithParamInterface<AlignCase> {};

TEST_P(AlignInPaddedParent, UsesTheContentBox)
{
    const AlignCase & c = GetParam();
    lv_obj_t * parent = plain(scr, 300, 200);
    lv_obj_set_pos(parent, 100, 50);
    lv_obj_set_style_border_width(parent, 2, 0);
    lv_obj_set_style_pad_left(parent, 10, 0);
    lv_obj_set_style_pad_right(parent, 20, 0);
    lv_obj_set_style_pad_top(parent, 5, 0);
    lv_obj_set_style_pad_bottom(parent, 15, 0);
    lv_obj_t * child = plain(parent, 40, 30);
    lv_obj_align(child, c.align, c.x_ofs, c.y_ofs);
    lv_obj_update_layout(child);
    EXPECT_EQ(coords(child).x1, c.exp_x1);
    EXPECT_EQ(coords(child).y1, c.exp_y1);
    EXPECT_EQ(lv_obj_get_width(child), 40);
    EXPECT_EQ(lv_obj_get_height(child), 30);
}

INSTANTIATE_TEST_SUITE_P(Alignments, AlignInPaddedParent,
                         ::testing::Values(AlignCase{LV_ALIGN_TOP_LEFT, 0, 0, 112, 57},
                                           AlignCase{LV_ALIGN_TOP_MID, 0, 3, 112 + 133 - 20, 60},
                                           AlignCase{LV_ALIGN_TOP_RIGHT, 0, 0, 378 - 40, 57},
                                           AlignCase{LV_ALIGN_LEFT_MID, 0, 0, 112, 57 + 88 - 15},
                                           AlignCase{LV_ALIGN_CENTER, 4, -4, 112 + 133 - 20 + 4, 57 + 88 - 15 - 4},
                                           AlignCase{LV_ALIGN_RIGHT_MID, -6, 0, 378 - 40 - 6, 57 + 88 - 15},
                                           AlignCase{LV_ALIGN_BOTTOM_LEFT, 0, 0, 112, 233 - 30},
                                           AlignCase{LV_ALIGN_BOTTOM_MID, 0, -16, 112 + 133 - 20, 233 - 30 - 16},
                                           AlignCase{LV_ALIGN_BOTTOM_RIGHT, 46, 0, 378 - 40 + 46, 233 - 30}));

TEST_F(LayoutTest, AlignIsKeptWhenTheParentChanges)
{
    lv_obj_t * parent = plain(scr, 200, 100);
    lv_obj_t * child = plain(parent, 20, 10);
    lv_obj_align(child, LV_ALIGN_BOTTOM_RIGHT, 0, 0);
    lv_obj_update_layout(child);
    EXPECT_EQ(coords(child).x1, 180);
    lv_obj_set_size(parent, 400, 300);
    lv_obj_update_layout(child);
    EXPECT_EQ(coords(child).x1, 380);
    EXPECT_EQ(coords(child).y1, 290);
}

TEST_F(LayoutTest, LayoutIsPostponedUntilUpdated)
{
    lv_obj_t * o = plain(scr, 100, 50);
    lv_obj_update_layout(o);
    lv_obj_set_width(o, 300);
    EXPECT_EQ(lv_obj_get_width(o), 100);
    lv_obj_update_layout(o);
    EXPECT_EQ(lv_obj_get_width(o), 300);
}

TEST_F(LayoutTest, AlignToOutBottomMidPlacesOnceBelowTheBase)
{
    lv_obj_t * base = plain(scr, 200, 40);
    lv_obj_set_pos(base, 100, 100);
    lv_obj_t * obj = plain(scr, 60, 20);
    lv_obj_align_to(obj, base, LV_ALIGN_OUT_BOTTOM_MID, 0, 24);
    lv_obj_update_layout(obj);
    EXPECT_EQ(coords(obj).x1, 100 + 100 - 30);
    EXPECT_EQ(coords(obj).y1, 140 + 24);

    // Placed once: moving the base later does not move the object.
    lv_obj_set_pos(base, 300, 300);
    lv_obj_update_layout(obj);
    EXPECT_EQ(coords(obj).x1, 170);
    EXPECT_EQ(coords(obj).y1, 164);
}

TEST_F(LayoutTest, AlignToUsesTheBasesCurrentSizeAfterALayoutUpdate)
{
    // The base's size is still pending when align_to is called: align_to updates the layout first.
    lv_obj_t * parent = plain(scr, 500, 300);
    lv_obj_set_style_pad_all(parent, 10, 0);
    lv_obj_t * unit = lv_label_create(parent);
    lv_label_set_text(unit, "kWh");
    lv_obj_align(unit, LV_ALIGN_RIGHT_MID, 0, 0);
    lv_obj_t * value = lv_label_create(parent);
    lv_label_set_text(value, "12.5");
    lv_obj_align_to(value, unit, LV_ALIGN_OUT_LEFT_MID, -8, 0);
    lv_obj_update_layout(value);
    EXPECT_EQ(coords(value).x2, coords(unit).x1 - 8 - 1);
    EXPECT_EQ(coords(value).y1 + lv_obj_get_height(value) / 2, coords(unit).y1 + lv_obj_get_height(unit) / 2);
}

struct OutCase {
    lv_align_t align;
    int32_t exp_x1;
    int32_t exp_y1;
};

// Base at (200, 100), 100 x 50; object 30 x 10.
class AlignToOutside : public LayoutTest, public ::testing::WithParamInterface<OutCase> {};

TEST_P(AlignToOutside, UsesTheBasesOuterBox)
{
    lv_obj_t * base = plain(scr, 100, 50);
    lv_obj_set_pos(base, 200, 100);
    lv_obj_set_style_pad_all(base, 7, 0);
    lv_obj_t * obj = plain(scr, 30, 10);
    lv_obj_align_to(obj, base, GetParam().align, 0, 0);
    lv_obj_update_layout(obj);
    EXPECT_EQ(coords(obj).x1, GetParam().exp_x1);
    EXPECT_EQ(coords(obj).y1, GetParam().exp_y1);
}

INSTANTIATE_TEST_SUITE_P(Outside, AlignToOutside,
                         ::testing::Values(OutCase{LV_ALIGN_OUT_BOTTOM_MID, 235, 150},
                                           OutCase{LV_ALIGN_OUT_TOP_MID, 235, 90},
                                           OutCase{LV_ALIGN_OUT_LEFT_MID, 170, 120},
                                           OutCase{LV_ALIGN_OUT_LEFT_TOP, 170, 100},
                                           OutCase{LV_ALIGN_OUT_RIGHT_MID, 300, 120},
                                           OutCase{LV_ALIGN_OUT_RIGHT_BOTTOM, 300, 140}));

TEST_F(LayoutTest, ContentSizeFollowsChildrenAndPadding)
{
    lv_obj_t * parent = plain(scr, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
    lv_obj_set_style_pad_all(parent, 5, 0);
    lv_obj_t * a = plain(parent, 50, 20);
    lv_obj_set_pos(a, 10, 0);
    lv_obj_t * b = plain(parent, 30, 40);
    lv_obj_set_pos(b, 0, 30);
    lv_obj_update_layout(parent);
    EXPECT_EQ(lv_obj_get_width(parent), 5 + 60 + 5);
    EXPECT_EQ(lv_obj_get_height(parent), 5 + 70 + 5);
}

TEST_F(LayoutTest, PercentSizeOfTheParentsContentBox)
{
    lv_obj_t * parent = plain(scr, 220, 120);
    lv_obj_set_style_pad_all(parent, 10, 0);
    lv_obj_t * child = plain(parent, lv_pct(50), lv_pct(100));
    lv_obj_update_layout(child);
    EXPECT_EQ(lv_obj_get_width(child), 100);
    EXPECT_EQ(lv_obj_get_height(child), 100);
}

TEST_F(LayoutTest, ThemeGivesPlainObjectsPaddingBorderAndDefaultSize)
{
    lv_obj_t * o = lv_obj_create(scr);
    lv_obj_update_layout(o);
    EXPECT_EQ(lv_obj_get_width(o), LV_DPI_DEF);
    EXPECT_EQ(lv_obj_get_height(o), LV_DPI_DEF);
    EXPECT_EQ(lv_obj_get_style_border_width(o, LV_PART_MAIN), 2);
    EXPECT_EQ(lv_obj_get_style_pad_left(o, LV_PART_MAIN), 20);
    EXPECT_EQ(lv_obj_get_style_radius(o, LV_PART_MAIN), 10);
    EXPECT_EQ(lv_obj_get_content_width(o), LV_DPI_DEF - 2 * 20 - 2 * 2);
}

// The language list: 12 entries of 62 pixels in a 369-pixel column with a 2-pixel border.
class FlexListTest : public LayoutTest {
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        list = lv_obj_create(scr);
        lv_obj_set_flex_flow(list, LV_FLEX_FLOW_COLUMN);
        lv_obj_set_size(list, 326, 369);
        lv_obj_align(list, LV_ALIGN_CENTER, 0, 0);
        lv_obj_set_style_pad_all(list, 0, 0);
        lv_obj_set_style_pad_row(list, 0, 0);
        lv_obj_set_style_border_width(list, 2, 0);
        lv_obj_set_scroll_dir(list, LV_DIR_VER);
        for(int i = 0; i < 12; i++) {
            items[i] = plain(list, lv_pct(100), 62);
        }
        lv_obj_update_layout(list);
    }
    lv_obj_t * list = nullptr;
    lv_obj_t * items[12] = {};
};

TEST_F(FlexListTest, ColumnStacksEntriesFromTheTop)
{
    int32_t top = coords(list).y1 + 2;
    for(int i = 0; i < 12; i++) {
        EXPECT_EQ(coords(items[i]).y1, top + 62 * i) << i;
        EXPECT_EQ(coords(items[i]).x1, coords(list).x1 + 2);
        EXPECT_EQ(lv_obj_get_width(items[i]), 322);
    }
    EXPECT_EQ(lv_obj_get_scroll_y(list), 0);
    EXPECT_EQ(lv_obj_get_scroll_bottom(list), 12 * 62 - 365);
}

TEST_F(FlexListTest, ScrollToViewMovesOnlyAsFarAsNeeded)
{
    // Entry 5 is partly visible (310..372 in a 365-high content box): scrolled by 7.
    lv_obj_scroll_to_view(items[5], LV_ANIM_OFF);
    EXPECT_EQ(lv_obj_get_scroll_y(list), 5 * 62 + 62 - 365);
    EXPECT_EQ(coords(items[5]).y2, coords(list).y2 - 2);

    // The last entry: scrolled to the end.
    lv_obj_scroll_to_view(items[11], LV_ANIM_OFF);
    EXPECT_EQ(lv_obj_get_scroll_y(list), 12 * 62 - 365);
    EXPECT_EQ(lv_obj_get_scroll_bottom(list), 0);

    // A visible entry does not scroll.
    int32_t sy = lv_obj_get_scroll_y(list);
    lv_obj_scroll_to_view(items[9], LV_ANIM_OFF);
    EXPECT_EQ(lv_obj_get_scroll_y(list), sy);

    // Back to the first: at the top again.
    lv_obj_scroll_to_view(items[0], LV_ANIM_OFF);
    EXPECT_EQ(lv_obj_get_scroll_y(list), 0);
    EXPECT_EQ(coords(items[0]).y1, coords(list).y1 + 2);
}

TEST_F(FlexListTest, FlexAlignCentresTheItemsOfARow)
{
    lv_obj_t * row = plain(scr, 300, 100);
    lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW);
    lv_obj_set_flex_align(row, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    lv_obj_set_style_pad_column(row, 10, 0);
    lv_obj_t * a = plain(row, 50, 20);
    lv_obj_t * b = plain(row, 70, 40);
    lv_obj_update_layout(row);
    // 50 + 10 + 70 = 130 wide, centred in 300: starts at 85.
    EXPECT_EQ(coords(a).x1 - coords(row).x1, 85);
    EXPECT_EQ(coords(b).x1 - coords(row).x1, 145);
    EXPECT_EQ(coords(a).y1 - coords(row).y1, 40);
    EXPECT_EQ(coords(b).y1 - coords(row).y1, 30);
}

TEST_F(LayoutTest, FlexGrowSharesTheFreeSpace)
{
    lv_obj_t * row = plain(scr, 300, 50);
    lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW);
    lv_obj_t * fixed = plain(row, 100, 50);
    lv_obj_t * grow1 = plain(row, 10, 50);
    lv_obj_set_flex_grow(grow1, 1);
    lv_obj_t * grow3 = plain(row, 10, 50);
    lv_obj_set_flex_grow(grow3, 3);
    lv_obj_update_layout(row);
    EXPECT_EQ(lv_obj_get_width(fixed), 100);
    EXPECT_EQ(lv_obj_get_width(grow1), 50);
    EXPECT_EQ(lv_obj_get_width(grow3), 150);
    EXPECT_EQ(coords(grow3).x2, coords(row).x2);
}

TEST_F(LayoutTest, HiddenChildrenTakeNoPlaceInFlex)
{
    lv_obj_t * col = plain(scr, 100, LV_SIZE_CONTENT);
    lv_obj_set_flex_flow(col, LV_FLEX_FLOW_COLUMN);
    lv_obj_t * a = plain(col, 100, 30);
    lv_obj_t * b = plain(col, 100, 30);
    lv_obj_t * c = plain(col, 100, 30);
    lv_obj_add_flag(b, LV_OBJ_FLAG_HIDDEN);
    lv_obj_update_layout(col);
    EXPECT_EQ(coords(c).y1, coords(a).y2 + 1);
    EXPECT_EQ(lv_obj_get_height(col), 60);
}

}  // namespace
