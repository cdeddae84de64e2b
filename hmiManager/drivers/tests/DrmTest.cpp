// The DRM display against a fake card: the libdrm calls are defined here, so they take precedence
// over the library's; the "card" is a temporary file holding the dumb buffers one after the other,
// mapped through the display's own mapping seam (a test that defined mmap itself would be called
// by the sanitizers' start-up before anything it needs is ready).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <drm.h>
#include <drm_mode.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

#include "qvn/display/drivers/DrmDisplay.h"

#include "Sandbox.h"

namespace fake {
bool master = false;          // drmModeSetCrtc succeeds on any file
int master_fd = -1;           // ... or on this one
int set_crtc_calls = 0;
int set_crtc_fd = -1;
uint32_t set_crtc_connector = 0;
uint32_t set_crtc_fb = 0;
uint16_t set_crtc_w = 0;
constexpr uint32_t kPitchPad = 64;   // rows of the dumb buffer are longer than the width
constexpr uint32_t kFirstHandle = 7;
uint32_t next_handle = kFirstHandle;
// The map offset of a dumb buffer: a token of the card, not a place in a file. A 64-bit kernel
// hands them out from 4 GiB on, also to 32-bit programs.
constexpr uint64_t kMapToken = (uint64_t{1} << 32) + 4096;
constexpr uint64_t kBufferSpacing = uint64_t{1} << 20;
// Where a buffer lies in the card file, and its token.
uint64_t placeOf(uint32_t handle) { return (handle - kFirstHandle) * kBufferSpacing; }
uint64_t tokenOf(uint32_t handle) { return kMapToken + placeOf(handle); }
uint32_t fbOf(uint32_t handle) { return 92 + handle; }
int foreign_map_offsets = 0;   // mappings asked for at an offset that is no token

// The card's mmap: a token maps its dumb buffer, any other offset is refused as the kernel does.
void * map(std::size_t length, int fd, uint64_t offset)
{
    if(offset < kMapToken) {
        foreign_map_offsets++;
        errno = EINVAL;
        return MAP_FAILED;
    }
    return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(offset - kMapToken));
}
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
        c->handle = fake::next_handle++;
        const uint64_t end = fake::placeOf(c->handle) + c->size;
        struct stat st {};
        if(fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) >= end) return 0;
        return ftruncate(fd, static_cast<off_t>(end));
    }
    if(request == DRM_IOCTL_MODE_MAP_DUMB) {
        auto * m = static_cast<drm_mode_map_dumb *>(arg);
        m->offset = fake::tokenOf(m->handle);
        return 0;
    }
    if(request == DRM_IOCTL_MODE_DESTROY_DUMB) return 0;
    errno = EINVAL;
    return -1;
}

int drmModeAddFB(int, uint32_t, uint32_t, uint8_t depth, uint8_t bpp, uint32_t, uint32_t bo_handle, uint32_t * buf_id)
{
    if(depth != 16 || bpp != 16 || bo_handle < fake::kFirstHandle || bo_handle >= fake::next_handle) return -EINVAL;
    *buf_id = fake::fbOf(bo_handle);
    return 0;
}

int drmModeRmFB(int, uint32_t)
{
    return 0;
}

int drmModeSetCrtc(int fd, uint32_t crtcId, uint32_t bufferId, uint32_t, uint32_t, uint32_t * connectors, int count,
                   drmModeModeInfoPtr mode_info)
{
    fake::set_crtc_calls++;
    if(!fake::master && fd != fake::master_fd) {
        errno = EACCES;
        return -EACCES;
    }
    if(crtcId != 50 || count != 1) return -EINVAL;
    fake::set_crtc_fd = fd;
    fake::set_crtc_connector = connectors[0];
    fake::set_crtc_fb = bufferId;
    fake::set_crtc_w = mode_info->hdisplay;
    return 0;
}

}  // extern "C"

