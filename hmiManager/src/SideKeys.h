#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace qvn::display::sidekeys {

inline constexpr const char* kInputFolder = "/dev/input";

// The ioctl that reads an input device's name: (descriptor, request, buffer) -> result.
using NameIoctl = std::function<int(int fd, unsigned long request, char* buffer)>;

// The name an input device reports, read with EVIOCGNAME into a zero-filled 256-byte buffer of
// which at most 255 bytes are handed to the kernel, so that the name always ends with a
// terminator. Empty when the device cannot be opened or does not answer.
std::string readInputDeviceName(const std::filesystem::path& path);
std::string readInputDeviceName(const std::filesystem::path& path, const NameIoctl& nameIoctl);

// True for the exact names of the station's side-key devices.
bool isSideKeyDeviceName(const std::string& name);

using NameReader = std::function<std::string(const std::filesystem::path&)>;
using MatchHandler = std::function<void(const std::filesystem::path& path, const std::string& name)>;

// Walks the entries of folder in listing order, skips directories (links followed), and calls
// onMatch for every entry whose name is a side-key device name. Directory errors throw
// std::filesystem::filesystem_error; matches handled before the error stay handled.
void scanSideKeyDevices(const std::filesystem::path& folder, const MatchHandler& onMatch,
                        const NameReader& readName);

}  // namespace qvn::display::sidekeys
