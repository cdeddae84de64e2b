// The DRM display against a fake card: the libdrm calls are defined here, so they take precedence
// over the library's; the "card" is a temporary file that the dumb buffer is mapped from.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <drm.h>
#include <drm_mode.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

#include "qvn/display/drivers/DrmDisplay.h"

#include "Sandbox.h"

namespace fake {
bool master = false;          // drmModeSetCrtc succeeds only with DRM master
int set_crtc_calls = 0;
uint32_t set_crtc_connector = 0;
uint32_t set_crtc_fb = 0;
uint16_t set_crtc_w = 0;
constexpr uint32_t kPitchPad = 64;   // rows of the dumb buffer are longer than the width
// The map offset of the dumb buffer: a token of the card, not a place in a file. A 64-bit kernel
// hands them out from 4 GiB on, also to 32-bit programs.
constexpr uint64_t kMapToken = (uint64_t{1} << 32) + 4096;
int card_fd = -1;
int foreign_map_offsets = 0;   // card mappings asked for at any other offset
}  // namespace fake

namespace {

drmModeModeInfo mode(uint16_t w, uint16_t h, bool preferred)
{
    drmModeModeInfo m{};
    m.hdisplay = w;
    m.vdisplay = h;
    m.type = preferred ? DRM_MODE_TYPE_PREFERRED : 0;
    return m;
}

}  // namespace

extern "C" {

drmModeResPtr drmModeGetResources(int)
{
    auto * res = static_cast<drmModeResPtr>(calloc(1, sizeof(drmModeRes)));
    res->count_connectors = 2;
    res->connectors = static_cast<uint32_t *>(calloc(2, sizeof(uint32_t)));
    res->connectors[0] = 10;   // disconnected
    res->connectors[1] = 11;   // connected
    res->count_crtcs = 1;
    res->crtcs = static_cast<uint32_t *>(calloc(1, sizeof(uint32_t)));
    res->crtcs[0] = 50;
    return res;
}

void drmModeFreeResources(drmModeResPtr ptr)
{
    if(ptr == nullptr) return;
    free(ptr->connectors);
    free(ptr->crtcs);
    free(ptr);
}

drmModeConnectorPtr drmModeGetConnector(int, uint32_t connectorId)
{
    if(connectorId != 10 && connectorId != 11) return nullptr;
    auto * c = static_cast<drmModeConnectorPtr>(calloc(1, sizeof(drmModeConnector)));
    c->connector_id = connectorId;
    c->connection = connectorId == 11 ? DRM_MODE_CONNECTED : DRM_MODE_DISCONNECTED;
    c->count_modes = 2;
    c->modes = static_cast<drmModeModeInfoPtr>(calloc(2, sizeof(drmModeModeInfo)));
    c->modes[0] = mode(connectorId == 11 ? 640 : 320, 480, false);
    c->modes[1] = mode(connectorId == 11 ? 400 : 200, 300, true);
    c->count_encoders = 1;
    c->encoders = static_cast<uint32_t *>(calloc(1, sizeof(uint32_t)));
    c->encoders[0] = 30;
    return c;
}

void drmModeFreeConnector(drmModeConnectorPtr ptr)
{
    if(ptr == nullptr) return;
    free(ptr->modes);
    free(ptr->encoders);
    free(ptr);
}

drmModeEncoderPtr drmModeGetEncoder(int, uint32_t encoder_id)
{
    if(encoder_id != 30) return nullptr;
    auto * e = static_cast<drmModeEncoderPtr>(calloc(1, sizeof(drmModeEncoder)));
    e->encoder_id = 30;
    e->possible_crtcs = 1;
    return e;
}

void drmModeFreeEncoder(drmModeEncoderPtr ptr)
{
    free(ptr);
}

int drmIoctl(int fd, unsigned long request, void * arg)
{
    if(request == DRM_IOCTL_MODE_CREATE_DUMB) {
        auto * c = static_cast<drm_mode_create_dumb *>(arg);
        c->pitch = (c->width + fake::kPitchPad) * (c->bpp / 8);
        c->size = static_cast<uint64_t>(c->pitch) * c->height;
        c->handle = 7;
        fake::card_fd = fd;
        return ftruncate(fd, static_cast<off_t>(c->size));
    }
    if(request == DRM_IOCTL_MODE_MAP_DUMB) {
        static_cast<drm_mode_map_dumb *>(arg)->offset = fake::kMapToken;
        return 0;
    }
    if(request == DRM_IOCTL_MODE_DESTROY_DUMB) return 0;
    errno = EINVAL;
    return -1;
}

int drmModeAddFB(int, uint32_t, uint32_t, uint8_t depth, uint8_t bpp, uint32_t, uint32_t bo_handle, uint32_t * buf_id)
{
    if(depth != 16 || bpp != 16 || bo_handle != 7) return -EINVAL;
    *buf_id = 99;
    return 0;
}

int drmModeRmFB(int, uint32_t)
{
    return 0;
}

int drmModeSetCrtc(int, uint32_t crtcId, uint32_t bufferId, uint32_t, uint32_t, uint32_t * connectors, int count,
                   drmModeModeInfoPtr mode_info)
{
    fake::set_crtc_calls++;
    if(!fake::master) {
        errno = EACCES;
        return -EACCES;
    }
    if(crtcId != 50 || count != 1) return -EINVAL;
    fake::set_crtc_connector = connectors[0];
    fake::set_crtc_fb = bufferId;
    fake::set_crtc_w = mode_info->hdisplay;
    return 0;
}

// The card's mmap: the token maps the dumb buffer (the start of the card file), any other offset
// is refused as the kernel does. Both entry points, as a build without 64-bit file offsets calls
// mmap with a 32-bit off_t (long) and one with them calls mmap64.
void * mmap64(void * addr, size_t len, int prot, int flags, int fd, int64_t offset)
{
    using Real = void * (*)(void *, size_t, int, int, int, int64_t);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "mmap64"));
    if(fd != fake::card_fd) return real(addr, len, prot, flags, fd, offset);
    if(static_cast<uint64_t>(offset) != fake::kMapToken) {
        fake::foreign_map_offsets++;
        errno = EINVAL;
        return reinterpret_cast<void *>(-1);
    }
    return real(addr, len, prot, flags, fd, 0);
}

