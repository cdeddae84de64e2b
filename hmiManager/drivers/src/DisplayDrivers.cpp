// The DRM display and the headless display. Both keep a full RGB565 frame (a mapped dumb buffer on a
// card, memory otherwise) into which the flushes copy the rendered areas.

#include "qvn/display/drivers/DrmDisplay.h"
#include "qvn/display/drivers/HeadlessDisplay.h"

#include <qvn/logging/Logger.h>
#include <qvn/support/WallClock.h>

#include <drm.h>
#include <drm_mode.h>
#include <fcntl.h>
#include <png.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

namespace qvn::display::drivers {

namespace {

constexpr std::uint32_t driverMagic = 0x51564452u;
constexpr std::int32_t noCardWidth = 800;
constexpr std::int32_t noCardHeight = 480;
constexpr std::int32_t headlessDefaultWidth = 1024;
constexpr std::int32_t headlessDefaultHeight = 600;
constexpr std::uint32_t snapshotDefaultIntervalMs = 100;
constexpr long maxResolution = 8192;
constexpr long maxIntervalMs = 60000;
// Kept frames not yet written; a display that draws faster than they are written waits for them,
// so that none is lost.
constexpr std::size_t maxPendingFrames = 8;

class FrameDisplay;

// `cause` (when given) gets why a file could not be written.
bool writePng565(const std::string& path, const std::uint16_t* pixels, std::int32_t width, std::int32_t height,
                 std::int32_t stride, bool fast, std::string* cause = nullptr);

const std::shared_ptr<spdlog::logger>& logger() {
    static const auto instance = qvn::logging::getLogger("qvn-jkv-display-hmiManager");
    return instance;
}

// The display's driver data. Callers outside this file rely on the first field being the card's
// descriptor, so it stays a plain struct with fd first.
struct DriverData {
    int fd = -1;
    std::uint32_t magic = driverMagic;
    FrameDisplay* impl = nullptr;
};
static_assert(std::is_standard_layout<DriverData>::value, "fd must stay the first field");

// A scan-out buffer on one open card file: a dumb buffer, its frame buffer and its mapping.
struct CardBuffer {
    std::uint32_t fbId = 0;
    std::uint32_t dumbHandle = 0;
    std::size_t mapSize = 0;
    std::uint32_t pitch = 0;
    std::uint16_t* memory = nullptr;
};

bool createCardBuffer(int fd, std::uint32_t width, std::uint32_t height, CardBuffer& out);
void closeCard(int fd, CardBuffer& buffer);

struct SnapshotSettings {
    std::string dir;
    std::chrono::milliseconds interval{snapshotDefaultIntervalMs};
    bool keep = false;
};

// Writes through a temporary file, so that a reader never sees half a file. Returns why it could
// not be written, empty when it was.
std::string writeAtomically(const std::string& dir, const std::string& name, const std::vector<std::uint16_t>& px,
                            std::int32_t w, std::int32_t h) {
    const std::string tmp = dir + "/." + name + ".tmp";
    const std::string dst = dir + "/" + name;
    std::string cause;
    // Snapshots are written as they come: speed before size. A file the writer could not finish
    // is removed by it.
    if (!writePng565(tmp, px.data(), w, h, w, true, &cause)) {
        return cause.empty() ? std::string("the PNG writer failed") : cause;
    }
    if (std::rename(tmp.c_str(), dst.c_str()) != 0) {
        cause = std::strerror(errno);
        ::unlink(tmp.c_str());
    }
    return cause;
}

// Appends a line to a file; returns why it could not, empty when it could.
std::string appendLine(const std::string& path, const std::string& line) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return std::strerror(errno);
    }
    std::string cause;
    const ssize_t n = ::write(fd, line.data(), line.size());
    if (n < 0) {
        cause = std::strerror(errno);
    } else if (static_cast<std::size_t>(n) != line.size()) {
        cause = std::strerror(ENOSPC);  // a short write: the file system took only part of it
    }
    if (::close(fd) != 0 && cause.empty()) {
        cause = std::strerror(errno);
    }
    return cause;
}

