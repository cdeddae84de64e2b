#pragma once

#include <string>

namespace qvn::cloudmanager {

// TLS settings handed to the connector. When shouldVerifyServer is true the connector connects
// only after verifying the server against caFilePath, using only the ciphers in allowedCiphers
// (colon separated); with no CA file or no cipher it does not connect at all.
struct TlsConfiguration {
    std::string caFilePath;
    std::string allowedCiphers;
    bool shouldVerifyServer = true;
};

// The cipher library the daemon names to the plug-ins (never opened by the daemon itself).
struct CipherConfig {
    std::string cipherLibPath;
    std::string cipherName;
};

}  // namespace qvn::cloudmanager
