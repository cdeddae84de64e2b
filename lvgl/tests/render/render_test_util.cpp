#include "render_test_util.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace rtest {

Rgb unpack(uint16_t px)
{
    int r5 = (px >> 11) & 0x1F, g6 = (px >> 5) & 0x3F, b5 = px & 0x1F;
    return Rgb{(r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2)};
}

bool near(Rgb a, Rgb b, int tol)
{
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

lv_color_t color(uint32_t hex)
{
    lv_color_t c;
    c.red = static_cast<uint8_t>(hex >> 16);
    c.green = static_cast<uint8_t>(hex >> 8);
    c.blue = static_cast<uint8_t>(hex);
    return c;
}

Rgb rgb(uint32_t hex)
{
    return unpack(lv_draw_sw_color_to_rgb565(color(hex)));
}

Canvas::Canvas(int32_t x1_, int32_t y1_, int32_t w_, int32_t h_, uint32_t fill_hex)
    : px(static_cast<size_t>(w_) * static_cast<size_t>(h_)), x1(x1_), y1(y1_), w(w_), h(h_)
{
    target.buf = px.data();
    target.stride = w;
    target.buf_area = {x1, y1, x1 + w - 1, y1 + h - 1};
    target.clip_area = target.buf_area;
    uint16_t fill = lv_draw_sw_color_to_rgb565(color(fill_hex));
    for(auto & p : px) p = fill;
}

uint16_t Canvas::raw(int32_t x, int32_t y) const
{
    if(x < x1 || y < y1 || x >= x1 + w || y >= y1 + h) throw std::out_of_range("pixel outside canvas");
    return px[static_cast<size_t>(y - y1) * static_cast<size_t>(w) + static_cast<size_t>(x - x1)];
}

Rgb Canvas::at(int32_t x, int32_t y) const
{
    return unpack(raw(x, y));
}

std::string artifactsDir()
{
#ifdef LVGL_RENDER_ARTIFACTS
    std::string dir = LVGL_RENDER_ARTIFACTS;
#else
    std::string dir = std::filesystem::temp_directory_path() / "lvgl-render-artifacts";
#endif
    std::filesystem::create_directories(dir);
    return dir;
}

std::string Canvas::save(const std::string & name) const
{
    std::string path = artifactsDir() + "/" + name + ".png";
    writeRgb565Png(path, px.data(), w, h, w);
    return path;
}

bool writeRgbaPng(const std::string & path, int w, int h, const std::vector<uint8_t> & rgba)
{
    png_image img;
    std::memset(&img, 0, sizeof(img));
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(w);
    img.height = static_cast<png_uint_32>(h);
    img.format = PNG_FORMAT_RGBA;
    int ok = png_image_write_to_file(&img, path.c_str(), 0, rgba.data(), w * 4, nullptr);
    png_image_free(&img);
    return ok != 0;
}

bool readRgbaPng(const std::string & path, int & w, int & h, std::vector<uint8_t> & rgba)
{
    png_image img;
    std::memset(&img, 0, sizeof(img));
    img.version = PNG_IMAGE_VERSION;
    if(!png_image_begin_read_from_file(&img, path.c_str())) return false;
    img.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(img));
    if(!png_image_finish_read(&img, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&img);
        return false;
    }
    w = static_cast<int>(img.width);
    h = static_cast<int>(img.height);
    return true;
}

bool writeRgb565Png(const std::string & path, const uint16_t * px, int w, int h, int stride)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4u);
    for(int y = 0; y < h; y++) {
        for(int x = 0; x < w; x++) {
            Rgb c = unpack(px[static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x)]);
            uint8_t * o = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4u];
            o[0] = static_cast<uint8_t>(c.r);
            o[1] = static_cast<uint8_t>(c.g);
            o[2] = static_cast<uint8_t>(c.b);
            o[3] = 255;
        }
    }
    return writeRgbaPng(path, w, h, rgba);
}

TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "lvglrender-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if(mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace rtest