void * mmap(void * addr, size_t len, int prot, int flags, int fd, long offset)
{
    using Real = void * (*)(void *, size_t, int, int, int, long);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "mmap"));
    if(fd != fake::card_fd) return real(addr, len, prot, flags, fd, offset);
    return mmap64(addr, len, prot, flags, fd, offset);
}

}  // extern "C"

namespace {

using qvn::display::drivers::createDrmDisplay;

int cardFd(lv_display_t* display) { return *static_cast<const int*>(lv_display_get_driver_data(display)); }

std::uint16_t rgb565(std::uint32_t hex) {
    return static_cast<std::uint16_t>(((hex >> 8) & 0xF800u) | ((hex >> 5) & 0x07E0u) | ((hex >> 3) & 0x001Fu));
}

class DrmDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("LV_HEADLESS_SNAPSHOT_DIR");
        fake::master = false;
        fake::set_crtc_calls = 0;
        fake::set_crtc_connector = 0;
        fake::card_fd = -1;
        fake::foreign_map_offsets = 0;
        card = (dir.path() / "card0").string();
        ::close(::open(card.c_str(), O_CREAT | O_RDWR, 0600));
        lv_init();
    }
    void TearDown() override { lv_deinit(); }

    // A pixel of the dumb buffer, read from the card file.
    std::uint16_t scanout(int x, int y, int width) {
        const int fd = ::open(card.c_str(), O_RDONLY);
        std::uint16_t px = 0;
        const off_t at = static_cast<off_t>((static_cast<std::uint32_t>(y) * (static_cast<std::uint32_t>(width) + fake::kPitchPad) +
                                             static_cast<std::uint32_t>(x)) * 2u);
        EXPECT_EQ(::pread(fd, &px, sizeof(px), at), static_cast<ssize_t>(sizeof(px)));
        ::close(fd);
        return px;
    }

    qvn::testing::TempDir dir;
    std::string card;
};

TEST_F(DrmDisplay, FirstConnectedConnectorPreferredModeAndFrameInTheDumbBuffer) {
    lv_display_t* display = createDrmDisplay(card);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(fake::foreign_map_offsets, 0);  // the 64-bit token reached mmap whole
    EXPECT_GE(cardFd(display), 0);
    EXPECT_EQ(lv_display_get_horizontal_resolution(display), 400);
    EXPECT_EQ(lv_display_get_vertical_resolution(display), 300);

    lv_obj_t* screen = lv_display_get_screen_active(display);
    lv_obj_set_style_bg_color(screen, lv_color_hex(0xCA3C3D), 0);
    lv_obj_set_style_bg_opa(screen, LV_OPA_COVER, 0);
    fake::master = true;
    lv_refr_now(display);
    EXPECT_EQ(fake::set_crtc_connector, 11u);
    EXPECT_EQ(fake::set_crtc_fb, 99u);
    EXPECT_EQ(fake::set_crtc_w, 400);
    EXPECT_EQ(scanout(0, 0, 400), rgb565(0xCA3C3D));
    EXPECT_EQ(scanout(399, 299, 400), rgb565(0xCA3C3D));
}

TEST_F(DrmDisplay, ModeIsSetOnceDrmMasterArrives) {
    lv_display_t* display = createDrmDisplay(card);
    const int tried = fake::set_crtc_calls;
    EXPECT_GE(tried, 1);  // tried at once, without master

    lv_obj_t* obj = lv_obj_create(lv_display_get_screen_active(display));
    lv_refr_now(display);
    EXPECT_GT(fake::set_crtc_calls, tried);  // tried again on the flush
    EXPECT_EQ(fake::set_crtc_connector, 0u);

    fake::master = true;
    lv_obj_set_size(obj, 50, 50);
    lv_refr_now(display);
    EXPECT_EQ(fake::set_crtc_connector, 11u);
    const int after = fake::set_crtc_calls;
    lv_obj_set_size(obj, 60, 60);
    lv_refr_now(display);
    EXPECT_EQ(fake::set_crtc_calls, after);  // set once, not on every flush
}

TEST_F(DrmDisplay, ExplicitConnector) {
    lv_display_t* display = createDrmDisplay(card, 10);
    EXPECT_EQ(lv_display_get_horizontal_resolution(display), 200);

    lv_display_t* none = createDrmDisplay(card, 12);  // no such connector
    EXPECT_EQ(cardFd(none), -1);
    EXPECT_EQ(lv_display_get_horizontal_resolution(none), 800);
}

}  // namespace