class FrameDisplay {
public:
    explicit FrameDisplay(DriverData& data) : data(data) {}

    ~FrameDisplay() {
        stopSnapshots();
        releaseCard();
    }

    FrameDisplay(const FrameDisplay&) = delete;
    FrameDisplay& operator=(const FrameDisplay&) = delete;

    // A render buffer as large as the screen, partial rendering (rows of an area packed).
    bool setDrawBuffer(lv_display_t* display, std::int32_t w, std::int32_t h) {
        const std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * sizeof(std::uint16_t);
        std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size]);
        if (!buffer) {
            return false;
        }
        lv_display_set_resolution(display, w, h);
        lv_display_set_buffers(display, buffer.get(), nullptr, static_cast<std::uint32_t>(size),
                               LV_DISPLAY_RENDER_MODE_PARTIAL);
        drawBuffer = std::move(buffer);
        return true;
    }

    bool makeHeadless(lv_display_t* display, std::int32_t w, std::int32_t h) {
        const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        std::unique_ptr<std::uint16_t[]> memory(new (std::nothrow) std::uint16_t[pixels]());
        if (!memory || !setDrawBuffer(display, w, h)) {
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex);
        ownedFrame = std::move(memory);
        frame = ownedFrame.get();
        frameStride = w;
        width = w;
        height = h;
        return true;
    }

    bool openCard(lv_display_t* display, const std::string& file, std::int64_t connectorId);
    bool reopenCard(const std::function<bool(int fd)>& keep);
    void closeCardKeepingFrame();

    void showFrame() {
        std::lock_guard<std::mutex> lock(mutex);
        modeSet = false;
        retryModeSet();
    }

    int cardDescriptor() {
        std::lock_guard<std::mutex> lock(mutex);
        return data.fd;
    }

    void flush(lv_display_t* display, const lv_area_t* area, const std::uint8_t* pxMap) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (frame == nullptr || area == nullptr || pxMap == nullptr) {
                return;
            }
            // Partial rendering: the area's rows are packed, stride = area width.
            const std::int32_t areaWidth = area->x2 - area->x1 + 1;
            const std::int32_t x1 = area->x1 < 0 ? 0 : area->x1;
            const std::int32_t y1 = area->y1 < 0 ? 0 : area->y1;
            const std::int32_t x2 = area->x2 >= width ? width - 1 : area->x2;
            const std::int32_t y2 = area->y2 >= height ? height - 1 : area->y2;
            const auto* src = reinterpret_cast<const std::uint16_t*>(pxMap);
            for (std::int32_t y = y1; x1 <= x2 && y <= y2; ++y) {
                const std::uint16_t* row = src + static_cast<std::size_t>(y - area->y1) * static_cast<std::size_t>(areaWidth) +
                                           static_cast<std::size_t>(x1 - area->x1);
                std::memcpy(frame + static_cast<std::size_t>(y) * static_cast<std::size_t>(frameStride) + static_cast<std::size_t>(x1),
                            row, static_cast<std::size_t>(x2 - x1 + 1) * sizeof(std::uint16_t));
            }
            ++flushes;
            retryModeSet();
        }
        // A frame is complete with the last area of a refresh; only complete frames are written.
        if (lv_display_flush_is_last(display)) {
            frameComplete();
        }
    }

    void startSnapshots(SnapshotSettings settings) {
        snapshots = std::move(settings);
        snapshotThread = std::thread([this] { writeSnapshots(); });
    }

    const std::uint16_t* headlessFrame(std::int32_t* w, std::int32_t* h) const {
        if (!ownedFrame) {
            return nullptr;
        }
        if (w != nullptr) {
            *w = width;
        }
        if (h != nullptr) {
            *h = height;
        }
        return ownedFrame.get();
    }

    std::uint32_t flushCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return flushes;
    }

    bool writePng(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex);
        return frame != nullptr && writePngRgb565(path, frame, width, height, frameStride);
    }

    std::uint32_t snapshotsWritten() {
        std::lock_guard<std::mutex> lock(mutex);
        return written;
    }

    void waitForSnapshots(std::uint32_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return written >= count || stop || !snapshotThread.joinable(); });
    }

