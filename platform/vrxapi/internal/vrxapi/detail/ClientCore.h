#pragma once

#include <cstdint>
#include <string>

#include <vrxapi/detail/Store.h>

namespace vrxapi {

// What a client's accessors share: the store, the client's name and its id (owner of its
// subscriptions).
class ClientCore {
public:
    explicit ClientCore(std::string name) : store(detail::Store::instance()), name(std::move(name)), id(store.newClientId()) {}
    detail::Store& store;
    const std::string name;
    const std::uint64_t id;
};

}  // namespace vrxapi
