#include <qvn/db/ConnectorContainer.h>

#include <algorithm>

namespace qvn::db {

void ConnectorContainer::add(const std::shared_ptr<IDbConnector>& connector) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.erase(std::remove_if(items_.begin(), items_.end(), [](const auto& w) { return w.expired(); }), items_.end());
    items_.push_back(connector);
}

std::vector<std::shared_ptr<IDbConnector>> ConnectorContainer::connectors() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::shared_ptr<IDbConnector>> out;
    for (const auto& w : items_)
        if (auto p = w.lock()) out.push_back(std::move(p));
    return out;
}

std::size_t ConnectorContainer::size() const { return connectors().size(); }

}  // namespace qvn::db