private:
    struct KeptFrame {
        std::vector<std::uint16_t> pixels;
        long long unixMs = 0;
    };

    void frameComplete() {
        std::unique_lock<std::mutex> lock(mutex);
        if (!snapshotThread.joinable() || frame == nullptr) {
            return;
        }
        dirty = true;
        if (snapshots.keep) {
            std::vector<std::uint16_t> pixels = copyFrame();
            if (!anyKept || pixels != lastKept) {
                changed.wait(lock, [&] { return pending.size() < maxPendingFrames || stop; });
                const auto now = qvn::support::wallClockNow().time_since_epoch();
                pending.push_back(
                    KeptFrame{pixels, std::chrono::duration_cast<std::chrono::milliseconds>(now).count()});
                lastKept = std::move(pixels);
                anyKept = true;
            }
        }
        changed.notify_all();
    }

    // The frame, rows packed; called with the mutex held.
    std::vector<std::uint16_t> copyFrame() const {
        std::vector<std::uint16_t> copy(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        copyFrameTo(copy.data(), width);
        return copy;
    }

    void writeSnapshots();
    void writeKept(KeptFrame& kept, std::uint32_t number);
    void noteWrite(const std::string& file, const std::string& cause);
    void stopSnapshots() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
            changed.notify_all();
        }
        if (snapshotThread.joinable()) {
            snapshotThread.join();
        }
    }
    // Called with the mutex held.
    void retryModeSet() {
        // Showing the frame needs DRM master, which another program may still hold. Once set, the
        // mode stays until another master changes it or the frame buffer goes; showFrame sets it
        // again when this program (re)gains master.
        if (data.fd >= 0 && !modeSet && scanout.fbId != 0 &&
            drmModeSetCrtc(data.fd, crtcId, scanout.fbId, 0, 0, &connectorId, 1, &mode) == 0) {
            modeSet = true;
        }
    }
    // Copies the frame shown so far to pixels of the given row length; called with the mutex held.
    void copyFrameTo(std::uint16_t* pixels, std::int32_t stride) const {
        for (std::int32_t y = 0; frame != nullptr && y < height; ++y) {
            std::memcpy(pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride),
                        frame + static_cast<std::size_t>(y) * static_cast<std::size_t>(frameStride),
                        static_cast<std::size_t>(width) * sizeof(std::uint16_t));
        }
    }
    void releaseCard();

    DriverData& data;
    std::mutex mutex;  // guards the frame (contents and place), the card's file and buffer, the snapshot state
    std::condition_variable changed;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t* frame = nullptr;
    std::int32_t frameStride = 0;
    std::unique_ptr<std::uint16_t[]> ownedFrame;
    std::unique_ptr<std::uint8_t[]> drawBuffer;
    std::uint32_t flushes = 0;

    std::string cardFile;  // the card the display was made on; empty without one
    std::uint32_t connectorId = 0;
    std::uint32_t crtcId = 0;
    CardBuffer scanout;
    // The frame while the card is closed: the display draws on, and the picture goes back to the
    // card when it is opened afresh.
    std::unique_ptr<std::uint16_t[]> closedFrame;
    drmModeModeInfo mode{};
    bool modeSet = false;

    SnapshotSettings snapshots;
    std::deque<KeptFrame> pending;
    std::vector<std::uint16_t> lastKept;
    bool anyKept = false;
    bool dirty = false;
    bool stop = false;
    std::uint32_t written = 0;
    // Whether the last snapshot failed to be written; the snapshot thread's own.
    bool snapshotFailing = false;
    std::thread snapshotThread;
};

