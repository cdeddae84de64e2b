#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include <qvn/cloudmanager/common/StatusReporter.h>

namespace qvn::db {
class ConnectorContainer;
}
namespace qvn::vrxapi::connectors {
class ConnectorFactory;
}

namespace qvn::cloudmanager {

// The service's status in the data store: the reporter the writes go through and what the store
// was last told. Every cycle brings a reporter of its own (so that a device added later is found);
// the latest one stays in service past its cycle until the next one replaces it or the state
// machine ends, so that a stop or an abort between two cycles, or a last write from the signal
// thread, still reaches the store. Any thread; a write holds the lock while the store is called.
class ServiceStatus {
public:
    static constexpr std::uint32_t kStateStopped = 1;
    static constexpr std::uint32_t kStateRunning = 4;
    static constexpr std::uint32_t kReasonShutdown = 1;
    static constexpr std::uint32_t kReasonDisabled = 2;
    static constexpr std::uint32_t kReasonEnabled = 3;

    // A reporter with the data-store objects it writes through, released in the order reporter,
    // factory, container.
    struct Reporter {
        std::shared_ptr<qvn::db::ConnectorContainer> container;
        std::shared_ptr<qvn::vrxapi::connectors::ConnectorFactory> factory;
        std::unique_ptr<common::IStatusReporter> reporter;
    };

    ServiceStatus() = default;
    ~ServiceStatus();
    ServiceStatus(const ServiceStatus&) = delete;
    ServiceStatus& operator=(const ServiceStatus&) = delete;

    // Puts `next` in service and releases the one it replaces. What the store was told stays.
    void replace(Reporter next);
    // Releases the reporter in service; later writes go nowhere.
    void release();

    // Writes the status, unless finish() was called.
    void set(std::uint32_t state, std::uint32_t reason);
    // When the store was last told that the service runs, tells it that it stopped.
    void showStopped();
    // showStopped(), and nothing is written after it: for the ways out of the process that skip
    // the rest of the state machine.
    void finish();

private:
    // Called with the lock held.
    void write(std::uint32_t state, std::uint32_t reason);
    static void releaseInOrder(Reporter& reporter);

    std::mutex mutex_;
    Reporter inService_;
    bool shownRunning_ = false;
    bool final_ = false;
};

}  // namespace qvn::cloudmanager
