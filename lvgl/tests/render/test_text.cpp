// UTF-8 decoding, line breaking and text measurement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include "fonts/lv_fonts_project.h"
#include "src/misc/lv_text.h"
}

namespace {

struct Utf8Case {
    const char * text;
    uint32_t code;
    uint32_t bytes;
};

TEST(LvglFontUtf8, DecodesOneCharacter)
{
    const Utf8Case cases[] = {
        {"A", 0x41, 1},
        {"\xC3\xA9", 0xE9, 2},                // é
        {"\xC4\x8C", 0x10C, 2},               // Č
        {"\xE2\x82\xAC", 0x20AC, 3},          // €
        {"\xF0\x9F\x98\x80", 0x1F600, 4},     // emoji
        {"\xC3", 0, 1},                       // cut off by the end of the text
        {"\xE2\x82" "A", 0, 1},               // cut off by an ASCII byte
        {"\x80", 0, 1},                       // stray continuation byte
        {"\xFF", 0, 1},                       // invalid lead byte
    };
    for(const auto & c : cases) {
        uint32_t i = 0;
        EXPECT_EQ(_lv_text_encoded_next(c.text, &i), c.code) << c.text;
        EXPECT_EQ(i, c.bytes) << c.text;
    }
}

TEST(LvglFontUtf8, CountsAndStepsBack)
{
    const char * s = "Tu\xCC\x88rk\xC3\xA7" "e";   // combining diaeresis, ç
    EXPECT_EQ(_lv_text_get_encoded_length(s), 7u);
    uint32_t i = static_cast<uint32_t>(std::string(s).size());
    EXPECT_EQ(_lv_text_encoded_prev(s, &i), static_cast<uint32_t>('e'));
    EXPECT_EQ(_lv_text_encoded_prev(s, &i), 0xE7u);
    EXPECT_EQ(i, 6u);
    EXPECT_EQ(_lv_text_get_encoded_length(""), 0u);
}

// Positions count characters, not bytes; the buffer always stays terminated.
TEST(LvglFontUtf8, InsertsAndCutsAtCharacterPositions)
{
    struct Case {
        const char * text;
        uint32_t pos;
        const char * insert;  // nullptr: cut `len` characters instead
        uint32_t len;
        const char * expect;
    };
    const Case cases[] = {
        {"bc", 0, "a", 0, "abc"},
        {"ab", 2, "cd", 0, "abcd"},
        {"ab", 9, "c", 0, "abc"},                      // past the end: appended
        {"\xC3\xA7" "b", 1, "\xE2\x82\xAC", 0, "\xC3\xA7\xE2\x82\xAC" "b"},
        {"ab", 1, "", 0, "ab"},
        {"abcd", 1, nullptr, 2, "ad"},
        {"\xC3\xA7\xE2\x82\xAC" "b", 1, nullptr, 1, "\xC3\xA7" "b"},
        {"abc", 1, nullptr, 50, "a"},                  // longer than the text: cut to the end
        {"abc", 5, nullptr, 1, "abc"},
        {"abc", 0, nullptr, 0, "abc"},
    };
    for(const Case & c : cases) {
        char buf[32] = {};
        std::string(c.text).copy(buf, sizeof buf - 1);
        if(c.insert) _lv_text_ins(buf, c.pos, c.insert);
        else _lv_text_cut(buf, c.pos, c.len);
        EXPECT_STREQ(buf, c.expect) << c.text << " at " << c.pos;
    }
    char buf[4] = "ab";
    _lv_text_ins(buf, 0, nullptr);
    _lv_text_ins(nullptr, 0, "x");
    _lv_text_cut(nullptr, 0, 1);
    EXPECT_STREQ(buf, "ab");
}

int32_t adv(const lv_font_t * f, uint32_t c)
{
    return lv_font_get_glyph_width(f, c, 0);
}

lv_point_t size(const char * text, int32_t letter_space = 0, int32_t line_space = 0, int32_t max_w = LV_COORD_MAX,
                lv_text_flag_t flag = LV_TEXT_FLAG_NONE, const lv_font_t * font = &fontMedium31)
{
    lv_point_t p{-1, -1};
    lv_text_get_size(&p, text, font, letter_space, line_space, max_w, flag);
    return p;
}

TEST(LvglFontTextSize, EmptyTextIsOneLineHigh)
{
    lv_point_t p = size("");
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 31);
}

TEST(LvglFontTextSize, SingleLineIsTheSumOfAdvancesPlusLetterSpace)
{
    const lv_font_t * f = &fontMedium31;
    int32_t w = adv(f, 'A') + adv(f, 'b') + adv(f, 'c');
    EXPECT_EQ(size("Abc").x, w);
    EXPECT_EQ(size("Abc").y, 31);
    EXPECT_EQ(size("Abc", 3).x, w + 2 * 3);   // between characters only
}

TEST(LvglFontTextSize, LineBreaksAndLineSpace)
{
    const lv_font_t * f = &fontMedium31;
    EXPECT_EQ(size("A\nBB").y, 62);
    EXPECT_EQ(size("A\nBB").x, 2 * adv(f, 'B'));
    EXPECT_EQ(size("A\nBB", 0, 5).y, 31 * 2 + 5);
    EXPECT_EQ(size("A\r\nB").y, 62);          // CR LF is one break
    EXPECT_EQ(size("A\rB").y, 62);
    EXPECT_EQ(size("A\n").y, 62);             // a trailing break opens an empty line
    EXPECT_EQ(size("\n\n").y, 93);
}

