#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace qvn::cloudmanager {

// One element of the data model as the connector sees it. The daemon only stores the vector the
// data-model factory returns and hands it to the connector; the meaning of the fields is shared
// by the two plug-ins.
struct Descriptor {
    std::uint32_t id = 0;
    std::string name;
    std::string component;
    std::string componentInstance;
    std::string variable;
    std::string variableInstance;
    std::string dataType;
    std::string unit;
    std::string mutability;
    std::string device;
    std::string channel;
    std::string defaultValue;
    std::vector<Descriptor> children;
    std::set<std::uint32_t> attributes;
};

}  // namespace qvn::cloudmanager
