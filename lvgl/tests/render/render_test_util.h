// Helpers shared by the render, font and driver tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include "src/draw/sw/lv_draw_sw_target.h"
}

namespace rtest {

struct Rgb {
    int r;
    int g;
    int b;
};

// Expands an RGB565 pixel to 8-bit channels.
Rgb unpack(uint16_t px);

// True when two colours differ by at most `tol` in every channel.
bool near(Rgb a, Rgb b, int tol = 8);

lv_color_t color(uint32_t hex);
// The colour as an RGB565 buffer holds it.
Rgb rgb(uint32_t hex);

// An RGB565 buffer covering a screen area, with a target whose clip area is the whole buffer.
struct Canvas {
    Canvas(int32_t x1, int32_t y1, int32_t w, int32_t h, uint32_t fill_hex);
    std::vector<uint16_t> px;
    lv_draw_sw_target_t target{};
    int32_t x1;
    int32_t y1;
    int32_t w;
    int32_t h;
    // Pixel at screen coordinates.
    Rgb at(int32_t x, int32_t y) const;
    uint16_t raw(int32_t x, int32_t y) const;
    // Writes the buffer to the artefact folder; returns the path.
    std::string save(const std::string & name) const;
};

// Writes an 8-bit RGBA PNG (straight alpha); rows of w pixels, bytes R, G, B, A.
bool writeRgbaPng(const std::string & path, int w, int h, const std::vector<uint8_t> & rgba);
// Reads a PNG as 8-bit RGBA.
bool readRgbaPng(const std::string & path, int & w, int & h, std::vector<uint8_t> & rgba);
// Writes an RGB565 buffer as PNG.
bool writeRgb565Png(const std::string & path, const uint16_t * px, int w, int h, int stride);

std::string artifactsDir();

// A temporary directory removed with everything in it at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir & operator=(const TempDir &) = delete;
    const std::string & path() const { return path_; }

private:
    std::string path_;
};

}  // namespace rtest
