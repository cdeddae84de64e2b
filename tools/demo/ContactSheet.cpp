// qvn-contact-sheet OUT.png FRAME.png...
//
// Lays the frames out as reduced copies on one page, in the order given, each with its number
// (1, 2, ...) above it, so that a whole run can be looked at in one picture.

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, rows top to bottom
};

bool readPng(const char* path, Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path)) return false;
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    return true;
}

bool writePng(const char* path, const Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&png, path, 0, image.rgb.data(), 0, nullptr) != 0;
}

// Averages the source pixels that fall on each target pixel (w x h at x0, y0 of the page).
void blitReduced(const Image& source, Image& page, int x0, int y0, int w, int h) {
    for (int y = 0; y < h; ++y) {
        const int sy0 = static_cast<int>(static_cast<long long>(y) * source.height / h);
        const int sy1 = std::max(sy0 + 1, static_cast<int>(static_cast<long long>(y + 1) * source.height / h));
        for (int x = 0; x < w; ++x) {
            const int sx0 = static_cast<int>(static_cast<long long>(x) * source.width / w);
            const int sx1 = std::max(sx0 + 1, static_cast<int>(static_cast<long long>(x + 1) * source.width / w));
            unsigned sum[3] = {0, 0, 0};
            unsigned n = 0;
            for (int sy = sy0; sy < sy1 && sy < source.height; ++sy) {
                for (int sx = sx0; sx < sx1 && sx < source.width; ++sx) {
                    const std::uint8_t* p = &source.rgb[(static_cast<std::size_t>(sy) * source.width + sx) * 3];
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                    ++n;
                }
            }
            if (n == 0) continue;
            std::uint8_t* q = &page.rgb[(static_cast<std::size_t>(y0 + y) * page.width + x0 + x) * 3];
            for (int c = 0; c < 3; ++c) q[c] = static_cast<std::uint8_t>(sum[c] / n);
        }
    }
}

// Digits 0-9 as 3 x 5 cells, one row a number of three bits (left bit first).
constexpr std::uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};
constexpr int kCell = 3;  // pixels per font cell
constexpr int kLabelHeight = 5 * kCell + 6;

void drawNumber(Image& page, int x0, int y0, int number) {
    const std::string text = std::to_string(number);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto& glyph = kDigits[text[i] - '0'];
        const int gx = x0 + static_cast<int>(i) * 4 * kCell;
        for (int row = 0; row < 5; ++row) {
            for (int col = 0; col < 3; ++col) {
                if ((glyph[row] & (4 >> col)) == 0) continue;
                for (int dy = 0; dy < kCell; ++dy) {
                    for (int dx = 0; dx < kCell; ++dx) {
                        const int x = gx + col * kCell + dx;
                        const int y = y0 + row * kCell + dy;
                        if (x < 0 || y < 0 || x >= page.width || y >= page.height) continue;
                        std::uint8_t* q = &page.rgb[(static_cast<std::size_t>(y) * page.width + x) * 3];
                        q[0] = q[1] = q[2] = 0xF0;
                    }
                }
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT.png FRAME.png...\n", argv[0]);
        return 2;
    }
    const int count = argc - 2;
    Image first;
    if (!readPng(argv[2], first) || first.width <= 0 || first.height <= 0) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[2]);
        return 1;
    }

    // About as wide as high in the page's landscape shape: columns ~ sqrt(count * h / w * 1.4).
    const double ratio = static_cast<double>(first.height) / first.width;
    const int columns = std::max(1, std::min(count, static_cast<int>(std::ceil(std::sqrt(count * ratio * 1.4)))));
    const int rows = (count + columns - 1) / columns;
    const int thumbWidth = std::min(256, std::max(64, 2400 / columns));
    const int thumbHeight = std::max(1, static_cast<int>(std::lround(thumbWidth * ratio)));
    constexpr int kGap = 8;

    Image page;
    page.width = kGap + columns * (thumbWidth + kGap);
    page.height = kGap + rows * (kLabelHeight + thumbHeight + kGap);
    page.rgb.assign(static_cast<std::size_t>(page.width) * page.height * 3, 0x30);

    int failures = 0;
    for (int i = 0; i < count; ++i) {
        const char* path = argv[2 + i];
        Image frame;
        if (i == 0) {
            frame = std::move(first);
        } else if (!readPng(path, frame)) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], path);
            ++failures;
            continue;
        }
        const int x0 = kGap + (i % columns) * (thumbWidth + kGap);
        const int y0 = kGap + (i / columns) * (kLabelHeight + thumbHeight + kGap);
        drawNumber(page, x0, y0 + 2, i + 1);
        blitReduced(frame, page, x0, y0 + kLabelHeight, thumbWidth, thumbHeight);
    }
    if (!writePng(argv[1], page)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