TEST(LvglFontTextSize, WrapsAtWordBoundaries)
{
    const lv_font_t * f = &fontMedium31;
    int32_t word = adv(f, 'a') * 4;
    // "aaaa aaaa" in a box narrower than both words: two lines; the space that fits stays on the
    // first line and counts in its width.
    lv_point_t p = size("aaaa aaaa", 0, 0, word + adv(f, ' ') + 2);
    EXPECT_EQ(p.y, 62);
    EXPECT_EQ(p.x, word + adv(f, ' '));
    // Wide enough: one line.
    p = size("aaaa aaaa", 0, 0, 2 * word + adv(f, ' '));
    EXPECT_EQ(p.y, 31);
}

TEST(LvglFontTextSize, BreaksAWordLongerThanTheLine)
{
    const lv_font_t * f = &fontMedium31;
    int32_t a = adv(f, 'a');
    lv_point_t p = size("aaaaaa", 0, 0, 3 * a);
    EXPECT_EQ(p.y, 62);
    EXPECT_EQ(p.x, 3 * a);
    // Even a box narrower than one character shows one character per line.
    EXPECT_EQ(size("aaa", 0, 0, 1).y, 93);
}

TEST(LvglFontTextSize, ExpandIgnoresMaxWidth)
{
    lv_point_t narrow = size("aaaa aaaa", 0, 0, 40, LV_TEXT_FLAG_EXPAND);
    EXPECT_EQ(narrow.y, 31);
    EXPECT_EQ(narrow.x, size("aaaa aaaa").x);
}

TEST(LvglFontTextSize, MissingGlyphsTakeThePlaceholderWidth)
{
    // U+4E2D is not in the font: a box half a line wide plus two pixels.
    EXPECT_EQ(size("\xE4\xB8\xAD").x, 31 / 2 + 2);
}

TEST(LvglFontTextSize, NullArguments)
{
    lv_point_t p{5, 5};
    lv_text_get_size(&p, nullptr, &fontMedium31, 0, 0, LV_COORD_MAX, LV_TEXT_FLAG_NONE);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    lv_text_get_size(&p, "abc", nullptr, 0, 0, LV_COORD_MAX, LV_TEXT_FLAG_NONE);
    EXPECT_EQ(p.y, 0);
}

TEST(LvglFontTextNextLine, ReportsLengthAndWidth)
{
    const lv_font_t * f = &fontMedium31;
    int32_t w = 0;
    EXPECT_EQ(_lv_text_get_next_line("ab\ncd", f, 0, LV_COORD_MAX, &w, LV_TEXT_FLAG_NONE), 3u);
    EXPECT_EQ(w, adv(f, 'a') + adv(f, 'b'));
    // The space at a wrap point stays on the first line, with its width.
    uint32_t len = _lv_text_get_next_line("aa bb", f, 0, 2 * adv(f, 'a') + adv(f, ' ') + 1, &w, LV_TEXT_FLAG_NONE);
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(w, 2 * adv(f, 'a') + adv(f, ' '));
}

// Where lines break: a word stays on a line only if the character after it (the space) fits too.
TEST(LvglFontTextNextLine, AWordNeedsRoomForTheSpaceAfterIt)
{
    struct Case {
        const char * text;
        int32_t width;
        std::vector<std::string> lines;
    };
    const lv_font_t * f = &fontMedium31;
    const int32_t a = adv(f, 'a'), sp = adv(f, ' ');
    int32_t upToVehicle = 0;  // "when the vehicle" without the space after it
    for(const char * p = "when the vehicle"; *p != '\0'; ++p) upToVehicle += adv(f, static_cast<uint32_t>(*p));
    const Case cases[] = {
        // "vehicle" itself fits, the space after it does not: the word goes to the next line.
        {"when the vehicle is ready.", upToVehicle, {"when the ", "vehicle is ready."}},
        {"when the vehicle is ready.", upToVehicle + sp, {"when the vehicle ", "is ready."}},
        // "aa aa" exactly as wide as the box: the first word's space does fit, the second word too.
        {"aa aa", 4 * a + sp, {"aa aa"}},
        // One pixel short of "aa " + "aa": the second word moves down.
        {"aa aa", 4 * a + sp - 1, {"aa ", "aa"}},
        // "aa" fits but "aa " does not: the first word of a line is cut only when it alone is too wide.
        {"aa aa", 2 * a, {"aa", " ", "aa"}},
        {"aaaa", 2 * a, {"aa", "aa"}},
        {"a\nb", 1000, {"a\n", "b"}},
    };
    for(const Case & c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.width));
        std::vector<std::string> lines;
        uint32_t pos = 0;
        while(c.text[pos] != '\0') {
            int32_t w = 0;
            uint32_t n = _lv_text_get_next_line(&c.text[pos], f, 0, c.width, &w, LV_TEXT_FLAG_NONE);
            ASSERT_GT(n, 0u);
            lines.emplace_back(&c.text[pos], n);
            pos += n;
        }
        EXPECT_EQ(lines, c.lines);
    }
}

}  // namespace
