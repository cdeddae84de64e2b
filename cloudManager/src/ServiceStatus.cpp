#include "ServiceStatus.h"

#include <utility>

#include <qvn/db/ConnectorContainer.h>
#include <qvn/vrxapi/connectors/ConnectorFactory.h>

namespace qvn::cloudmanager {

ServiceStatus::~ServiceStatus() {
    releaseInOrder(inService_);
}

void ServiceStatus::releaseInOrder(Reporter& reporter) {
    reporter.reporter.reset();
    reporter.factory.reset();
    reporter.container.reset();
}

void ServiceStatus::replace(Reporter next) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::swap(inService_, next);
    }
    // The connectors end their data-store work outside the lock a last write may be waiting for.
    releaseInOrder(next);
}

void ServiceStatus::release() {
    replace(Reporter{});
}

void ServiceStatus::write(std::uint32_t state, std::uint32_t reason) {
    if (final_ || !inService_.reporter) {
        return;
    }
    inService_.reporter->setStatus(state, reason);
    shownRunning_ = state == kStateRunning;
}

void ServiceStatus::set(std::uint32_t state, std::uint32_t reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    write(state, reason);
}

void ServiceStatus::showStopped() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shownRunning_) {
        write(kStateStopped, kReasonShutdown);
    }
}

void ServiceStatus::finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shownRunning_) {
        write(kStateStopped, kReasonShutdown);
    }
    final_ = true;
}

}  // namespace qvn::cloudmanager
