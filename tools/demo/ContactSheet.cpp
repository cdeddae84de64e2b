// qvn-contact-sheet [--labels FILE] OUT.png FRAME.png...
//
// Lays the frames out as reduced copies on one page, in the order given, each with its number
// (1, 2, ...) above it, so that a whole run can be looked at in one picture. With --labels, line
// i of FILE labels frame i: tab-separated fields, the first (the frame's number) skipped, the
// others written on lines of their own above the frame (in capitals; letters outside ASCII as *).

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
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

// Capitals, digits and some punctuation as 5 x 7 cells, one row a number of five bits (left bit
// first), in the order of kGlyphChars.
constexpr const char* kGlyphChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,:-()/%'!?+>*";
constexpr std::uint8_t kGlyphs[][7] = {
    {14, 17, 17, 31, 17, 17, 17}, {30, 17, 17, 30, 17, 17, 30}, {14, 17, 16, 16, 16, 17, 14},
    {30, 17, 17, 17, 17, 17, 30}, {31, 16, 16, 30, 16, 16, 31}, {31, 16, 16, 30, 16, 16, 16},
    {14, 17, 16, 23, 17, 17, 15}, {17, 17, 17, 31, 17, 17, 17}, {14, 4, 4, 4, 4, 4, 14},
    {7, 2, 2, 2, 2, 18, 12},      {17, 18, 20, 24, 20, 18, 17}, {16, 16, 16, 16, 16, 16, 31},
    {17, 27, 21, 21, 17, 17, 17}, {17, 17, 25, 21, 19, 17, 17}, {14, 17, 17, 17, 17, 17, 14},
    {30, 17, 17, 30, 16, 16, 16}, {14, 17, 17, 17, 21, 18, 13}, {30, 17, 17, 30, 20, 18, 17},
    {15, 16, 16, 14, 1, 1, 30},   {31, 4, 4, 4, 4, 4, 4},       {17, 17, 17, 17, 17, 17, 14},
    {17, 17, 17, 17, 17, 10, 4},  {17, 17, 17, 21, 21, 21, 10}, {17, 17, 10, 4, 10, 17, 17},
    {17, 17, 10, 4, 4, 4, 4},     {31, 1, 2, 4, 8, 16, 31},     {14, 17, 19, 21, 25, 17, 14},
    {4, 12, 4, 4, 4, 4, 14},      {14, 17, 1, 2, 4, 8, 31},     {31, 2, 4, 2, 1, 17, 14},
    {2, 6, 10, 18, 31, 2, 2},     {31, 16, 30, 1, 1, 17, 14},   {6, 8, 16, 30, 17, 17, 14},
    {31, 1, 2, 4, 8, 8, 8},       {14, 17, 17, 14, 17, 17, 14}, {14, 17, 17, 15, 1, 2, 12},
    {0, 0, 0, 0, 0, 0, 0},        {0, 0, 0, 0, 0, 12, 12},      {0, 0, 0, 0, 12, 4, 8},
    {0, 12, 12, 0, 12, 12, 0},    {0, 0, 0, 31, 0, 0, 0},       {2, 4, 8, 8, 8, 4, 2},
    {8, 4, 2, 2, 2, 4, 8},        {1, 1, 2, 4, 8, 16, 16},      {24, 25, 2, 4, 8, 19, 3},
    {4, 4, 8, 0, 0, 0, 0},        {4, 4, 4, 4, 4, 0, 4},        {14, 17, 1, 2, 4, 0, 4},
    {0, 4, 4, 31, 4, 4, 0},       {8, 4, 2, 1, 2, 4, 8},        {0, 21, 14, 31, 14, 21, 0},
};
constexpr int kTextLineHeight = 10;

constexpr int kLinesPerField = 2;

