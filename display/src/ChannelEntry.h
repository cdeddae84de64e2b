#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <qwz/CValue.h>
#include <vrxapi/Types.h>

namespace qvn::display::vrx {

// One channel of an accessor's table: resolved on the accessor's device, it sets one field of
// the record from the channel's value.
template <typename Record>
struct ChannelEntry {
    ChannelEntry(std::string name, qwz::CValue defaultValue, std::function<void(Record&, const qwz::CValue&)> setter)
        : name(std::move(name)), defaultValue(std::move(defaultValue)), setter(std::move(setter)) {}

    std::string name;
    qwz::CValue defaultValue;  // applied when the channel did not resolve
    std::function<void(Record&, const qwz::CValue&)> setter;
    std::uint64_t channelId = ::vrxapi::UNRESOLVED_ID;
    // The value of the wrong kind last reported for this row; empty while the row reads well.
    qwz::CValue rejectedValue;
};

// Applies one bulk read (one value per resolved row, in table order) to `record`. An
// unresolved row applies its default; an empty value leaves the field as `record` has it and is
// reported through `onEmpty(name)`. A value the row cannot convert (another kind than its own)
// costs that row only: it applies its default, and `onRejected(name, error)` hears of it once
// per value, not on every pass that reads it again.
template <typename Record, typename OnEmpty, typename OnRejected>
void applyChannelValues(std::vector<ChannelEntry<Record>>& rows, const std::vector<qwz::CValue>& values,
                        Record& record, OnEmpty&& onEmpty, OnRejected&& onRejected) {
    std::size_t index = 0;
    for (ChannelEntry<Record>& row : rows) {
        if (row.channelId == ::vrxapi::UNRESOLVED_ID) {
            row.rejectedValue = qwz::CValue();
            row.setter(record, row.defaultValue);
            continue;
        }
        if (index >= values.size()) {
            throw std::runtime_error("No value read for channel " + row.name);
        }
        const qwz::CValue& value = values[index++];
        if (!value.is_valid()) {
            row.rejectedValue = qwz::CValue();
            onEmpty(row.name);
            continue;
        }
        try {
            row.setter(record, value);
            row.rejectedValue = qwz::CValue();
        } catch (const std::exception& e) {
            row.setter(record, row.defaultValue);
            if (row.rejectedValue != value) {
                row.rejectedValue = value;
                onRejected(row.name, e.what());
            }
        }
    }
}

// Looks the rows' names up again through `lookUp` (name to id): every row with `all`, else only
// the rows without an id. A name that does not resolve now leaves the row as it is: a device
// that is away reads empty until it is back. Returns whether an id changed.
template <typename Record, typename LookUp>
bool resolveChannelRows(std::vector<ChannelEntry<Record>>& rows, bool all, LookUp&& lookUp) {
    bool changed = false;
    for (ChannelEntry<Record>& row : rows) {
        if (!all && row.channelId != ::vrxapi::UNRESOLVED_ID) continue;
        const std::uint64_t id = lookUp(row.name);
        if (id != ::vrxapi::UNRESOLVED_ID && id != row.channelId) {
            row.channelId = id;
            changed = true;
        }
    }
    return changed;
}

// The ids of the resolved rows, in table order.
template <typename Record>
std::vector<std::uint64_t> resolvedChannelIds(const std::vector<ChannelEntry<Record>>& rows) {
    std::vector<std::uint64_t> ids;
    ids.reserve(rows.size());
    for (const ChannelEntry<Record>& row : rows) {
        if (row.channelId != ::vrxapi::UNRESOLVED_ID) ids.push_back(row.channelId);
    }
    return ids;
}

}  // namespace qvn::display::vrx