// A folder that fills up or goes away must not go unnoticed, nor flood the log with a line a
// frame: the first failure is logged, then the first write that works again.
void FrameDisplay::noteWrite(const std::string& file, const std::string& cause) {
    if (!cause.empty()) {
        if (!snapshotFailing) {
            snapshotFailing = true;
            SPDLOG_LOGGER_ERROR(logger(), "Snapshot {} cannot be written: {}", file, cause);
        }
    } else if (snapshotFailing) {
        snapshotFailing = false;
        SPDLOG_LOGGER_INFO(logger(), "Snapshots are written again to {}", snapshots.dir);
    }
}

void FrameDisplay::writeKept(KeptFrame& kept, std::uint32_t number) {
    char name[32];
    std::snprintf(name, sizeof(name), "frame-%06u.png", static_cast<unsigned>(number));
    std::string cause = writeAtomically(snapshots.dir, name, kept.pixels, width, height);
    if (!cause.empty()) {
        noteWrite(snapshots.dir + "/" + name, cause);
        return;
    }
    // The index names each kept frame with the time it was flushed, for tools that relate the
    // frames to what the program logged.
    const std::string index = snapshots.dir + "/frames.txt";
    cause = appendLine(index, std::string(name) + ' ' + std::to_string(kept.unixMs) + '\n');
    noteWrite(index, cause);
}

void FrameDisplay::writeSnapshots() {
    std::uint32_t keptCount = 0;
    auto nextLatest = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [&] { return stop || dirty || !pending.empty(); });
        // Every kept frame is written, also after a stop request; one a turn, so that the latest
        // frame is not held back by a display that keeps drawing.
        if (!pending.empty()) {
            KeptFrame kept = std::move(pending.front());
            pending.pop_front();
            changed.notify_all();
            lock.unlock();
            writeKept(kept, ++keptCount);
            lock.lock();
        }
        if (dirty && (stop || std::chrono::steady_clock::now() >= nextLatest)) {
            std::vector<std::uint16_t> copy = copyFrame();
            const std::int32_t w = width;
            const std::int32_t h = height;
            dirty = false;
            lock.unlock();
            noteWrite(snapshots.dir + "/latest.png", writeAtomically(snapshots.dir, "latest.png", copy, w, h));
            lock.lock();
            ++written;
            changed.notify_all();
            nextLatest = std::chrono::steady_clock::now() + snapshots.interval;
        }
        if (stop) {
            if (pending.empty()) {
                break;
            }
            continue;
        }
        // Rate limit of the latest frame; a kept frame or a stop request ends the wait.
        if (dirty && pending.empty()) {
            changed.wait_until(lock, nextLatest, [&] { return stop || !pending.empty(); });
        }
    }
}

void destroyDumb(int fd, std::uint32_t handle) {
    drm_mode_destroy_dumb destroy{};
    destroy.handle = handle;
    drmIoctl(fd, DRM_IOCTL_MODE_DESTROY_DUMB, &destroy);
}

void* mapWithMmap(std::size_t length, int fd, std::uint64_t offset) {
    return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(offset));
}

std::atomic<DumbBufferMap> dumbBufferMap{mapWithMmap};

int openWithOpen(const char* path) { return ::open(path, O_RDWR | O_CLOEXEC); }

std::atomic<CardOpen> cardOpen{openWithOpen};

bool createCardBuffer(int fd, std::uint32_t width, std::uint32_t height, CardBuffer& out) {
    drm_mode_create_dumb create{};
    create.width = width;
    create.height = height;
    create.bpp = 16;
    if (drmIoctl(fd, DRM_IOCTL_MODE_CREATE_DUMB, &create) != 0) {
        return false;
    }
    std::uint32_t fb = 0;
    drm_mode_map_dumb map{};
    map.handle = create.handle;
    void* memory = MAP_FAILED;
    // Depth 16 at 16 bits per pixel is RGB565.
    if (drmModeAddFB(fd, create.width, create.height, 16, 16, create.pitch, create.handle, &fb) == 0 &&
        drmIoctl(fd, DRM_IOCTL_MODE_MAP_DUMB, &map) == 0) {
        memory = dumbBufferMap.load()(create.size, fd, map.offset);
    }
    if (memory == MAP_FAILED) {
        if (fb != 0) {
            drmModeRmFB(fd, fb);
        }
        destroyDumb(fd, create.handle);
        return false;
    }
    std::memset(memory, 0, create.size);
    out.fbId = fb;
    out.dumbHandle = create.handle;
    out.mapSize = create.size;
    out.pitch = create.pitch;
    out.memory = static_cast<std::uint16_t*>(memory);
    return true;
}

