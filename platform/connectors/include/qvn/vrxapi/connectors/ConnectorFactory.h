#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <qvn/common/Uuid.h>
#include <qvn/db/ConnectorContainer.h>
#include <qvn/db/ConnectorSettings.h>
#include <qvn/db/IDbConnector.h>
#include <qvn/vrxapi/connectors/IVrxDataAccessor.h>
#include <qvn/vrxapi/connectors/VrxNames.h>

namespace qvn::vrxapi::connectors {

// Makes connectors for the client. The factory and its connectors do not use the client after
// construction, so they may outlive it; only an id getter other than defaultIdGetter is called
// with the client, and a factory whose client is gone then throws std::logic_error instead.
class ConnectorFactory {
public:
    // Maps a device Uuid to its device id (UNRESOLVED_ID when unknown).
    using IdGetter = std::function<std::uint64_t(::vrxapi::VrxAccessor&, const qvn::common::Uuid&)>;
    static std::uint64_t defaultIdGetter(::vrxapi::VrxAccessor& accessor, const qvn::common::Uuid& device);

    ConnectorFactory(::vrxapi::VrxAccessor& accessor, std::shared_ptr<qvn::db::ConnectorContainer> container,
                     IdGetter idGetter, std::shared_ptr<IVrxDataAccessor> dataAccessor);
    ~ConnectorFactory();
    ConnectorFactory(const ConnectorFactory&) = delete;
    ConnectorFactory& operator=(const ConnectorFactory&) = delete;

    // Uuid of the root device (the top-level device with the lowest id); throws
    // std::runtime_error when the store has no device.
    qvn::common::Uuid getRootDevice();

    // A connector for `name` on the device: its channel of that name when there is one,
    // otherwise its keyed value of that name (which may hold a device Uuid in a std::any);
    // empty when the device is unknown or has neither.
    std::shared_ptr<qvn::db::IDbConnector> createConnector(const qvn::common::Uuid& device, const std::string& name,
                                                           const qvn::db::ConnectorSettings& settings);
    // `path` is device names followed by a channel (or key) name: the first device is the child
    // of the root device with that name, else the device of that name (the root itself, say);
    // each further device is a child of the previous one. Empty when something is missing.
    std::shared_ptr<qvn::db::IDbConnector> createPathConnector(const std::vector<std::string>& path,
                                                               const qvn::db::ConnectorSettings& settings);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qvn::vrxapi::connectors
