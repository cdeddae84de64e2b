#pragma once

#include <optional>
#include <string>

#include <qvn/common/TValue.h>

namespace qvn::db {

class IDbConnectorListener {
public:
    virtual ~IDbConnectorListener() = default;
    // Called on a thread of the connector library after every change of the connector's value,
    // with the connector's name (the channel, key or attribute name) and the new value.
    virtual void onDataConnectorChange(const std::string& name,
                                       const std::optional<qvn::common::TValue>& value) = 0;
};

}  // namespace qvn::db
