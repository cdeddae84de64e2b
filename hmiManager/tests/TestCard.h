#pragma once

// A program's file of the test card (fakedrm/FakeDrm.h) and the hand-over's DRM calls on it,
// for the hand-over tests and its benchmark.

#include "DrmOps.h"
#include "FakeDrm.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace handovertest {

using qvn::display::DrmCard;
using qvn::display::DrmOps;

inline void appendLine(const std::filesystem::path& log, const std::string& line) {
    FILE* f = std::fopen(log.c_str(), "a");
    if (f != nullptr) {
        std::fputs((line + "\n").c_str(), f);
        std::fclose(f);
    }
}

// Runs call and appends what to log, with " failed: <errno name>" when it was refused; errno
// is left as the call set it.
template <typename Call>
int logged(const std::filesystem::path& log, const std::string& what, const Call& call) {
    const int result = call();
    const int e = errno;
    appendLine(log, what + (result == 0 ? std::string() : std::string(" failed: ") + strerrorname_np(e)));
    errno = e;
    return result;
}

// The calls on the test card, each appended to log ("auth <magic>", "drop", "setMaster", with
// " failed: <errno name>" when refused), errno left as the card set it.
inline DrmOps cardOps(const std::filesystem::path& log) {
    DrmOps ops;
    ops.getMagic = [](int fd, std::uint32_t* magic) {
        unsigned value = 0;
        const int result = fake_drm_get_magic(fd, &value);
        *magic = value;
        return result;
    };
    ops.authMagic = [log](int fd, std::uint32_t magic) {
        return logged(log, "auth " + std::to_string(magic), [fd, magic] { return fake_drm_auth_magic(fd, magic); });
    };
    ops.dropMaster = [log](int fd) { return logged(log, "drop", [fd] { return fake_drm_drop_master(fd); }); };
    ops.setMaster = [log](int fd) { return logged(log, "setMaster", [fd] { return fake_drm_set_master(fd); }); };
    ops.isMaster = [](int fd) { return fake_drm_is_master(fd) != 0; };
    return ops;
}

// One program's open file of the test card, as the display driver keeps it: opened afresh (the
// fresh file kept only when it is master) and closed. Each change is appended to log ("reopen",
// "reopen failed", "close").
class CardFile {
public:
    CardFile(std::string card, std::filesystem::path log = {})
        : state_(std::make_shared<State>(std::move(card), std::move(log))) {}
    ~CardFile() { state_->replace(-1); }
    CardFile(const CardFile&) = delete;
    CardFile& operator=(const CardFile&) = delete;

    // The descriptor now (the hand-over's own thread may replace it meanwhile).
    int fd() const {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->fd;
    }
    // Whether the file is master, asked while the hand-over may replace it on another thread; a
    // closed file is not (libdrm's check would call its descriptor master).
    bool isMaster() const {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->fd >= 0 && fake_drm_is_master(state_->fd) == 1;
    }

    DrmCard card() const {
        DrmCard card;
        const std::shared_ptr<State> state = state_;
        card.descriptor = [state] {
            std::lock_guard<std::mutex> lock(state->mutex);
            return state->fd;
        };
        card.reopen = [state](const std::function<bool(int)>& isMaster) {
            const int fresh = fake_drm_open(state->path.c_str());
            if (fresh < 0 || !isMaster(fresh)) {
                if (fresh >= 0) {
                    ::close(fresh);
                }
                state->note("reopen failed");
                return false;
            }
            state->replace(fresh);
            state->note("reopen");
            return true;
        };
        card.close = [state] {
            state->replace(-1);
            state->note("close");
        };
        return card;
    }

private:
    struct State {
        State(std::string card, std::filesystem::path log)
            : path(std::move(card)), log(std::move(log)), fd(fake_drm_open(path.c_str())) {}
        void note(const std::string& what) const {
            if (!log.empty()) {
                appendLine(log, what);
            }
        }
        // Closes the file and keeps fresh in its place.
        void replace(int fresh) {
            std::lock_guard<std::mutex> lock(mutex);
            if (fd >= 0) {
                ::close(fd);
            }
            fd = fresh;
        }
        const std::string path;
        const std::filesystem::path log;
        std::mutex mutex;
        int fd;
    };
    std::shared_ptr<State> state_;
};

}  // namespace handovertest
