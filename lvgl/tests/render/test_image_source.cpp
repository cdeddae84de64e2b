// Image sources: "A:" PNG files through libpng with a cache, and C-array images.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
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

namespace {

// A PNG file declaring w x h pixels in 69 bytes: the header declares the size, there is no pixel
// data.
std::string pngHeaderOnly(uint32_t w, uint32_t h)
{
    std::string png("\x89PNG\r\n\x1A\n", 8);
    auto be32 = [&png](uint32_t v) {
        for(int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<char>((v >> shift) & 0xFF));
    };
    be32(13);
    png += "IHDR";
    be32(w);
    be32(h);
    png += std::string("\x08\x06\x00\x00\x00", 5);
    be32(0);                                        // CRC, not checked before the size
    png += std::string(69 - png.size(), '\0');
    return png;
}

class LvglImageLimits : public ::testing::Test {
protected:
    void SetUp() override { lv_image_source_cache_drop(); }
    void TearDown() override { lv_image_source_cache_drop(); }

    // Opens `src`, expecting it refused, and returns what was written to standard error.
    std::string refused(const std::string & src)
    {
        lv_image_source_decoded_t img;
        ::testing::internal::CaptureStderr();
        const lv_result_t r = lv_image_source_open(src.c_str(), &img);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(r, LV_RESULT_INVALID);
        if(r == LV_RESULT_OK) lv_image_source_close(&img);
        return err;
    }

    rtest::TempDir dir_;
};

// Sizes beyond the display are refused from the header, before any pixel memory is taken, with a
// line naming the file.
TEST_F(LvglImageLimits, OversizedPngsAreRefusedFromTheHeader)
{
    const struct {
        uint32_t w, h;
        const char * cause;
    } cases[] = {
        {32767, 32767, "declares 32767 x 32767 pixels, more than 4096 x 4096 or 16777216 bytes decoded"},
        {8000, 8000, "declares 8000 x 8000 pixels"},
        {4097, 1, "declares 4097 x 1 pixels"},
        {4096, 1025, "declares 4096 x 1025 pixels"},     // 16 MiB + one row
    };
    for(const auto & c : cases) {
        const std::string path = dir_.path() + "/big" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png";
        std::ofstream(path, std::ios::binary) << pngHeaderOnly(c.w, c.h);
        SCOPED_TRACE(path);
        int32_t w = 1, h = 1;
        EXPECT_EQ(lv_image_source_get_size(("A:" + path).c_str(), &w, &h), LV_RESULT_INVALID);
        const std::string err = refused("A:" + path);
        EXPECT_EQ(err.rfind("lvgl: image " + path + " not shown: " + c.cause, 0), 0u) << err;
    }
}

// What is not a regular file is refused without blocking; each failure is reported once.
TEST_F(LvglImageLimits, HostileFilesAreRefusedAndReportedOnce)
{
    const std::string fifo = dir_.path() + "/fifo.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = dir_.path() + "/zero.png";
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    const std::string missing = dir_.path() + "/missing.png";
    const std::pair<std::string, std::string> cases[] = {
        {fifo, "is not a regular file"},
        {zero, "is not a regular file"},
        {missing, "cannot be read: No such file or directory"},
    };
    for(const auto & [path, cause] : cases) {
        SCOPED_TRACE(path);
        int32_t w = 1, h = 1;
        EXPECT_EQ(lv_image_source_get_size(("A:" + path).c_str(), &w, &h), LV_RESULT_INVALID);
        EXPECT_EQ(refused("A:" + path), "lvgl: image " + path + " not shown: " + path + " " + cause + "\n");
        EXPECT_EQ(refused("A:" + path), "");    // drawn every frame: said once
    }
    // Dropping the cache (files changed) tries again.
    lv_image_source_cache_drop();
    EXPECT_NE(refused("A:" + missing), "");
}

// A chunk of `type` holding `data` that declares `length` bytes (the CRC is that of what it holds).
std::string pngChunk(const char * type, const std::string & data, uint32_t length)
{
    std::string c;
    for(int shift = 24; shift >= 0; shift -= 8) c.push_back(static_cast<char>((length >> shift) & 0xFF));
    c += std::string(type, 4) + data;
    const std::string typed = c.substr(4);
    const auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(typed.data()),
                                                 static_cast<uInt>(typed.size())));
    for(int shift = 24; shift >= 0; shift -= 8) c.push_back(static_cast<char>((crc >> shift) & 0xFF));
    return c;
}

// How much the process's peak resident memory grows while fn runs, in KiB; -1 when the peak cannot
// be reset (/proc/self/clear_refs).
long peakGrowthKiB(const std::function<void()> & fn)
{
    auto peak = [] {
        std::ifstream in("/proc/self/status");
        for(std::string line; std::getline(in, line);) {
            if(line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
        }
        return -1L;
    };
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5" << std::flush;
        if(!reset) return -1;
    }
    const long before = peak();
    fn();
    const long after = peak();
    return before < 0 || after < 0 ? -1 : after - before;
}

