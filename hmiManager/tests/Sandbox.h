#pragma once

// Test helpers that give a test process its own mount and IPC namespaces, so that fixed paths
// (/dev/mqueue, /usr/share/...) and POSIX queues can be used without touching the host.

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace qvn::testing {

// A temporary folder removed with its content on destruction.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qvn-hmi-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits (up to a generous deadline) until path has the given permission bits; returns its
// status then, or the last one seen.
inline struct stat waitForMode(const std::filesystem::path& path, mode_t mode) {
    struct stat st {};
    for (int i = 0; i < 1000; ++i) {
        if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 07777) == mode) {
            break;
        }
        ::usleep(20 * 1000);
    }
    return st;
}

// Moves the calling process (before it starts threads) into private mount and IPC namespaces;
// idempotent. Returns an empty text on success, otherwise why it is not possible here.
inline std::string enterPrivateNamespaces() {
    static std::string result = [] {
        if (::unshare(CLONE_NEWNS | CLONE_NEWIPC) != 0) {
            return std::string("unshare: ") + std::strerror(errno);
        }
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string("make-rprivate: ") + std::strerror(errno);
        }
        return std::string();
    }();
    return result;
}

inline void checkedMount(const char* source, const std::filesystem::path& target, const char* type,
                         unsigned long flags, const std::string& data) {
    if (::mount(source, target.c_str(), type, flags, data.empty() ? nullptr : data.c_str()) != 0) {
        throw std::system_error(errno, std::generic_category(), "mount " + target.string());
    }
}

// Detaches a mount on destruction (declare it after the TempDir holding the mount point).
class MountGuard {
public:
    explicit MountGuard(std::filesystem::path target) : target_(std::move(target)) {}
    ~MountGuard() { ::umount2(target_.c_str(), MNT_DETACH); }
    MountGuard(const MountGuard&) = delete;
    MountGuard& operator=(const MountGuard&) = delete;

private:
    std::filesystem::path target_;
};

// A fresh queue file system (of this IPC namespace) on dir.
inline void mountMqueue(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    checkedMount("mqueue", dir, "mqueue", 0, "");
}

// Makes dir writable inside this mount namespace: changes land in scratch, not in dir.
inline void overlay(const std::filesystem::path& dir, const std::filesystem::path& scratch) {
    const auto upper = scratch / "upper";
    const auto work = scratch / "work";
    std::filesystem::create_directories(upper);
    std::filesystem::create_directories(work);
    checkedMount("overlay", dir, "overlay", 0,
                 "lowerdir=" + dir.string() + ",upperdir=" + upper.string() + ",workdir=" + work.string());
}

inline void bindFile(const std::filesystem::path& source, const std::filesystem::path& target) {
    checkedMount(source.c_str(), target, nullptr, MS_BIND, "");
}

}  // namespace qvn::testing
