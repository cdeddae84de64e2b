#pragma once

#include <string>
#include <vector>

namespace qvn::common::service {

// What a service process runs as.
struct ProcessAttrs {
    std::string user;               // user name; the process takes its uid
    std::string group;              // group name; the process takes its gid
    std::vector<int> capabilities;  // capability numbers (linux/capability.h) kept after the switch
};

// Switches the calling process to `attrs.user` and `attrs.group`, with the user's supplementary
// groups (from the group database), and keeps exactly the listed capabilities (permitted and
// effective; every other capability is dropped). When `processName` is not empty it becomes the
// name of the calling thread (prctl PR_SET_NAME).
//
// Throws std::runtime_error for an unknown user or group or an invalid capability number, and
// std::system_error when a step fails (for example when the caller may not switch users).
// Call it before the process starts other threads: capabilities are set for the calling thread.
void setProcessAttributes(const ProcessAttrs& attrs, const std::string& processName);

}  // namespace qvn::common::service
