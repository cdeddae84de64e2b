// Image sources: "A:" PNG files through libpng with a cache, and C-array images.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "render_test_util.h"

extern "C" {
#include "src/libs/lv_image_source.h"
}

namespace {

class LvglRenderImageSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        lv_image_source_cache_drop();
        // 5 x 3: pixel (x, y) has red = 40 * x, green = 80 * y, alpha 255 except the last column (alpha 0).
        std::vector<uint8_t> rgba(5 * 3 * 4);
        for(int y = 0; y < 3; y++)
            for(int x = 0; x < 5; x++) {
                uint8_t * p = &rgba[(y * 5 + x) * 4];
                p[0] = static_cast<uint8_t>(40 * x);
                p[1] = static_cast<uint8_t>(80 * y);
                p[2] = 7;
                p[3] = x == 4 ? 0 : 255;
            }
        path_ = dir_.path() + "/icon.png";
        ASSERT_TRUE(rtest::writeRgbaPng(path_, 5, 3, rgba));
        src_ = "A:" + path_;
    }
    void TearDown() override { lv_image_source_cache_drop(); }

    rtest::TempDir dir_;
    std::string path_;
    std::string src_;
};

TEST_F(LvglRenderImageSource, SizeFromTheHeader)
{
    int32_t w = 0, h = 0;
    ASSERT_EQ(lv_image_source_get_size(src_.c_str(), &w, &h), LV_RESULT_OK);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
}

TEST_F(LvglRenderImageSource, DecodesToArgb8888)
{
    lv_image_source_decoded_t img;
    ASSERT_EQ(lv_image_source_open(src_.c_str(), &img), LV_RESULT_OK);
    ASSERT_EQ(img.w, 5);
    ASSERT_EQ(img.h, 3);
    EXPECT_EQ(img.argb[0], 0xFF000007u);
    EXPECT_EQ(img.argb[1 * 5 + 2], 0xFF505007u);   // r 80, g 80
    EXPECT_EQ(img.argb[2 * 5 + 4] >> 24, 0u);       // transparent column
    lv_image_source_close(&img);
}

TEST_F(LvglRenderImageSource, DecodedImagesAreCached)
{
    lv_image_source_decoded_t a, b;
    ASSERT_EQ(lv_image_source_open(src_.c_str(), &a), LV_RESULT_OK);
    ASSERT_EQ(lv_image_source_open(src_.c_str(), &b), LV_RESULT_OK);
    EXPECT_EQ(a.argb, b.argb);
    lv_image_source_close(&a);
    lv_image_source_close(&b);
    // Still cached after closing, until dropped.
    lv_image_source_decoded_t c;
    ASSERT_EQ(lv_image_source_open(src_.c_str(), &c), LV_RESULT_OK);
    lv_image_source_close(&c);
}

TEST_F(LvglRenderImageSource, ManyFilesEvictOldEntriesButKeepOpenOnes)
{
    lv_image_source_decoded_t held;
    ASSERT_EQ(lv_image_source_open(src_.c_str(), &held), LV_RESULT_OK);
    std::vector<uint8_t> px(4, 255);
    for(int i = 0; i < LV_IMAGE_SOURCE_CACHE_SIZE + 4; i++) {
        std::string p = dir_.path() + "/f" + std::to_string(i) + ".png";
        ASSERT_TRUE(rtest::writeRgbaPng(p, 1, 1, px));
        lv_image_source_decoded_t img;
        ASSERT_EQ(lv_image_source_open(("A:" + p).c_str(), &img), LV_RESULT_OK);
        EXPECT_EQ(img.argb[0], 0xFFFFFFFFu);
        lv_image_source_close(&img);
    }
    // The held image is intact.
    EXPECT_EQ(held.argb[0], 0xFF000007u);
    lv_image_source_close(&held);
}

TEST_F(LvglRenderImageSource, BadSources)
{
    int32_t w = 1, h = 1;
    std::string missing = "A:" + dir_.path() + "/missing.png";
    EXPECT_EQ(lv_image_source_get_size(missing.c_str(), &w, &h), LV_RESULT_INVALID);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    std::string other_drive = "B:" + path_;
    EXPECT_EQ(lv_image_source_get_size(other_drive.c_str(), &w, &h), LV_RESULT_INVALID);
    EXPECT_EQ(lv_image_source_get_size(path_.c_str(), &w, &h), LV_RESULT_INVALID);   // no drive letter
    lv_image_source_decoded_t img;
    EXPECT_EQ(lv_image_source_open(missing.c_str(), &img), LV_RESULT_INVALID);
    EXPECT_EQ(lv_image_source_open(nullptr, &img), LV_RESULT_INVALID);

    // A file that is not a PNG.
    std::string text = dir_.path() + "/not.png";
    std::ofstream(text) << "this is not an image, but long enough to look at";
    EXPECT_EQ(lv_image_source_get_size(("A:" + text).c_str(), &w, &h), LV_RESULT_INVALID);
    EXPECT_EQ(lv_image_source_open(("A:" + text).c_str(), &img), LV_RESULT_INVALID);

    // A PNG cut off after its header: the size is known, decoding fails cleanly.
    std::ifstream in(path_, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string cut = dir_.path() + "/cut.png";
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, 40);
    EXPECT_EQ(lv_image_source_get_size(("A:" + cut).c_str(), &w, &h), LV_RESULT_OK);
    EXPECT_EQ(lv_image_source_open(("A:" + cut).c_str(), &img), LV_RESULT_INVALID);
}

TEST(LvglRenderImageArray, FormatsAndSourceTypes)
{
    // RGB565 2 x 1: pure red, pure blue.
    const uint8_t rgb565[] = {0x00, 0xF8, 0x1F, 0x00};
    lv_image_dsc_t img{};
    img.header.magic = LV_IMAGE_HEADER_MAGIC;
    img.header.cf = LV_COLOR_FORMAT_RGB565;
    img.header.w = 2;
    img.header.h = 1;
    img.data_size = sizeof(rgb565);
    img.data = rgb565;
    EXPECT_EQ(lv_image_src_get_type(&img), LV_IMAGE_SRC_VARIABLE);
    EXPECT_EQ(lv_image_src_get_type("A:/x.png"), LV_IMAGE_SRC_FILE);
    EXPECT_EQ(lv_image_src_get_type("\xEF\x80\x8C"), LV_IMAGE_SRC_SYMBOL);

    int32_t w = 0, h = 0;
    ASSERT_EQ(lv_image_source_get_size(&img, &w, &h), LV_RESULT_OK);
    EXPECT_EQ(w, 2);
    lv_image_source_decoded_t d;
    ASSERT_EQ(lv_image_source_open(&img, &d), LV_RESULT_OK);
    EXPECT_EQ(d.argb[0], 0xFFFF0000u);
    EXPECT_EQ(d.argb[1], 0xFF0000FFu);
    lv_image_source_close(&d);

    // A header promising more data than the array holds is refused.
    img.header.h = 5;
    EXPECT_EQ(lv_image_source_open(&img, &d), LV_RESULT_INVALID);
}

}  // namespace
