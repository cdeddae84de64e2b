#include <atomic>
#include <csignal>
#include <cstring>
#include <exception>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include <qvn/support/StageHold.h>

#include "UpgradeManager.h"

namespace {

using qvn::zavi::UpgradeManager;

// Written once by main before the tasks start; read by the signal thread.
std::unique_ptr<UpgradeManager> preRebootManager;
std::unique_ptr<UpgradeManager> postRebootManager;
std::atomic<UpgradeManager*> preRebootInstance{nullptr};
std::atomic<UpgradeManager*> postRebootInstance{nullptr};
// Held by the signal thread while it calls into an instance, and by main while it takes the
// instances away, so that a late signal never reaches a destroyed instance. Never destroyed: the
// detached signal thread outlives main.
std::mutex& instancesMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
// A stop asked for before an instance existed; guarded by instancesMutex. It holds for every
// instance made later.
bool stopPending = false;

void signalThread(sigset_t signals) {
    bool stopping = false;
    for (;;) {
        int sig = 0;
        if (sigwait(&signals, &sig) != 0) continue;
        // One write, so that the line is not split by log lines of other threads.
        std::cerr << (std::string("Signal handling thread got signal ") + strsignal(sig) + "\n");
        if (stopping) break;
        // stop() only raises a flag and wakes waits, so this thread never blocks here and a
        // second signal is always seen.
        std::lock_guard<std::mutex> lock(instancesMutex());
        stopPending = true;
        stopping = true;
        if (auto* pre = preRebootInstance.load()) pre->stop();
        if (auto* post = postRebootInstance.load()) post->stop();
    }
    std::cerr << "It is a second attempt to interrupt, we have to kill ourself :( \n";
    std::cerr.flush();
    // An install script must not run on orphaned once the daemon is gone.
    UpgradeManager::killInstallScripts();
    _exit(1);
}

void set_signal_handling() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    if (int rc = pthread_sigmask(SIG_BLOCK, &signals, nullptr); rc != 0) {
        std::cerr << "pthread_sigmask error: " << rc << "\n";
    }
    std::thread(signalThread, signals).detach();
}

// Makes an instance visible to the signal thread; a stop asked for before reaches it at once.
void publish(std::atomic<UpgradeManager*>& slot, UpgradeManager* instance) {
    std::lock_guard<std::mutex> lock(instancesMutex());
    slot = instance;
    if (stopPending) instance->stop();
}

void stopInstances() {
    std::lock_guard<std::mutex> lock(instancesMutex());
    if (auto* pre = preRebootInstance.load()) pre->stop();
    if (auto* post = postRebootInstance.load()) post->stop();
}

void destroyInstances() {
    {
        std::lock_guard<std::mutex> lock(instancesMutex());
        preRebootInstance = nullptr;
        postRebootInstance = nullptr;
    }
    postRebootManager.reset();
    preRebootManager.reset();
}

}  // namespace

int main() {
    std::future<void> preTask;
    std::future<void> postTask;
    try {
        set_signal_handling();
        qvn::support::holdAtStage("odrel.before-instances");

        preRebootManager = std::make_unique<UpgradeManager>(UpgradeManager::kPreReboot, std::chrono::seconds(30),
                                                            std::chrono::seconds(2700), std::chrono::seconds(2700));
        publish(preRebootInstance, preRebootManager.get());
        qvn::support::holdAtStage("odrel.between-instances");
        postRebootManager = std::make_unique<UpgradeManager>(UpgradeManager::kPostReboot, std::chrono::seconds(30),
                                                             std::chrono::seconds(2700), std::chrono::seconds(2700));
        publish(postRebootInstance, postRebootManager.get());
        qvn::support::holdAtStage("odrel.after-instances");

        // Each on a thread of its own, never deferred: a task whose thread cannot be started
        // throws here and ends the daemon, instead of never running while main waits for it.
        preTask = std::async(std::launch::async, [] { preRebootManager->exec(); });
        postTask = std::async(std::launch::async, [] { postRebootManager->exec(); });
        preTask.wait();
        postTask.wait();
        qvn::support::holdAtStage("odrel.exit");
    } catch (const std::exception& e) {
        // A task already started must end before its instance goes; the cause is the last word.
        stopInstances();
        if (preTask.valid()) preTask.wait();
        if (postTask.valid()) postTask.wait();
        destroyInstances();
        std::cerr << "Exception: " << e.what() << std::endl;
        return 1;
    }
    destroyInstances();
    return 0;
}
