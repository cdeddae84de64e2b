#include "Configuration.h"

#include <exception>
#include <iostream>

#include <qvn/common/GetTypedArgHelper.h>
#include <qvn/support/InputFile.h>

namespace qvn::cloudmanager {

namespace {

template <typename T>
T getValueOr(const Configuration::Members& members, const std::string& key, const T& fallback) {
    auto it = members.find(key);
    if (it == members.end()) {
        return fallback;
    }
    return qvn::common::GetTypedArgHelper<T>::get(it->second);
}

}  // namespace

Configuration::Configuration(const std::string& path_, const Members& members)
    : path(path_),
      maxThreads(getValueOr<unsigned>(members, "maxThreads", 5)),
      maxQueueSize(getValueOr<unsigned>(members, "maxQueueSize", 1000)),
      cipherLibPath(getValueOr<std::string>(members, "cipherLibPath", "")),
      cipherName(getValueOr<std::string>(members, "cipherName", "")),
      loggerConfigPath(getValueOr<std::string>(members, "loggerConfigPath", "")),
      dataModelLib(getValueOr<std::string>(members, "dataModelLib", "")),
      connectorLib(getValueOr<std::string>(members, "connectorLib", "")),
      caFilePath(getValueOr<std::string>(members, "caFilePath", "")),
      allowedCiphersPath(getValueOr<std::string>(members, "allowedCiphersPath", "")),
      shouldVerifyServer(getValueOr<bool>(members, "shouldVerifyServer", true)),
      mustMonitorOobEnabledField(getValueOr<bool>(members, "mustMonitorOobEnabledField", false)) {}

Configuration::Members readTopLevelMembers(const qvn::common::lwjson::Deserializer& document) {
    Configuration::Members members;
    for (const auto& member : document.members()) {
        if (document.isScalar(member)) {
            members.emplace(document.name(member), document.extractValue<std::string>(member));
        }
    }
    return members;
}

Configuration loadConfiguration(const std::string& path) {
    std::string text;
    try {
        text = qvn::support::readInputFile(path, qvn::support::kConfigFileLimit);
    } catch (const qvn::support::InputFileError& e) {
        if (e.kind() == qvn::support::InputFileError::Kind::Missing) {
            std::cerr << "Configuration file not found: " << path << "\n";
        } else {
            std::cerr << "Configuration file " << e.what() << "\n";
        }
        return Configuration(path, {});
    }
    try {
        qvn::common::lwjson::Deserializer document(text, qvn::common::lwjson::Deserializer::Options{1});
        return Configuration(path, readTopLevelMembers(document));
    } catch (const std::exception& e) {
        std::cerr << "Failed to load configuration file (json): " << e.what() << "\n";
        return Configuration(path, {});
    }
}

std::ostream& operator<<(std::ostream& os, const Configuration& config) {
    os << "Configuration:"
       << "\n{"
       << "\n  maxThreads=" << config.maxThreads
       << "\n  maxQueueSize=" << config.maxQueueSize
       << "\n  cipherLibPath=" << config.cipherLibPath
       << "\n  cipherName=" << config.cipherName
       << "\n  loggerConfigPath=" << config.loggerConfigPath
       << "\n  dataModelLib=" << config.dataModelLib
       << "\n  connectorLib=" << config.connectorLib
       << "\n  caFilePath=" << config.caFilePath
       << "\n  allowedCiphersPath=" << config.allowedCiphersPath
       << "\n  shouldVerifyServer=" << config.shouldVerifyServer
       << "\n}";
    return os;
}

}  // namespace qvn::cloudmanager
