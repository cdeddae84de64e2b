#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <unordered_map>

#include <qvn/common/lwjson/Deserializer.h>

namespace qvn::cloudmanager {

// The daemon's configuration file. Reading never fails: a missing or malformed file gives the
// defaults (with a message on standard error).
struct Configuration {
    using Members = std::unordered_map<std::string, std::string>;

    // All defaults.
    Configuration() : Configuration(std::string(), Members()) {}
    // Each field from its key in `members` (the value text), or its default when absent.
    // Throws when a value text does not convert to the field's type.
    Configuration(const std::string& path, const Members& members);

    std::string path;
    std::uint32_t maxThreads;
    std::uint32_t maxQueueSize;
    std::string cipherLibPath;
    std::string cipherName;
    std::string loggerConfigPath;
    std::string dataModelLib;
    std::string connectorLib;
    std::string caFilePath;
    std::string allowedCiphersPath;
    bool shouldVerifyServer;
    bool mustMonitorOobEnabledField;
};

// Name and value text of every scalar member of the document's top-level object, the first
// occurrence of a key winning.
Configuration::Members readTopLevelMembers(const qvn::common::lwjson::Deserializer& document);

Configuration loadConfiguration(const std::string& path);

// "Configuration:" followed by one "  key=value" line per key.
std::ostream& operator<<(std::ostream& os, const Configuration& config);

}  // namespace qvn::cloudmanager
