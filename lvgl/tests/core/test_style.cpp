// Styles: storage shared by copies, priority of local, added and theme styles, selectors,
// inheritance and defaults.
#include "core_test_util.h"

namespace {

class StyleTest : public ctest::LvglTest {
protected:
    void TearDown() override
    {
        ctest::LvglTest::TearDown();
        lv_style_reset(&s1);
        lv_style_reset(&s2);
    }
    static uint32_t text_color(const lv_obj_t * o)
    {
        return lv_color_to_int(lv_obj_get_style_prop(o, LV_PART_MAIN, LV_STYLE_TEXT_COLOR).color);
    }
    static uint32_t bg_color(const lv_obj_t * o, lv_part_t part = LV_PART_MAIN)
    {
        return lv_color_to_int(lv_obj_get_style_bg_color(o, part));
    }
    lv_style_t s1{};
    lv_style_t s2{};
};

TEST_F(StyleTest, CopyByValueSharesThePropertyStorage)
{
    lv_style_init(&s1);
    lv_style_set_bg_color(&s1, lv_color_hex(0x007BC1));
    lv_style_set_radius(&s1, 160);
    lv_style_t copy = s1;

    lv_style_value_t v;
    ASSERT_EQ(lv_style_get_prop(&copy, LV_STYLE_BG_COLOR, &v), LV_STYLE_RES_FOUND);
    EXPECT_EQ(lv_color_to_int(v.color), 0x007BC1u);
    ASSERT_EQ(lv_style_get_prop(&copy, LV_STYLE_RADIUS, &v), LV_STYLE_RES_FOUND);
    EXPECT_EQ(v.num, 160);

    // Changing an existing property of the original shows through the copy.
    lv_style_set_radius(&s1, 6);
    ASSERT_EQ(lv_style_get_prop(&copy, LV_STYLE_RADIUS, &v), LV_STYLE_RES_FOUND);
    EXPECT_EQ(v.num, 6);

    // An object using the copy sees the original's properties.
    lv_obj_t * o = lv_obj_create(scr);
    lv_obj_add_style(o, &copy, 0);
    EXPECT_EQ(bg_color(o), 0x007BC1u);
    EXPECT_EQ(lv_obj_get_style_radius(o, LV_PART_MAIN), 6);
}

TEST_F(StyleTest, EmptyStyleSetsNothing)
{
    lv_style_init(&s1);
    lv_style_value_t v;
    EXPECT_EQ(lv_style_get_prop(&s1, LV_STYLE_BG_COLOR, &v), LV_STYLE_RES_NOT_FOUND);
    lv_style_t zero{};
    lv_obj_t * o = lv_obj_create(scr);
    lv_obj_add_style(o, &zero, 0);
    EXPECT_EQ(bg_color(o), 0xFFFFFFu);  // the theme's card colour
}

TEST_F(StyleTest, LaterAddedStyleWinsAndAddingAgainMovesIt)
{
    lv_style_init(&s1);
    lv_style_set_bg_color(&s1, lv_color_hex(0x111111));
    lv_style_init(&s2);
    lv_style_set_bg_color(&s2, lv_color_hex(0x222222));
    lv_obj_t * o = lv_obj_create(scr);
    lv_obj_add_style(o, &s1, 0);
    lv_obj_add_style(o, &s2, 0);
    EXPECT_EQ(bg_color(o), 0x222222u);

    // Added again with the same selector: moved to the top, not duplicated.
    lv_obj_add_style(o, &s1, 0);
    EXPECT_EQ(bg_color(o), 0x111111u);
    lv_obj_remove_style(o, &s1, 0);
    EXPECT_EQ(bg_color(o), 0x222222u);
    lv_obj_remove_style(o, &s2, 0);
    EXPECT_EQ(bg_color(o), 0xFFFFFFu);
}

TEST_F(StyleTest, LocalStyleWinsOverAddedStyles)
{
    lv_style_init(&s1);
    lv_style_set_radius(&s1, 160);
    lv_obj_t * o = lv_obj_create(scr);
    lv_obj_set_style_radius(o, 0, 0);
    lv_obj_add_style(o, &s1, 0);
    EXPECT_EQ(lv_obj_get_style_radius(o, LV_PART_MAIN), 0);
    // Properties the added style leaves unset still come from the theme.
    EXPECT_EQ(lv_obj_get_style_border_width(o, LV_PART_MAIN), 2);
}

TEST_F(StyleTest, ReplaceStyleKeepsItsPlace)
{
    lv_style_init(&s1);
    lv_style_set_bg_color(&s1, lv_color_hex(0x111111));
    lv_style_init(&s2);
    lv_style_set_bg_color(&s2, lv_color_hex(0x222222));
    lv_style_t s3;
    lv_style_init(&s3);
    lv_style_set_bg_color(&s3, lv_color_hex(0x333333));
    lv_obj_t * o = lv_obj_create(scr);
    lv_obj_add_style(o, &s1, 0);
    lv_obj_add_style(o, &s2, 0);
    EXPECT_TRUE(lv_obj_replace_style(o, &s1, &s3, 0));
    EXPECT_EQ(bg_color(o), 0x222222u);  // s3 took s1's lower place
    EXPECT_TRUE(lv_obj_replace_style(o, &s2, &s1, 0));
    EXPECT_EQ(bg_color(o), 0x111111u);
    EXPECT_FALSE(lv_obj_replace_style(o, &s2, &s1, 0));
    lv_obj_delete(o);
    lv_style_reset(&s3);
}

TEST_F(StyleTest, SelectorsAddressPartsAndStates)
{
    lv_style_init(&s1);
    lv_style_set_bg_color(&s1, lv_color_hex(0x007BC1));
    lv_style_init(&s2);
    lv_style_set_bg_color(&s2, lv_color_hex(0xFF0000));
    lv_obj_t * bar = lv_bar_create(scr);
    lv_obj_add_style(bar, &s1, LV_PART_INDICATOR);
    lv_obj_add_style(bar, &s2, LV_STATE_CHECKED);
    EXPECT_EQ(bg_color(bar, LV_PART_INDICATOR), 0x007BC1u);
    EXPECT_NE(bg_color(bar, LV_PART_MAIN), 0x007BC1u);
    EXPECT_NE(bg_color(bar, LV_PART_MAIN), 0xFF0000u);
    lv_obj_add_state(bar, LV_STATE_CHECKED);
    EXPECT_EQ(bg_color(bar, LV_PART_MAIN), 0xFF0000u);
    lv_obj_remove_state(bar, LV_STATE_CHECKED);
    EXPECT_NE(bg_color(bar, LV_PART_MAIN), 0xFF0000u);
}

TEST_F(StyleTest, TextColourIsInheritedFromTheParentsMainPart)
{
    lv_style_init(&s1);
    lv_style_set_text_color(&s1, lv_color_hex(0x424E54));
    lv_style_set_bg_color(&s1, lv_color_hex(0x123456));
    lv_obj_t * parent = lv_obj_create(scr);
    lv_obj_add_style(parent, &s1, 0);
    lv_obj_t * mid = lv_obj_create(parent);
    lv_obj_remove_style_all(mid);
    lv_obj_t * label = lv_label_create(mid);
    EXPECT_EQ(text_color(label), 0x424E54u);
    // Not inheritable: the background colour comes from the label's own styles or the default.
    EXPECT_EQ(bg_color(label), 0xFFFFFFu);
    lv_obj_set_style_text_color(label, lv_color_hex(0xFFFFFF), 0);
    EXPECT_EQ(text_color(label), 0xFFFFFFu);
}

TEST_F(StyleTest, ThemeTextColourOfPlainObjectsStopsInheritance)
{
    lv_style_init(&s1);
    lv_style_set_text_color(&s1, lv_color_hex(0xCA3C3D));
    lv_obj_add_style(scr, &s1, 0);
    lv_obj_t * card = lv_obj_create(scr);  // the theme's card style sets a text colour
    lv_obj_t * label = lv_label_create(card);
    EXPECT_EQ(text_color(label), 0x212121u);
    lv_obj_t * direct = lv_label_create(scr);
    EXPECT_EQ(text_color(direct), 0xCA3C3Du);
}

TEST_F(StyleTest, DefaultsWhenNothingSetsAProperty)
{
    lv_obj_t * o = lv_obj_create(scr);
    lv_obj_remove_style_all(o);
    EXPECT_EQ(lv_obj_get_style_bg_opa(o, LV_PART_MAIN), LV_OPA_TRANSP);
    EXPECT_EQ(lv_obj_get_style_text_opa(o, LV_PART_MAIN), LV_OPA_COVER);
    EXPECT_EQ(lv_obj_get_style_text_font(o, LV_PART_MAIN), &fontMedium31);  // from the screen
    EXPECT_EQ(lv_obj_get_style_max_width(o, LV_PART_MAIN), LV_COORD_MAX);
    EXPECT_EQ(lv_obj_get_style_image_recolor_opa(o, LV_PART_MAIN), LV_OPA_TRANSP);
    lv_obj_t * top = lv_layer_top();
    EXPECT_EQ(lv_obj_get_style_text_font(top, LV_PART_MAIN), LV_FONT_DEFAULT);
}

TEST_F(StyleTest, DefaultThemeColoursAndGeometry)
{
    lv_obj_t * btn = lv_button_create(scr);
    EXPECT_EQ(bg_color(btn), lv_color_to_int(lv_palette_main(LV_PALETTE_BLUE)));
    EXPECT_EQ(text_color(btn), 0xFFFFFFu);
    EXPECT_EQ(lv_obj_get_style_radius(btn, LV_PART_MAIN), 13);
    EXPECT_EQ(lv_obj_get_style_pad_left(btn, LV_PART_MAIN), 20);
    EXPECT_EQ(lv_obj_get_style_pad_top(btn, LV_PART_MAIN), 11);

    lv_obj_t * bar = lv_bar_create(scr);
    EXPECT_EQ(lv_obj_get_style_radius(bar, LV_PART_MAIN), LV_RADIUS_CIRCLE);
    EXPECT_EQ(lv_obj_get_style_bg_opa(bar, LV_PART_MAIN), LV_OPA_20);
    EXPECT_EQ(bg_color(bar, LV_PART_INDICATOR), lv_color_to_int(lv_palette_main(LV_PALETTE_BLUE)));

    lv_obj_t * spinner = lv_spinner_create(scr);
    EXPECT_EQ(lv_obj_get_style_arc_width(spinner, LV_PART_MAIN), 12);
    EXPECT_TRUE(lv_obj_get_style_arc_rounded(spinner, LV_PART_INDICATOR));
    EXPECT_EQ(lv_color_to_int(lv_obj_get_style_arc_color(spinner, LV_PART_INDICATOR)),
              lv_color_to_int(lv_palette_main(LV_PALETTE_BLUE)));

    EXPECT_EQ(lv_color_to_int(lv_theme_get_color_secondary(btn)), lv_color_to_int(lv_palette_main(LV_PALETTE_RED)));
    EXPECT_EQ(bg_color(scr), 0xF5F5F5u);
    EXPECT_EQ(lv_obj_get_style_bg_opa(lv_layer_sys(), LV_PART_MAIN), LV_OPA_TRANSP);
}

TEST_F(StyleTest, RemoveStyleAllDropsThemeAndLocalStyles)
{
    lv_obj_t * o = lv_obj_create(scr);
    lv_obj_set_style_radius(o, 5, 0);
    lv_obj_remove_style_all(o);
    EXPECT_EQ(lv_obj_get_style_radius(o, LV_PART_MAIN), 0);
    EXPECT_EQ(lv_obj_get_style_border_width(o, LV_PART_MAIN), 0);
    EXPECT_EQ(lv_obj_get_style_pad_left(o, LV_PART_MAIN), 0);
}

TEST_F(StyleTest, RemovePropAndResetFreeTheStorage)
{
    lv_style_init(&s1);
    lv_style_set_pad_left(&s1, 1);
    lv_style_set_pad_right(&s1, 2);
    EXPECT_TRUE(lv_style_remove_prop(&s1, LV_STYLE_PAD_LEFT));
    EXPECT_FALSE(lv_style_remove_prop(&s1, LV_STYLE_PAD_LEFT));
    lv_style_value_t v;
    EXPECT_EQ(lv_style_get_prop(&s1, LV_STYLE_PAD_RIGHT, &v), LV_STYLE_RES_FOUND);
    EXPECT_EQ(v.num, 2);
    lv_style_reset(&s1);
    EXPECT_TRUE(lv_style_is_empty(&s1));
}

}  // namespace
