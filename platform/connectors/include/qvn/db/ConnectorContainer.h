#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include <qvn/db/IDbConnector.h>

namespace qvn::db {

// Keeps track of the connectors a factory made (without owning them).
class ConnectorContainer {
public:
    ConnectorContainer() = default;
    ConnectorContainer(const ConnectorContainer&) = delete;
    ConnectorContainer& operator=(const ConnectorContainer&) = delete;

    void add(const std::shared_ptr<IDbConnector>& connector);
    // Connectors still alive.
    std::vector<std::shared_ptr<IDbConnector>> connectors() const;
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    mutable std::vector<std::weak_ptr<IDbConnector>> items_;
};

}  // namespace qvn::db