// One line of text at x0, y0, one pixel a cell, cut at `width` pixels.
void drawLine(Image& page, int x0, int y0, int width, const std::string& text) {
    int x = x0;
    for (std::size_t i = 0; i < text.size() && x + 5 <= x0 + width; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) ++i;
            c = '*';
        }
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        const char* at = std::strchr(kGlyphChars, c);
        const auto& glyph = kGlyphs[at != nullptr && c != 0 ? at - kGlyphChars : std::strchr(kGlyphChars, '?') - kGlyphChars];
        for (int row = 0; row < 7; ++row) {
            for (int col = 0; col < 5; ++col) {
                if ((glyph[row] & (16 >> col)) == 0) continue;
                const int px = x + col;
                const int py = y0 + row;
                if (px < 0 || py < 0 || px >= page.width || py >= page.height) continue;
                std::uint8_t* q = &page.rgb[(static_cast<std::size_t>(py) * page.width + px) * 3];
                q[0] = q[1] = q[2] = 0xF0;
            }
        }
        x += 6;
    }
}

// A field on at most kLinesPerField lines, broken at spaces where it is too wide.
void drawText(Image& page, int x0, int y0, int width, const std::string& text) {
    const std::size_t perLine = static_cast<std::size_t>(std::max(1, width / 6));
    std::size_t start = 0;
    for (int line = 0; line < kLinesPerField && start < text.size(); ++line) {
        std::size_t end = text.size();
        if (end - start > perLine && line + 1 < kLinesPerField) {
            const std::size_t space = text.rfind(' ', start + perLine);
            end = space != std::string::npos && space > start ? space : start + perLine;
        }
        drawLine(page, x0, y0 + line * kTextLineHeight, width, text.substr(start, end - start));
        start = end;
        while (start < text.size() && text[start] == ' ') ++start;
    }
}

// The label lines of each frame: the tab-separated fields after the first.
std::vector<std::vector<std::string>> readLabels(const char* path) {
    std::vector<std::vector<std::string>> labels;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (;;) {
            const std::size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        fields.erase(fields.begin());
        labels.push_back(std::move(fields));
    }
    return labels;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::vector<std::string>> labels;
    int first_arg = 1;
    if (argc > 2 && std::strcmp(argv[1], "--labels") == 0) {
        labels = readLabels(argv[2]);
        first_arg = 3;
    }
    if (argc < first_arg + 2) {
        std::fprintf(stderr, "usage: %s [--labels FILE] OUT.png FRAME.png...\n", argv[0]);
        return 2;
    }
    const char* out = argv[first_arg];
    char** frames = argv + first_arg + 1;
    const int count = argc - first_arg - 1;
    std::size_t labelLines = 0;
    for (const auto& fields : labels) labelLines = std::max(labelLines, fields.size());
    const int labelHeight = kLabelHeight + static_cast<int>(labelLines) * kLinesPerField * kTextLineHeight;
    Image first;
    if (!readPng(frames[0], first) || first.width <= 0 || first.height <= 0) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], frames[0]);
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
    page.height = kGap + rows * (labelHeight + thumbHeight + kGap);
    page.rgb.assign(static_cast<std::size_t>(page.width) * page.height * 3, 0x30);

    int failures = 0;
    for (int i = 0; i < count; ++i) {
        const char* path = frames[i];
        Image frame;
        if (i == 0) {
            frame = std::move(first);
        } else if (!readPng(path, frame)) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], path);
            ++failures;
            continue;
        }
        const int x0 = kGap + (i % columns) * (thumbWidth + kGap);
        const int y0 = kGap + (i / columns) * (labelHeight + thumbHeight + kGap);
        drawNumber(page, x0, y0 + 2, i + 1);
        if (static_cast<std::size_t>(i) < labels.size()) {
            const auto& fields = labels[static_cast<std::size_t>(i)];
            for (std::size_t line = 0; line < fields.size(); ++line) {
                drawText(page, x0, y0 + kLabelHeight + static_cast<int>(line) * kLinesPerField * kTextLineHeight,
                         thumbWidth, fields[line]);
            }
        }
        blitReduced(frame, page, x0, y0 + labelHeight, thumbWidth, thumbHeight);
    }
    if (!writePng(out, page)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], out);
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