// Closes a card file (negative: none) and the buffer on it, which may be empty. The mapping goes
// first: it keeps the card file open, and with it the file's DRM master.
void closeCard(int fd, CardBuffer& buffer) {
    if (fd < 0) {
        return;
    }
    if (buffer.memory != nullptr) {
        ::munmap(buffer.memory, buffer.mapSize);
    }
    if (buffer.fbId != 0) {
        drmModeRmFB(fd, buffer.fbId);
    }
    if (buffer.dumbHandle != 0) {
        destroyDumb(fd, buffer.dumbHandle);
    }
    buffer = CardBuffer{};
    ::close(fd);
}

void FrameDisplay::releaseCard() {
    std::lock_guard<std::mutex> lock(mutex);
    if (data.fd < 0) {
        return;
    }
    if (frame == scanout.memory) {
        frame = nullptr;
    }
    closeCard(data.fd, scanout);
    data.fd = -1;
}

void FrameDisplay::closeCardKeepingFrame() {
    CardBuffer old;
    int oldFd = -1;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (data.fd < 0) {
            return;
        }
        const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        closedFrame.reset(new (std::nothrow) std::uint16_t[pixels]);
        if (closedFrame) {
            copyFrameTo(closedFrame.get(), width);
        }
        frame = closedFrame.get();
        frameStride = width;
        old = scanout;
        scanout = CardBuffer{};
        oldFd = data.fd;
        data.fd = -1;
        modeSet = false;
    }
    closeCard(oldFd, old);
}

bool FrameDisplay::reopenCard(const std::function<bool(int fd)>& keep) {
    std::string file;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (cardFile.empty()) {
            return false;
        }
        file = cardFile;
        w = mode.hdisplay;
        h = mode.vdisplay;
    }
    const int fd = cardOpen.load()(file.c_str());
    if (fd < 0) {
        return false;
    }
    CardBuffer fresh;
    if (!keep(fd) || !createCardBuffer(fd, w, h, fresh)) {
        ::close(fd);
        return false;
    }
    CardBuffer old;
    int oldFd = -1;
    {
        std::lock_guard<std::mutex> lock(mutex);
        copyFrameTo(fresh.memory, static_cast<std::int32_t>(fresh.pitch / 2u));
        old = scanout;
        oldFd = data.fd;
        scanout = fresh;
        data.fd = fd;
        frame = scanout.memory;
        frameStride = static_cast<std::int32_t>(scanout.pitch / 2u);
        closedFrame.reset();
        modeSet = false;
        retryModeSet();
    }
    closeCard(oldFd, old);
    return true;
}

drmModeConnector* pickConnector(int fd, const drmModeRes& res, std::int64_t connectorId) {
    for (int i = 0; i < res.count_connectors; ++i) {
        drmModeConnector* c = drmModeGetConnector(fd, res.connectors[i]);
        if (c == nullptr) {
            continue;
        }
        const bool match = connectorId < 0 ? (c->connection == DRM_MODE_CONNECTED && c->count_modes > 0)
                                           : (static_cast<std::int64_t>(c->connector_id) == connectorId && c->count_modes > 0);
        if (match) {
            return c;
        }
        drmModeFreeConnector(c);
    }
    return nullptr;
}

