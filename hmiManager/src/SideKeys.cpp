#include "SideKeys.h"

#include <qvn/support/FileStatus.h>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>

namespace qvn::display::sidekeys {

namespace {
constexpr std::size_t kNameBufferSize = 256;
}  // namespace

std::string readInputDeviceName(const std::filesystem::path& path) {
    return readInputDeviceName(path, [](int fd, unsigned long request, char* buffer) {
        return ::ioctl(fd, request, buffer);
    });
}

std::string readInputDeviceName(const std::filesystem::path& path, const NameIoctl& nameIoctl) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::array<char, kNameBufferSize> name{};
    // The kernel fills up to the length it is given and does not terminate a name that long;
    // the last byte stays zero.
    (void)nameIoctl(fd, EVIOCGNAME(kNameBufferSize - 1), name.data());
    ::close(fd);
    name.back() = '\0';
    return std::string(name.data());
}

bool isSideKeyDeviceName(const std::string& name) {
    return name == "gpio_hmi_buttons" || name == "Quorvane remote display";
}

void scanSideKeyDevices(const std::filesystem::path& folder, const MatchHandler& onMatch,
                        const NameReader& readName) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (qvn::support::isDirectory(entry.path().string())) {
            continue;
        }
        const std::string name = readName(entry.path());
        if (isSideKeyDeviceName(name)) {
            onMatch(entry.path(), name);
        }
    }
}

}  // namespace qvn::display::sidekeys
