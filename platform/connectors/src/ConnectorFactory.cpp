#include <qvn/vrxapi/connectors/ConnectorFactory.h>

#include <stdexcept>

#include <qvn/vrxapi/connectors/ChannelVrxConnector.h>

#include <vrxapi/detail/ClientCore.h>

#include "ConnectorCore.h"

namespace qvn::vrxapi::connectors {

using ::vrxapi::DeviceId;
using ::vrxapi::UNRESOLVED_ID;
namespace detail = ::vrxapi::detail;

using DefaultIdGetter = std::uint64_t (*)(::vrxapi::VrxAccessor&, const qvn::common::Uuid&);

// Everything the factory needs is taken at construction: the factory may outlive its client. Only
// an id getter of the caller's own is called with the client, which then must still exist.
struct ConnectorFactory::Impl {
    ::vrxapi::VrxAccessor& accessor;  // for a caller's id getter only
    std::shared_ptr<::vrxapi::ClientCore> client;
    std::shared_ptr<qvn::db::ConnectorContainer> container;
    IdGetter idGetter;  // empty: the default
    std::shared_ptr<IVrxDataAccessor> dataAccessor;
    detail::Store& store = detail::Store::instance();

    DeviceId deviceOf(const qvn::common::Uuid& device) {
        if (!idGetter) return store.deviceByUuid(device);
        if (client->closed)
            throw std::logic_error("the client of this connector factory is gone; its id getter cannot be called");
        return idGetter(accessor, device);
    }

    // A connector for `name` on the device: its channel, else its key; empty when neither.
    std::shared_ptr<qvn::db::IDbConnector> make(DeviceId device, const std::string& name,
                                                const qvn::db::ConnectorSettings& settings) {
        std::shared_ptr<qvn::db::IDbConnector> c;
        if (store.channelId(device, name) != UNRESOLVED_ID) {
            c = std::make_shared<CoreConnector>(std::make_shared<ConnectorCore>(
                ConnectorCore::Target::Channel, device, name, 0, settings, dataAccessor, client->name));
        } else if (store.hasKey(device, name)) {
            c = std::make_shared<CoreConnector>(std::make_shared<ConnectorCore>(
                ConnectorCore::Target::Key, device, name, 0, settings, nullptr, client->name));
        }
        if (c && container) container->add(c);
        return c;
    }
};

std::uint64_t ConnectorFactory::defaultIdGetter(::vrxapi::VrxAccessor& /*accessor*/, const qvn::common::Uuid& device) {
    return detail::Store::instance().deviceByUuid(device);
}

ConnectorFactory::ConnectorFactory(::vrxapi::VrxAccessor& accessor,
                                   std::shared_ptr<qvn::db::ConnectorContainer> container, IdGetter idGetter,
                                   std::shared_ptr<IVrxDataAccessor> dataAccessor)
    : impl_(new Impl{accessor, ::vrxapi::detail::ClientAccess::core(accessor), std::move(container),
                     std::move(idGetter), std::move(dataAccessor)}) {
    // The default getter needs no client: it is not called with one.
    if (const auto* f = impl_->idGetter.target<DefaultIdGetter>(); f != nullptr && *f == &defaultIdGetter)
        impl_->idGetter = nullptr;
}

ConnectorFactory::~ConnectorFactory() = default;

qvn::common::Uuid ConnectorFactory::getRootDevice() {
    impl_->store.check("ConnectorFactory::getRootDevice");
    auto root = impl_->store.rootDevice();
    if (!root) throw std::runtime_error("the data store holds no device");
    return *impl_->store.deviceUuid(*root);
}

std::shared_ptr<qvn::db::IDbConnector> ConnectorFactory::createConnector(const qvn::common::Uuid& device,
                                                                         const std::string& name,
                                                                         const qvn::db::ConnectorSettings& settings) {
    impl_->store.check("ConnectorFactory::createConnector");
    DeviceId id = impl_->deviceOf(device);
    if (id == UNRESOLVED_ID) return nullptr;
    return impl_->make(id, name, settings);
}

std::shared_ptr<qvn::db::IDbConnector> ConnectorFactory::createPathConnector(const std::vector<std::string>& path,
                                                                             const qvn::db::ConnectorSettings& settings) {
    impl_->store.check("ConnectorFactory::createPathConnector");
    auto& store = impl_->store;
    if (path.size() < 2) return nullptr;
    DeviceId device = UNRESOLVED_ID;
    auto root = store.rootDevice();
    if (root) {
        if (store.deviceUuid(*root) && store.childByName(*root, path[0]) != UNRESOLVED_ID)
            device = store.childByName(*root, path[0]);
        if (device == UNRESOLVED_ID) {
            auto byName = store.findDevice(path[0]);
            if (byName) device = *byName;
        }
    }
    for (std::size_t i = 1; device != UNRESOLVED_ID && i + 1 < path.size(); ++i) device = store.childByName(device, path[i]);
    if (device == UNRESOLVED_ID) return nullptr;
    return impl_->make(device, path.back(), settings);
}

}  // namespace qvn::vrxapi::connectors
