#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <qvn/common/TValue.h>
#include <qvn/vrxapi/connectors/VrxNames.h>

namespace qvn::vrxapi::connectors {

// Optional replacement for the channel reads and writes of the connectors a factory makes.
// When a factory is given none (the usual case), connectors use the data-store client.
class IVrxDataAccessor {
public:
    virtual ~IVrxDataAccessor() = default;
    virtual std::optional<qvn::common::TValue> read(std::uint64_t channelId) = 0;
    virtual bool write(std::uint64_t channelId, const qvn::common::TValue& value) = 0;
};

}  // namespace qvn::vrxapi::connectors
