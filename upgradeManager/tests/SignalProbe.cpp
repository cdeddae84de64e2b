// Stand-in for the install script in the tests: writes the signal mask, the ignored signals and
// the environment it was started with to "<argv[0]>.out", then exits with status 0.

#include <csignal>
#include <fstream>
#include <string>

extern char** environ;

int main(int, char** argv) {
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);

    std::ofstream out(std::string(argv[0]) + ".out");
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
    return 0;
}
