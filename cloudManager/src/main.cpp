#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <qvn/common/service/ProcessAttributes.h>
#include <qvn/support/StageHold.h>

#include "CloudManagerImpl.h"
#include "Configuration.h"

namespace {

const std::string configurationPath = "/usr/share/qvn/zavi/config.json";

std::atomic<pthread_t> signalThreadId{0};

// Held by the signal thread while it calls into the state machine, and by main while it publishes
// the state machine and while it takes the holder away, so that a stop is never lost and a late
// signal never reaches a destroyed object.
std::mutex holderMutex;
// A stop asked for by a signal; guarded by holderMutex. It holds for a state machine made later.
bool stopPending = false;

class CloudManagerHolder {
public:
    // Creates the state machine when there is none yet, loads the configuration and runs it.
    // Returns the state machine's exit status (0 when the holder was already in use).
    int run(const std::string& path) {
        if (impl_.load() != nullptr) {
            return 0;
        }
        qvn::support::holdAtStage("tarnwick.before-construction");
        owned_ = std::make_unique<qvn::cloudmanager::CloudManagerImpl>();
        {
            std::lock_guard<std::mutex> lock(holderMutex);
            impl_.store(owned_.get());
            // Asked for before the state machine existed.
            if (stopPending) {
                owned_->stop();
            }
        }
        qvn::support::holdAtStage("tarnwick.after-construction");
        const qvn::cloudmanager::Configuration config = qvn::cloudmanager::loadConfiguration(path);
        return owned_->exec(config);
    }

    qvn::cloudmanager::CloudManagerImpl* get() const { return impl_.load(); }

private:
    std::unique_ptr<qvn::cloudmanager::CloudManagerImpl> owned_;
    std::atomic<qvn::cloudmanager::CloudManagerImpl*> impl_{nullptr};
};

std::atomic<CloudManagerHolder*> holder{nullptr};

// Before the process ends on its own (second stop signal, alarm, fault): the data store must not
// keep showing a running service. Called holding holderMutex. Bounded, so that a data store that
// does not answer cannot keep the process alive.
void reportNotRunning() {
    CloudManagerHolder* h = holder.load();
    qvn::cloudmanager::CloudManagerImpl* impl = h != nullptr ? h->get() : nullptr;
    if (impl == nullptr) {
        return;
    }
    try {
        auto written = std::make_shared<std::promise<void>>();
        std::future<void> done = written->get_future();
        std::thread([impl, written] {
            try {
                impl->reportNotRunning();
            } catch (const std::exception&) {
                // The process ends right after; nothing more can be done about it.
            }
            written->set_value();
        }).detach();
        done.wait_for(std::chrono::seconds(2));
    } catch (const std::exception& e) {
        std::cerr << "Cannot write the service status: " << e.what() << "\n";
    }
}

void signalThread(sigset_t set) {
    signalThreadId.store(pthread_self());
    bool stopping = false;
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) {
            continue;
        }
        // One write, so that the lines are not split by log lines of other threads: a second stop
        // signal's line and the notice that follows it go out together.
        const bool secondStop = sig == SIGALRM || (stopping && (sig == SIGHUP || sig == SIGINT || sig == SIGTERM));
        std::string line = std::string("*** Signal handling thread got signal ") + strsignal(sig) + "***\n";
        if (secondStop) {
            line += "It is a second attempt to interrupt, we have to kill ourself :( \n";
        }
        std::cerr << line << std::flush;
        switch (sig) {
            case SIGUSR1:
            case SIGSEGV:
            case SIGUSR2:
            case SIGABRT: {
                std::lock_guard<std::mutex> lock(holderMutex);
                CloudManagerHolder* h = holder.load();
                if (h != nullptr && h->get() != nullptr) {
                    h->get()->signal(sig);
                }
                if (sig == SIGSEGV || sig == SIGABRT) {
                    // A fault or an abort() forwarded by on_signal: that thread ends the process
                    // within ten seconds.
                    reportNotRunning();
                }
                break;
            }
            // A hang-up (the controlling terminal or session went away) stops the daemon like
            // SIGTERM, so that it never ends by the default action with its status left "running".
            case SIGHUP:
            case SIGINT:
            case SIGTERM:
                if (!stopping) {
                    // Stops the state machine now or as soon as it exists.
                    std::lock_guard<std::mutex> lock(holderMutex);
                    stopPending = true;
                    stopping = true;
                    CloudManagerHolder* h = holder.load();
                    if (h != nullptr && h->get() != nullptr) {
                        h->get()->stop();
                    }
                    break;
                }
                [[fallthrough]];
            case SIGALRM: {
                std::lock_guard<std::mutex> lock(holderMutex);
                reportNotRunning();
                _exit(1);
            }
            default:
                break;
        }
    }
}

void on_signal(int sig) {
    const pthread_t target = signalThreadId.load();
    if (target != 0) {
        pthread_kill(target, sig);
        sleep(10);
    }
    _exit(1);
}

void on_signal_info(int sig, siginfo_t*, void*) {
    on_signal(sig);
}

void set_signal_handling() {
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = on_signal_info;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
    // abort() (an uncaught exception on any thread) unblocks SIGABRT in its own thread, where the
    // default action would end the process without the signal thread's logs and with the store
    // still showing a running service: forwarded like a fault instead. A SIGABRT sent to the
    // process stays blocked everywhere and goes to the signal thread's sigwait as before.
    sigaction(SIGABRT, &action, nullptr);

    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGALRM, SIGUSR1, SIGUSR2, SIGABRT}) {
        sigaddset(&set, sig);
    }
    const int rc = pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (rc != 0) {
        std::cerr << "pthread_sigmask error: " << rc << "\n";
    }
    sigset_t threadSet = set;
    sigaddset(&threadSet, SIGSEGV);
    std::thread(signalThread, threadSet).detach();
}

}  // namespace

int main() {
    std::cout << "OCPP daemon built " << __DATE__ << " " << __TIME__ << " starting..." << std::endl;
    std::cout << "OCPP daemon details: " << "qvn-jkv-cloudmanager" << " " << "3.12.0" << "." << std::endl;

    try {
        qvn::common::service::setProcessAttributes({"cloudmanager", "cloudmanager", {25}}, "");
    } catch (const std::exception&) {
        std::cerr << "Failed to drop privileges to start under 'cloudmanager' user" << std::endl;
        return 1;
    }

    // Without its signal thread the daemon could not be stopped: a thread that cannot be
    // started ends it, as one that the state machine's construction cannot start does.
    try {
        set_signal_handling();
    } catch (const std::exception& e) {
        std::cerr << "Start-up failed: cannot start the signal thread: " << e.what() << std::endl;
        return 1;
    }

    auto* h = new CloudManagerHolder();
    holder.store(h);

    int status = 0;
    try {
        status = h->run(std::string(configurationPath));
    } catch (const std::exception& e) {
        std::cerr << "Start-up failed: " << e.what() << std::endl;
        status = 1;
    }

    {
        std::lock_guard<std::mutex> lock(holderMutex);
        holder.store(nullptr);
    }
    delete h;
    qvn::support::holdAtStage("tarnwick.exit");
    return status;
}
