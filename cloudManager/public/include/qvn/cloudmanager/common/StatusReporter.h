#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qvn::vrxapi::connectors {
class ConnectorFactory;
}
namespace qvn::db {
class IDbConnector;
}

namespace qvn::cloudmanager::common {

class IStatusReporter {
public:
    virtual void setStatus(std::uint32_t state, std::uint32_t reason) = 0;
    virtual void setExternalStatus(std::uint32_t state, std::uint32_t reason) = 0;
    virtual ~IStatusReporter() = default;
};

// Writes a service's State, Since and Reason into the data store, for the service itself (Status)
// and for its outside peer (ExternalStatus). Inert (writes nothing) when the remote monitoring
// service device is not found.
class StatusReporter : public IStatusReporter {
public:
    // `factory` is not owned and must outlive the reporter. Exceptions of the factory leave here.
    StatusReporter(vrxapi::connectors::ConnectorFactory* factory, const std::string& client);
    ~StatusReporter() override;
    StatusReporter(const StatusReporter&) = delete;
    StatusReporter& operator=(const StatusReporter&) = delete;

    // Never throw; a failed write ends the call silently.
    void setStatus(std::uint32_t state, std::uint32_t reason) override;
    void setExternalStatus(std::uint32_t state, std::uint32_t reason) override;

private:
    vrxapi::connectors::ConnectorFactory* factory_;
    std::shared_ptr<qvn::db::IDbConnector> statusState_;
    std::shared_ptr<qvn::db::IDbConnector> statusSince_;
    std::shared_ptr<qvn::db::IDbConnector> statusReason_;
    std::shared_ptr<qvn::db::IDbConnector> externalState_;
    std::shared_ptr<qvn::db::IDbConnector> externalSince_;
    std::shared_ptr<qvn::db::IDbConnector> externalReason_;
};

}  // namespace qvn::cloudmanager::common