// A chunk whose declared length the file cannot hold is refused before the decoder sees it: a
// 100-byte image that declares a text or palette chunk of 256 MiB or 2 GiB costs next to no memory.
// A chunk that fits, and bytes after the end, are decoded as before.
TEST_F(LvglImageLimits, ChunksLongerThanTheFileAreRefusedWithoutTheirMemory)
{
    const std::vector<uint8_t> rgba(8 * 8 * 4, 0x80);
    const std::string plain = dir_.path() + "/plain.png";
    ASSERT_TRUE(rtest::writeRgbaPng(plain, 8, 8, rgba));
    std::ifstream in(plain, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.compare(12, 4, "IHDR"), 0);
    // Signature and IHDR, an inserted chunk, then the image data and IEND.
    const auto withChunk = [&](const std::string & chunk) { return bytes.substr(0, 33) + chunk + bytes.substr(33); };
    const std::string text = std::string("Comment\0", 8) + "hello";

    const std::pair<std::string, std::string> decoded[] = {
        {"text.png", withChunk(pngChunk("tEXt", text, static_cast<uint32_t>(text.size())))},
        {"trailing.png", bytes + pngChunk("tEXt", text, 0x7FFFFFFFu)},
    };
    for(const auto & [name, file] : decoded) {
        SCOPED_TRACE(name);
        const std::string path = dir_.path() + "/" + name;
        std::ofstream(path, std::ios::binary) << file;
        lv_image_source_decoded_t img;
        ASSERT_EQ(lv_image_source_open(("A:" + path).c_str(), &img), LV_RESULT_OK);
        EXPECT_EQ(img.argb[63], 0x80808080u);
        lv_image_source_close(&img);
    }

    const struct {
        const char * type;
        uint32_t length;
    } refused_cases[] = {
        {"tEXt", 256u << 20}, {"zTXt", 256u << 20}, {"iTXt", 256u << 20}, {"sPLT", 256u << 20},
        {"tEXt", 0x7FFFFFFFu}, {"zTXt", 0x7FFFFFFFu}, {"iTXt", 0x7FFFFFFFu}, {"sPLT", 0x7FFFFFFFu},
        {"IDAT", 0xFFFFFFFFu}, {"\x01\x02\x03\x04", 1000},
    };
    for(const auto & c : refused_cases) {
        const std::string path = dir_.path() + "/declares-" + std::to_string(c.length) + "-" +
                                 std::to_string(c.type[0]) + ".png";
        SCOPED_TRACE(path);
        std::ofstream(path, std::ios::binary) << withChunk(pngChunk(c.type, text, c.length));
        std::string err;
        const long grown = peakGrowthKiB([&] { err = refused("A:" + path); });
        const bool named = std::isalpha(static_cast<unsigned char>(c.type[0])) != 0;
        EXPECT_EQ(err, "lvgl: image " + path + " not shown: has a chunk" + (named ? std::string(" ") + c.type : "") +
                  " of " + std::to_string(c.length) + " bytes at byte 33, beyond the end of the file\n");
        if(grown < 0) GTEST_SKIP() << "the peak resident memory cannot be reset here";
        // A decoder that took what the chunk declares grows by hundreds of MiB at least.
        ASSERT_LT(grown, 32 * 1024) << "KiB";
    }
}

// The cache holds at most LV_IMAGE_SOURCE_CACHE_BYTES of decoded images: older ones nobody holds
// are dropped, images in use stay.
TEST_F(LvglImageLimits, CacheIsBoundedByBytes)
{
    // 1024 x 1024 images: 4 MiB decoded each; the cache holds four.
    const int side = 1024;
    const std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4, 0x80);
    std::vector<std::string> srcs;
    for(int i = 0; i < 6; i++) {
        const std::string p = dir_.path() + "/large" + std::to_string(i) + ".png";
        ASSERT_TRUE(rtest::writeRgbaPng(p, side, side, rgba));
        srcs.push_back("A:" + p);
    }
    static_assert(LV_IMAGE_SOURCE_CACHE_BYTES / (1024u * 1024u * 4u) == 4, "four 4 MiB images fit");
    const size_t imageBytes = static_cast<size_t>(side) * side * 4;
    lv_image_source_decoded_t first;
    ASSERT_EQ(lv_image_source_open(srcs[0].c_str(), &first), LV_RESULT_OK);
    lv_image_source_close(&first);
    for(size_t i = 1; i < srcs.size(); i++) {
        lv_image_source_decoded_t img;
        ASSERT_EQ(lv_image_source_open(srcs[i].c_str(), &img), LV_RESULT_OK);
        lv_image_source_close(&img);
        EXPECT_EQ(lv_image_source_cache_bytes(), std::min<size_t>(i + 1, 4) * imageBytes);
    }
    // Four held open fill the cache; a fifth is still shown, from a copy outside the cache.
    lv_image_source_decoded_t held[5];
    for(int i = 0; i < 5; i++) ASSERT_EQ(lv_image_source_open(srcs[i].c_str(), &held[i]), LV_RESULT_OK);
    EXPECT_EQ(lv_image_source_cache_bytes(), 4 * imageBytes);
    EXPECT_EQ(held[4].argb[0], 0x80808080u);
    for(auto & img : held) lv_image_source_close(&img);
    lv_image_source_cache_drop();
    EXPECT_EQ(lv_image_source_cache_bytes(), 0u);
}

} // namespace
