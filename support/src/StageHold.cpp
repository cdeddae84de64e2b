#include <qvn/support/StageHold.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace qvn::support {

namespace {

bool listed(const std::string& list, const std::string& stage) {
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = list.find(',', start);
        const std::size_t stop = end == std::string::npos ? list.size() : end;
        if (list.compare(start, stop - start, stage) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

}  // namespace

void holdAtStage(const char* stage) {
    const char* list = std::getenv("QVN_TEST_HOLD");
    const char* dir = std::getenv("QVN_TEST_HOLD_DIR");
    if (list == nullptr || dir == nullptr || *list == '\0' || *dir == '\0' || !listed(list, stage)) return;

    const std::string base = std::string(dir) + "/" + stage;
    const int fd = ::open((base + ".reached").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    const std::string go = base + ".go";
    struct stat st {};
    while (::stat(go.c_str(), &st) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace qvn::support
