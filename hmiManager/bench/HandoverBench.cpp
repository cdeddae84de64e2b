// How long the display program waits for the panel: from its request for the display (the
// hand-over's first message) until it is DRM master, with a splash screen serving on the test
// card. Rounds as root and as the queue's user without capabilities, on the strictest kernel
// rule; prints median and maximum. Needs root (private mount and IPC namespaces, another user).
//
//   hmi_handover_bench [ROUNDS]   (default 20)

#include "Handover.h"
#include "Sandbox.h"
#include "TestCard.h"

#include <qvn/ipc/mq/Client.h>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace handover = qvn::display::handover;
using handovertest::CardFile;
using handovertest::cardOps;
using namespace std::chrono_literals;

bool serving(const handover::Settings& settings) {
    for (int i = 0; i < 1000; ++i) {
        qvn::ipc::mq::Client probe("HandoverBenchProbe", 2000ms);
        if (probe.connect(settings.serverName)) {
            return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// One hand-over; the display program's wait in microseconds, -1 when it failed.
long round(const handover::Settings& settings, const std::string& card, bool displayAsUser) {
    if (fake_drm_set_kernel(card.c_str(), FAKE_DRM_KERNEL_BEFORE_5_8) != 0) {
        return -1;
    }
    const pid_t splash = ::fork();
    if (splash == 0) {
        const CardFile file(card);
        qvn::display::HandoverWait wait;
        handover::serve(file.card(), cardOps({}), wait, settings);
        ::_exit(0);
    }
    if (!serving(settings)) {
        ::kill(splash, SIGKILL);
        ::waitpid(splash, nullptr, 0);
        return -1;
    }
    int result[2];
    if (::pipe(result) != 0) {
        return -1;
    }
    const pid_t display = ::fork();
    if (display == 0) {
        long waited = -1;
        const struct passwd* user = ::getpwnam(settings.queueUser.c_str());
        const struct group* group = ::getgrnam(settings.queueGroup.c_str());
        const bool entered = !displayAsUser || (user != nullptr && group != nullptr && ::setgroups(0, nullptr) == 0 &&
                                                ::setgid(group->gr_gid) == 0 && ::setuid(user->pw_uid) == 0);
        // Held until the end: the display program runs on with its card.
        const CardFile file(card);
        handover::MasterKeeper keeper;
        if (entered) {
            const auto start = std::chrono::steady_clock::now();
            handover::takeOver(file.card(), cardOps({}), [] {}, settings, &keeper);
            while (!file.isMaster() && std::chrono::steady_clock::now() - start < 30s) {
                std::this_thread::sleep_for(100us);
            }
            if (file.isMaster()) {
                waited = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
                             .count();
            }
        }
        ssize_t rc = ::write(result[1], &waited, sizeof waited);
        (void)rc;
        // Until the splash screen has ended, as a display program runs on.
        ::pause();
        ::_exit(0);
    }
    long waited = -1;
    if (::read(result[0], &waited, sizeof waited) != static_cast<ssize_t>(sizeof waited)) {
        waited = -1;
    }
    ::close(result[0]);
    ::close(result[1]);
    if (waited < 0) {
        ::kill(splash, SIGKILL);
    }
    ::waitpid(splash, nullptr, 0);
    ::kill(display, SIGKILL);
    ::waitpid(display, nullptr, 0);
    return waited;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::string why = qvn::testing::enterPrivateNamespaces();
    if (!why.empty()) {
        std::fprintf(stderr, "hmi_handover_bench: needs private mount and IPC namespaces (root): %s\n", why.c_str());
        return 77;
    }
    qvn::testing::TempDir tmp;
    std::filesystem::permissions(tmp.path(), std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
    const auto mqueue = tmp.path() / "mqueue";
    qvn::testing::mountMqueue(mqueue);
    const qvn::testing::MountGuard unmount(mqueue);
    handover::Settings settings;
    settings.queueFile = (mqueue / "qvn_pq_ipc_server_HmiManagerServer").string();
    settings.queueUser = "nobody";
    settings.queueGroup = "nogroup";
    // The splash screen's pause after the hand-over is not part of the wait.
    settings.stopPause = 10ms;

    int status = 0;
    for (const bool asUser : {false, true}) {
        std::vector<long> waits;
        for (int i = 0; i < rounds; ++i) {
            const long waited =
                round(settings, (tmp.path() / ("card" + std::to_string(asUser) + "-" + std::to_string(i))).string(), asUser);
            if (waited < 0) {
                std::fprintf(stderr, "hmi_handover_bench: round %d %s failed\n", i, asUser ? "as user" : "as root");
                status = 1;
                continue;
            }
            waits.push_back(waited);
        }
        if (waits.empty()) {
            continue;
        }
        std::sort(waits.begin(), waits.end());
        std::printf("display program %-30s %3zu rounds: median %6.2f ms, max %6.2f ms\n",
                    asUser ? "as user, no CAP_SYS_ADMIN:" : "as root:", waits.size(), waits[waits.size() / 2] / 1000.0,
                    waits.back() / 1000.0);
    }
    return status;
}