namespace {

using qvn::display::drivers::createDrmDisplay;
using qvn::display::drivers::drmCardDescriptor;
using qvn::display::drivers::releaseDrmCard;
using qvn::display::drivers::reopenDrmCard;

int cardFd(lv_display_t* display) { return *static_cast<const int*>(lv_display_get_driver_data(display)); }

void paint(lv_display_t* display, std::uint32_t hex) {
    lv_obj_t* screen = lv_display_get_screen_active(display);
    lv_obj_set_style_bg_color(screen, lv_color_hex(hex), 0);
    lv_obj_set_style_bg_opa(screen, LV_OPA_COVER, 0);
    lv_refr_now(display);
}

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

std::uint16_t rgb565(std::uint32_t hex) {
    return static_cast<std::uint16_t>(((hex >> 8) & 0xF800u) | ((hex >> 5) & 0x07E0u) | ((hex >> 3) & 0x001Fu));
}

class DrmDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("LV_HEADLESS_SNAPSHOT_DIR");
        fake::master = false;
        fake::master_fd = -1;
        fake::set_crtc_calls = 0;
        fake::set_crtc_fd = -1;
        fake::set_crtc_connector = 0;
        fake::set_crtc_fb = 0;
        fake::next_handle = fake::kFirstHandle;
        fake::foreign_map_offsets = 0;
        qvn::display::drivers::setDumbBufferMap(fake::map);
        card = (dir.path() / "card0").string();
        ::close(::open(card.c_str(), O_CREAT | O_RDWR, 0600));
        lv_init();
    }
    void TearDown() override {
        lv_deinit();
        qvn::display::drivers::setDumbBufferMap(nullptr);
    }

    // A pixel of a dumb buffer (the first one made by default), read from the card file.
    std::uint16_t scanout(int x, int y, int width, std::uint32_t handle = fake::kFirstHandle) {
        const int fd = ::open(card.c_str(), O_RDONLY);
        std::uint16_t px = 0;
        const off_t at = static_cast<off_t>(fake::placeOf(handle) +
                                            (static_cast<std::uint64_t>(y) * (static_cast<std::uint32_t>(width) + fake::kPitchPad) +
                                             static_cast<std::uint32_t>(x)) * 2u);
        EXPECT_EQ(::pread(fd, &px, sizeof(px), at), static_cast<ssize_t>(sizeof(px)));
        ::close(fd);
        return px;
    }

    // How many mappings of the card file this process has.
    int cardMappings() const {
        std::ifstream maps("/proc/self/maps");
        int count = 0;
        for (std::string line; std::getline(maps, line);) {
            count += line.find(card) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    qvn::testing::TempDir dir;
    std::string card;
};

TEST_F(DrmDisplay, FirstConnectedConnectorPreferredModeAndFrameInTheDumbBuffer) {
    lv_display_t* display = createDrmDisplay(card);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(fake::foreign_map_offsets, 0);  // the 64-bit token reached the mapping whole
    EXPECT_GE(cardFd(display), 0);
    EXPECT_EQ(drmCardDescriptor(display), cardFd(display));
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

// Master that comes back (the hand-over, or a retry) finds the CRTC as the last master left it:
// showing the frame sets the mode again from the display's own frame buffer, at once, without
// waiting for a flush; without master the flushes go on trying.
TEST_F(DrmDisplay, ShowingTheFrameSetsTheModeAgain) {
    lv_display_t* display = createDrmDisplay(card);
    fake::master = true;
    paint(display, 0xCA3C3D);
    ASSERT_EQ(fake::set_crtc_fb, fake::fbOf(fake::kFirstHandle));

    // Another master showed its own picture meanwhile; this program is master again.
    fake::set_crtc_fb = 0;
    int calls = fake::set_crtc_calls;
    qvn::display::drivers::showDrmFrame(display);
    EXPECT_EQ(fake::set_crtc_calls, calls + 1);
    EXPECT_EQ(fake::set_crtc_fb, fake::fbOf(fake::kFirstHandle));
    EXPECT_EQ(scanout(200, 150, 400), rgb565(0xCA3C3D));

    // Not master (yet): the next flush tries again, until it succeeds once.
    fake::master = false;
    fake::set_crtc_fb = 0;
    qvn::display::drivers::showDrmFrame(display);
    EXPECT_EQ(fake::set_crtc_fb, 0u);
    fake::master = true;
    paint(display, 0x2E8B57);
    EXPECT_EQ(fake::set_crtc_fb, fake::fbOf(fake::kFirstHandle));
    calls = fake::set_crtc_calls;
    paint(display, 0x1F6FB2);
    EXPECT_EQ(fake::set_crtc_calls, calls);

    // Nothing to show without a card.
    lv_display_t* none = createDrmDisplay(card, 12);
    calls = fake::set_crtc_calls;
    qvn::display::drivers::showDrmFrame(none);
    EXPECT_EQ(fake::set_crtc_calls, calls);
}

// A program whose file never was master (it opened the card while another program held it)
// moves to a fresh file that is: the picture goes along, the mode is set from the fresh file, and
// the old file and its mapping are gone.
TEST_F(DrmDisplay, MovesToAFreshFileWithItsPicture) {
    lv_display_t* display = createDrmDisplay(card);
    const int old = drmCardDescriptor(display);
    paint(display, 0x1F6FB2);
    EXPECT_EQ(fake::set_crtc_fd, -1);  // not master: no mode
    EXPECT_EQ(cardMappings(), 1);

    // A fresh file that is not master either is closed again; the display stays where it was.
    int refused = -1;
    EXPECT_FALSE(reopenDrmCard(display, [&refused](int fd) { return refused = fd, false; }));
    EXPECT_GE(refused, 0);
    EXPECT_FALSE(isOpen(refused));
    EXPECT_EQ(drmCardDescriptor(display), old);

    int fresh = -1;
    EXPECT_TRUE(reopenDrmCard(display, [&fresh](int fd) {
        fresh = fd;
        fake::master_fd = fd;  // opened while the card had no master
        return true;
    }));
    EXPECT_EQ(drmCardDescriptor(display), fresh);
    EXPECT_EQ(cardFd(display), fresh);
    EXPECT_EQ(fake::set_crtc_fd, fresh);
    EXPECT_EQ(fake::set_crtc_fb, fake::fbOf(fake::kFirstHandle + 1));
    EXPECT_EQ(scanout(0, 0, 400, fake::kFirstHandle + 1), rgb565(0x1F6FB2));
    EXPECT_EQ(scanout(399, 299, 400, fake::kFirstHandle + 1), rgb565(0x1F6FB2));
    EXPECT_FALSE(isOpen(old));
    EXPECT_EQ(cardMappings(), 1);

    paint(display, 0xCA3C3D);
    EXPECT_EQ(scanout(200, 150, 400, fake::kFirstHandle + 1), rgb565(0xCA3C3D));
}

// Closing the card releases everything that keeps the file open (a mapping would keep it, and
// with it DRM master); the display draws on into memory and shows that on a fresh file later.
TEST_F(DrmDisplay, ClosedCardDrawsOnAndComesBackWithThePictureOfTheMeantime) {
    lv_display_t* display = createDrmDisplay(card);
    fake::master = true;
    paint(display, 0xCA3C3D);
    const int old = drmCardDescriptor(display);

    releaseDrmCard(display);
    EXPECT_EQ(drmCardDescriptor(display), -1);
    EXPECT_EQ(cardFd(display), -1);
    EXPECT_FALSE(isOpen(old));
    EXPECT_EQ(cardMappings(), 0);
    releaseDrmCard(display);  // once closed, nothing more to close

    fake::master = false;
    const int calls = fake::set_crtc_calls;
    paint(display, 0x2E8B57);
    EXPECT_EQ(fake::set_crtc_calls, calls);  // no card, no mode

    int fresh = -1;
    EXPECT_TRUE(reopenDrmCard(display, [&fresh](int fd) {
        fresh = fd;
        fake::master_fd = fd;
        return true;
    }));
    EXPECT_EQ(drmCardDescriptor(display), fresh);
    EXPECT_EQ(fake::set_crtc_fd, fresh);
    EXPECT_EQ(scanout(10, 10, 400, fake::kFirstHandle + 1), rgb565(0x2E8B57));
    EXPECT_EQ(cardMappings(), 1);
}

// A display that was not made on a card has nothing to open afresh.
TEST_F(DrmDisplay, WithoutACardThereIsNothingToOpenAfresh) {
    lv_display_t* display = createDrmDisplay(card, 12);  // no such connector
    bool asked = false;
    EXPECT_FALSE(reopenDrmCard(display, [&asked](int) { return asked = true; }));
    EXPECT_FALSE(asked);
    EXPECT_EQ(drmCardDescriptor(display), -1);
}

}  // namespace
