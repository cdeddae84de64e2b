#include <qvn/support/InputFile.h>
#include <qvn/support/input_file.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qvn::support {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

[[noreturn]] void unreadable(const std::string& path, int error) {
    throw InputFileError(error == ENOENT ? InputFileError::Kind::Missing : InputFileError::Kind::Unreadable, error,
                         path, std::string("cannot be read: ") + std::strerror(error));
}

[[noreturn]] void tooLarge(const std::string& path, std::size_t maxBytes) {
    throw InputFileError(InputFileError::Kind::TooLarge, 0, path,
                         "is larger than " + std::to_string(maxBytes) + " bytes");
}

}  // namespace

namespace {

[[noreturn]] void untrusted(const std::string& path, const std::string& what, uid_t owner) {
    throw InputFileError(InputFileError::Kind::Untrusted, 0, path,
                         "is " + what + " owned by another user (uid " + std::to_string(owner) +
                             ") in a folder anyone may write to; not used");
}

// The folder holding `path`, when every user may create names in it; its owner in `owner`.
bool inSharedFolder(const std::string& path, uid_t& owner) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || (st.st_mode & S_IWOTH) == 0) return false;
    owner = st.st_uid;
    return true;
}

// Reads at most `wanted` bytes of a regular file of at most `maxBytes` bytes.
std::string readChecked(const std::string& path, std::size_t maxBytes, std::size_t wanted) {
    // O_NONBLOCK: opening a FIFO without a writer would wait for one.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    uid_t folderOwner = 0;
    const bool shared = inSharedFolder(path, folderOwner);
    const uid_t self = ::geteuid();
    if (shared) {
        // The rule the kernel's protected_symlinks applies, also where that setting is off.
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            if (link.st_uid != self && link.st_uid != folderOwner) untrusted(path, "a link", link.st_uid);
        } else {
            // Not a link when looked at: one put there since is not followed.
            flags |= O_NOFOLLOW;
        }
    }
    const Descriptor fd(::open(path.c_str(), flags));
    if (fd.get() < 0) unreadable(path, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) unreadable(path, errno);
    if (shared && st.st_uid != self && st.st_uid != 0) untrusted(path, "a file", st.st_uid);
    if (!S_ISREG(st.st_mode)) {
        throw InputFileError(InputFileError::Kind::NotRegular, 0, path, "is not a regular file");
    }
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes) tooLarge(path, maxBytes);

    // The file may grow while it is read: read up to one byte past the cap to notice.
    const std::size_t limit = std::min(wanted, maxBytes + 1);
    std::string text;
    text.resize(std::min(limit, static_cast<std::size_t>(st.st_size) + 1));
    std::size_t used = 0;
    for (;;) {
        if (used == text.size()) {
            if (used == limit) break;
            text.resize(std::min(limit, used + 65536));
        }
        const ssize_t n = ::read(fd.get(), &text[used], text.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            unreadable(path, errno);
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    if (used > maxBytes) tooLarge(path, maxBytes);
    text.resize(used);
    return text;
}

}  // namespace

std::string readInputFile(const std::string& path, std::size_t maxBytes) {
    return readChecked(path, maxBytes, maxBytes + 1);
}

std::string readInputFileHead(const std::string& path, std::size_t maxBytes, std::size_t headBytes) {
    return readChecked(path, maxBytes, std::min(headBytes, maxBytes));
}

}  // namespace qvn::support

namespace {

// The C entry points report the cause in the caller's buffer, cut to fit.
int failWith(const std::exception& e, char* why, size_t why_size) {
    if (why_size > 0) {
        std::strncpy(why, e.what(), why_size - 1);
        why[why_size - 1] = '\0';
    }
    return -1;
}

}  // namespace

extern "C" int qvn_read_input_file(const char* path, size_t max_bytes, unsigned char** data, size_t* size, char* why,
                                   size_t why_size) {
    if (why_size > 0) why[0] = '\0';
    try {
        const std::string text = qvn::support::readInputFile(path, max_bytes);
        auto* buffer = static_cast<unsigned char*>(std::malloc(text.size() + 1));
        if (buffer == nullptr) throw std::runtime_error(std::string(path) + " cannot be read: out of memory");
        std::memcpy(buffer, text.data(), text.size());
        buffer[text.size()] = 0;
        *data = buffer;
        *size = text.size();
        return 0;
    } catch (const std::exception& e) {
        return failWith(e, why, why_size);
    }
}

extern "C" int qvn_read_input_file_head(const char* path, size_t max_bytes, unsigned char* head, size_t head_size,
                                        size_t* got, char* why, size_t why_size) {
    if (why_size > 0) why[0] = '\0';
    try {
        const std::string text = qvn::support::readInputFileHead(path, max_bytes, head_size);
        std::memcpy(head, text.data(), text.size());
        *got = text.size();
        return 0;
    } catch (const std::exception& e) {
        return failWith(e, why, why_size);
    }
}
