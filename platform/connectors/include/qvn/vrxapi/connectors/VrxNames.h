#pragma once

// Code in namespaces under qvn:: that names `vrxapi::VrxAccessor` would otherwise find the
// namespace qvn::vrxapi first; these declarations make those names resolve there too.

#include <vrxapi/Types.h>
#include <vrxapi/VrxAccessor.h>

namespace vrxapi::testing {}

namespace qvn::vrxapi {
namespace testing = ::vrxapi::testing;
using ::vrxapi::ChannelId;
using ::vrxapi::DataAlarms;
using ::vrxapi::DeviceAttribute;
using ::vrxapi::DeviceId;
using ::vrxapi::InBandAccessor;
using ::vrxapi::OobAccessor;
using ::vrxapi::Status;
using ::vrxapi::SubscriptionId;
using ::vrxapi::UNRESOLVED_ID;
using ::vrxapi::VrxAccessor;
}  // namespace qvn::vrxapi
