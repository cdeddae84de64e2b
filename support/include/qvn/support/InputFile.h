#pragma once

// Whole-file reading for every file the programs and libraries take as input (configurations,
// scenario files, catalogues, images). Such a path may name anything a local user could place
// there: a FIFO (an open would block), a device such as /dev/zero (a read never ends), a
// directory, or a file far larger than any sane input. Only regular files up to a cap are read,
// and the error says which of these it was. In a folder that every user may write to (/tmp),
// where another user could have placed the name, a symbolic link is followed only when it
// belongs to this process's user or the folder's owner, and only a file of this process's user
// or of root is read.

#include <cstddef>
#include <stdexcept>
#include <string>

namespace qvn::support {

// Cap for configuration and scenario files.
inline constexpr std::size_t kConfigFileLimit = 1048576;

class InputFileError : public std::runtime_error {
public:
    enum class Kind {
        Missing,     // no such file (ENOENT)
        Unreadable,  // open or read failed for another reason
        NotRegular,  // FIFO, device, directory, socket
        TooLarge,    // more bytes than the cap
        Untrusted,   // in a world-writable folder: a link or file of another user
    };

    InputFileError(Kind kind, int error, const std::string& path, const std::string& reason)
        : std::runtime_error(path + " " + reason), kind_(kind), error_(error), path_(path), reason_(reason) {}

    Kind kind() const { return kind_; }
    // errno of the failed call; 0 for NotRegular, TooLarge and Untrusted.
    int error() const { return error_; }
    const std::string& path() const { return path_; }
    // The cause without the path: "cannot be read: Permission denied", "is not a regular file",
    // "is larger than 1048576 bytes". what() is the path, a blank and this text.
    const std::string& reason() const { return reason_; }

private:
    Kind kind_;
    int error_;
    std::string path_;
    std::string reason_;
};

// The whole content of the regular file at `path` (symbolic links followed, but see above), at most
// `maxBytes` bytes. Never blocks on FIFOs or devices: they are refused before the first read.
// Throws InputFileError.
std::string readInputFile(const std::string& path, std::size_t maxBytes);

// The same checks, but only the first `headBytes` bytes are read (fewer when the file is shorter).
std::string readInputFileHead(const std::string& path, std::size_t maxBytes, std::size_t headBytes);

}  // namespace qvn::support
