#pragma once

#include <memory>

namespace qvn::cloudmanager::common::db {

// Implemented by the daemon; the settings accessor calls it (from any thread) whenever the
// settings change, between addObserver and removeObserver.
class ISettingsChangeObserver {
public:
    virtual ~ISettingsChangeObserver() = default;
    virtual void onSettingsChanged() = 0;
};

// A snapshot of the cloud service's settings.
class IDbSettings {
public:
    virtual ~IDbSettings() = default;
    virtual bool isEnabled() const = 0;
};

// Made by the connector plug-in; shared between the daemon and the connector.
class IDbSettingsAccessor {
public:
    virtual ~IDbSettingsAccessor() = default;
    // The settings as they are now.
    virtual std::shared_ptr<IDbSettings> getSettings() = 0;
    // Stores settings changed by the cloud side (used by the connector, never by the daemon).
    virtual void saveSettings(const IDbSettings& settings) = 0;
    virtual void addObserver(ISettingsChangeObserver* observer) = 0;
    virtual void removeObserver(ISettingsChangeObserver* observer) = 0;
};

}  // namespace qvn::cloudmanager::common::db