std::uint32_t pickCrtc(int fd, const drmModeRes& res, const drmModeConnector& conn) {
    if (conn.encoder_id != 0) {
        if (drmModeEncoder* enc = drmModeGetEncoder(fd, conn.encoder_id)) {
            const std::uint32_t crtc = enc->crtc_id;
            drmModeFreeEncoder(enc);
            if (crtc != 0) {
                return crtc;
            }
        }
    }
    for (int i = 0; i < conn.count_encoders; ++i) {
        drmModeEncoder* enc = drmModeGetEncoder(fd, conn.encoders[i]);
        if (enc == nullptr) {
            continue;
        }
        for (int k = 0; k < res.count_crtcs && k < 32; ++k) {
            if (enc->possible_crtcs & (1u << k)) {
                const std::uint32_t crtc = res.crtcs[k];
                drmModeFreeEncoder(enc);
                return crtc;
            }
        }
        drmModeFreeEncoder(enc);
    }
    return 0;
}

bool FrameDisplay::openCard(lv_display_t* display, const std::string& file, std::int64_t wantedConnector) {
    const int fd = cardOpen.load()(file.c_str());
    if (fd < 0) {
        return false;
    }
    auto fail = [fd] {
        ::close(fd);
        return false;
    };
    drmModeRes* res = drmModeGetResources(fd);
    if (res == nullptr) {
        return fail();
    }
    drmModeConnector* conn = pickConnector(fd, *res, wantedConnector);
    const std::uint32_t crtc = conn != nullptr ? pickCrtc(fd, *res, *conn) : 0;
    drmModeFreeResources(res);
    if (conn == nullptr || crtc == 0) {
        if (conn != nullptr) {
            drmModeFreeConnector(conn);
        }
        return fail();
    }
    drmModeModeInfo preferred = conn->modes[0];
    for (int i = 0; i < conn->count_modes; ++i) {
        if (conn->modes[i].type & DRM_MODE_TYPE_PREFERRED) {
            preferred = conn->modes[i];
            break;
        }
    }
    const std::uint32_t conn_id = conn->connector_id;
    drmModeFreeConnector(conn);

    CardBuffer buffer;
    if (!createCardBuffer(fd, preferred.hdisplay, preferred.vdisplay, buffer)) {
        return fail();
    }
    if (!setDrawBuffer(display, preferred.hdisplay, preferred.vdisplay)) {
        closeCard(fd, buffer);
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex);
    data.fd = fd;
    cardFile = file;
    connectorId = conn_id;
    crtcId = crtc;
    scanout = buffer;
    mode = preferred;
    frame = scanout.memory;
    frameStride = static_cast<std::int32_t>(scanout.pitch / 2u);
    width = preferred.hdisplay;
    height = preferred.vdisplay;
    // Without DRM master this fails; the flushes try again.
    retryModeSet();
    return true;
}

DriverData* driverOf(lv_display_t* display) {
    if (display == nullptr) {
        return nullptr;
    }
    auto* data = static_cast<DriverData*>(lv_display_get_driver_data(display));
    return data != nullptr && data->magic == driverMagic ? data : nullptr;
}

FrameDisplay* implOf(lv_display_t* display) {
    DriverData* data = driverOf(display);
    return data != nullptr ? data->impl : nullptr;
}

void onFlush(lv_display_t* display, const lv_area_t* area, std::uint8_t* pxMap) {
    if (FrameDisplay* impl = implOf(display)) {
        impl->flush(display, area, pxMap);
    }
    lv_display_flush_ready(display);
}

void onDisplayDeleted(lv_event_t* event) {
    auto* display = static_cast<lv_display_t*>(lv_event_get_user_data(event));
    DriverData* data = driverOf(display);
    if (data == nullptr) {
        return;
    }
    lv_display_set_driver_data(display, nullptr);
    delete data->impl;
    data->magic = 0;
    delete data;
}

