// Stand-in for the install script in the tests: appends a line to "<argv[0]>.runs", writes the
// signal mask, the ignored signals and the environment it was started with to "<argv[0]>.out",
// and the descriptors above standard error it inherited, one "<fd> <what it leads to>" a line,
// to "<argv[0]>.fds".
// While a file "<argv[0]>.hold" exists it keeps running (as a script busy installing would),
// ending at the latest with its parent. Exits with status 0.
//
// Marker files beside it change that:
//   "<argv[0]>.ignore-term"  it ignores SIGTERM (as a script that traps it would);
//   "<argv[0]>.fork"         it starts a child that does the same waiting (pid in ".child";
//                            with ".orphanable" only);
//   "<argv[0]>.orphanable"   it does not end with its parent;
//   "<argv[0]>.setsid"       its child (".fork") makes a session of its own, leaving the group;
//   "<argv[0]>.leave"        it exits with status 1 right after starting its child, leaving the
//                            child behind.
// A run that starts while another one has not ended yet appends a line to "<argv[0]>.overlaps"
// (a run marks itself in "<argv[0]>.active" until it returns).

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

int main(int, char** argv) {
    // Take the signal state first, before anything here changes it.
    const pid_t parent = getppid();
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    const std::string self = argv[0];

    {
        std::string inherited;
        for (int fd = 3; fd < 1024; ++fd) {
            if (fcntl(fd, F_GETFD) < 0) continue;
            char target[512] = {};
            const std::string link = "/proc/self/fd/" + std::to_string(fd);
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            inherited += std::to_string(fd) + ' ' + (n > 0 ? target : "?") + '\n';
        }
        std::ofstream(self + ".fds") << inherited;
    }
    if (exists(self + ".active")) std::ofstream(self + ".overlaps", std::ios::app) << "overlap\n";
    std::ofstream(self + ".active") << getpid() << '\n';
    struct Active {
        std::string path;
        pid_t pid;
        ~Active() {
            if (getpid() == pid) std::remove(path.c_str());
        }
    } active{self + ".active", getpid()};
    std::ofstream(self + ".runs", std::ios::app) << "run\n";
    {
        std::ofstream out(self + ".out");
        out << "blocked:";
        for (int sig = 1; sig < 32; ++sig) {
            if (sigismember(&blocked, sig) == 1) out << ' ' << sig;
        }
        out << "\nignored:";
        for (int sig = 1; sig < 32; ++sig) {
            struct sigaction sa {};
            if (sigaction(sig, nullptr, &sa) == 0 && sa.sa_handler == SIG_IGN) out << ' ' << sig;
        }
        out << '\n';
        for (char** e = environ; *e; ++e) out << "env " << *e << '\n';
    }

    if (exists(self + ".ignore-term")) signal(SIGTERM, SIG_IGN);
    if (exists(self + ".fork")) {
        const pid_t child = fork();
        if (child == 0 && exists(self + ".setsid")) setsid();
        if (child > 0) {
            std::ofstream(self + ".child") << child << '\n';
            if (exists(self + ".leave")) return 1;
        }
    }
    if (!exists(self + ".orphanable")) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) return 0;  // the parent ended before the request took effect
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (exists(self + ".hold") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}
