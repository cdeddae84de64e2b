#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include <vrxapi/VrxAccessor.h>
#include <vrxapi/detail/Store.h>

namespace vrxapi {

// What a client's accessors share: the store, the client's name and its id (owner of its
// subscriptions), and the look-ups it answers from its cache.
class ClientCore {
public:
    ClientCore(std::string name, bool cached)
        : store(detail::Store::instance()), name(std::move(name)), id(store.newClientId()), cached(cached) {}
    detail::Store& store;
    const std::string name;
    const std::uint64_t id;
    const bool cached;
    // Set when the VrxAccessor is destroyed: what outlives it (a connector factory) must not
    // call into it any more.
    std::atomic<bool> closed{false};

    // A name look-up: kind of look-up, parent or device id, type, name.
    using CacheKey = std::tuple<char, std::uint64_t, std::uint32_t, std::string>;
    // With the freedom `cache` a cached client answers a look-up it resolved before from that
    // answer; `resolve` asks the store.
    template <typename Resolve>
    std::uint64_t lookUp(const CacheKey& key, Resolve&& resolve) {
        const bool useCache = cached && store.freedoms().cache;
        if (useCache) {
            std::lock_guard<std::mutex> lock(cacheMutex);
            auto it = cache.find(key);
            if (it != cache.end()) return it->second;
        }
        const std::uint64_t id = resolve();
        if (useCache && id != UNRESOLVED_ID) {
            std::lock_guard<std::mutex> lock(cacheMutex);
            cache.emplace(key, id);
        }
        return id;
    }
    void invalidateCache() {
        std::lock_guard<std::mutex> lock(cacheMutex);
        cache.clear();
    }

private:
    std::mutex cacheMutex;
    std::map<CacheKey, std::uint64_t> cache;
};

namespace detail {
// The client behind a VrxAccessor, for the connector and firmware-update libraries.
struct ClientAccess {
    static const std::shared_ptr<ClientCore>& core(const VrxAccessor& accessor) { return accessor.core_; }
};
}  // namespace detail

}  // namespace vrxapi