lv_display_t* createFrameDisplay(std::int32_t w, std::int32_t h) {
    lv_display_t* display = lv_display_create(w, h);
    if (display == nullptr) {
        return nullptr;
    }
    auto* data = new (std::nothrow) DriverData;
    FrameDisplay* impl = data != nullptr ? new (std::nothrow) FrameDisplay(*data) : nullptr;
    if (impl == nullptr) {
        delete data;
        lv_display_delete(display);
        return nullptr;
    }
    data->impl = impl;
    lv_display_set_driver_data(display, data);
    lv_display_set_color_format(display, LV_COLOR_FORMAT_RGB565);
    lv_display_set_flush_cb(display, onFlush);
    lv_display_add_event_cb(display, onDisplayDeleted, LV_EVENT_DELETE, display);
    if (!impl->setDrawBuffer(display, w, h)) {
        lv_display_delete(display);
        return nullptr;
    }
    return display;
}

bool parseResolution(const char* text, std::int32_t& w, std::int32_t& h) {
    if (text == nullptr) {
        return false;
    }
    char* end = nullptr;
    const long pw = std::strtol(text, &end, 10);
    if (end == text || (*end != 'x' && *end != 'X')) {
        return false;
    }
    const char* rest = end + 1;
    const long ph = std::strtol(rest, &end, 10);
    if (end == rest || *end != '\0' || pw <= 0 || ph <= 0 || pw > maxResolution || ph > maxResolution) {
        return false;
    }
    w = static_cast<std::int32_t>(pw);
    h = static_cast<std::int32_t>(ph);
    return true;
}

// The snapshot folder must take the snapshots: a display that writes none would leave nothing to
// look at and say nothing of why. Throws std::runtime_error naming the folder and the cause.
void checkSnapshotFolder(const char* dir) {
    struct stat status {};
    int error = 0;
    if (::stat(dir, &status) != 0) {
        error = errno;
    } else if (!S_ISDIR(status.st_mode)) {
        error = ENOTDIR;
    } else if (::faccessat(AT_FDCWD, dir, W_OK | X_OK, AT_EACCESS) != 0) {
        error = errno;
    }
    if (error != 0) {
        throw std::runtime_error(std::string("snapshot folder '") + dir + "' (LV_HEADLESS_SNAPSHOT_DIR) cannot be written: " +
                                 std::generic_category().message(error));
    }
}

// Without a usable card: a headless display writing snapshots, when the environment asks for one.
void fallBack(lv_display_t* display, FrameDisplay& impl) {
    const char* dir = std::getenv("LV_HEADLESS_SNAPSHOT_DIR");
    if (dir == nullptr || dir[0] == '\0') {
        return;
    }
    checkSnapshotFolder(dir);
    std::int32_t w = headlessDefaultWidth;
    std::int32_t h = headlessDefaultHeight;
    parseResolution(std::getenv("LV_HEADLESS_RESOLUTION"), w, h);
    SnapshotSettings settings;
    settings.dir = dir;
    if (const char* interval = std::getenv("LV_HEADLESS_SNAPSHOT_INTERVAL_MS"); interval != nullptr && interval[0] != '\0') {
        char* end = nullptr;
        const long ms = std::strtol(interval, &end, 10);
        if (*end == '\0' && ms >= 0 && ms <= maxIntervalMs) {
            settings.interval = std::chrono::milliseconds(ms);
        }
    }
    const char* keep = std::getenv("LV_HEADLESS_SNAPSHOT_KEEP");
    settings.keep = keep != nullptr && std::strcmp(keep, "1") == 0;
    if (impl.makeHeadless(display, w, h)) {
        impl.startSnapshots(std::move(settings));
    }
}

}  // namespace

bool writePngRgb565(const std::string& path, const std::uint16_t* pixels, std::int32_t width, std::int32_t height,
                    std::int32_t stride) {
    return writePng565(path, pixels, width, height, stride, false);
}

namespace {

bool writePng565(const std::string& path, const std::uint16_t* pixels, std::int32_t width, std::int32_t height,
                 std::int32_t stride, bool fast, std::string* cause) {
    if (pixels == nullptr || width <= 0 || height <= 0 || stride < width) {
        if (cause != nullptr) {
            *cause = "no frame";
        }
        return false;
    }
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3u);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint16_t* row = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        std::uint8_t* out = rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3u;
        for (std::int32_t x = 0; x < width; ++x) {
            const unsigned p = row[x];
            const unsigned r = p >> 11;
            const unsigned g = (p >> 5) & 0x3Fu;
            const unsigned b = p & 0x1Fu;
            out[x * 3] = static_cast<std::uint8_t>((r << 3) | (r >> 2));
            out[x * 3 + 1] = static_cast<std::uint8_t>((g << 2) | (g >> 4));
            out[x * 3 + 2] = static_cast<std::uint8_t>((b << 3) | (b >> 2));
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    if (fast) {
        image.flags |= PNG_IMAGE_FLAG_FAST;
    }
    const int ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), static_cast<png_int_32>(width * 3), nullptr);
    // libpng's message is the C library's text of the failing call (opening, writing, closing).
    if (ok == 0 && cause != nullptr) {
        *cause = image.message;
    }
    png_image_free(&image);
    return ok != 0;
}

}  // namespace

lv_display_t* createHeadlessDisplay(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    lv_display_t* display = createFrameDisplay(width, height);
    if (display != nullptr && !implOf(display)->makeHeadless(display, width, height)) {
        lv_display_delete(display);
        return nullptr;
    }
    return display;
}

const std::uint16_t* headlessFrame(lv_display_t* display, std::int32_t* width, std::int32_t* height) {
    FrameDisplay* impl = implOf(display);
    return impl != nullptr ? impl->headlessFrame(width, height) : nullptr;
}

std::uint32_t flushCount(lv_display_t* display) {
    FrameDisplay* impl = implOf(display);
    return impl != nullptr ? impl->flushCount() : 0;
}

bool writeSnapshotPng(lv_display_t* display, const std::string& path) {
    FrameDisplay* impl = implOf(display);
    return impl != nullptr && impl->headlessFrame(nullptr, nullptr) != nullptr && impl->writePng(path);
}

std::uint32_t snapshotsWritten(lv_display_t* display) {
    FrameDisplay* impl = implOf(display);
    return impl != nullptr ? impl->snapshotsWritten() : 0;
}

void waitForSnapshots(lv_display_t* display, std::uint32_t count) {
    if (FrameDisplay* impl = implOf(display)) {
        impl->waitForSnapshots(count);
    }
}

void setDumbBufferMap(DumbBufferMap map) { dumbBufferMap.store(map != nullptr ? map : mapWithMmap); }

void setCardOpen(CardOpen open) { cardOpen.store(open != nullptr ? open : openWithOpen); }

int drmCardDescriptor(lv_display_t* display) {
    FrameDisplay* impl = implOf(display);
    if (impl != nullptr) {
        return impl->cardDescriptor();
    }
    const void* driverData = display != nullptr ? lv_display_get_driver_data(display) : nullptr;
    return driverData == nullptr ? -1 : *static_cast<const int*>(driverData);
}

bool reopenDrmCard(lv_display_t* display, const std::function<bool(int fd)>& keep) {
    FrameDisplay* impl = implOf(display);
    return impl != nullptr && impl->reopenCard(keep);
}

void releaseDrmCard(lv_display_t* display) {
    if (FrameDisplay* impl = implOf(display)) {
        impl->closeCardKeepingFrame();
    }
}

void showDrmFrame(lv_display_t* display) {
    if (FrameDisplay* impl = implOf(display)) {
        impl->showFrame();
    }
}

lv_display_t* createDrmDisplay(const std::string& file, std::int64_t connectorId) {
    lv_display_t* display = createFrameDisplay(noCardWidth, noCardHeight);
    if (display == nullptr) {
        return nullptr;
    }
    FrameDisplay& impl = *implOf(display);
    if (!impl.openCard(display, file, connectorId)) {
        try {
            fallBack(display, impl);
        } catch (...) {
            lv_display_delete(display);
            throw;
        }
    }
    return display;
}

}  // namespace qvn::display::drivers
