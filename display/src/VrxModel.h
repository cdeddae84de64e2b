#pragma once

// The display model over the data store: station, cluster and EVSE accessors feed the records,
// subscribers are told of every change on the model's message thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <qvn/common/TValue.h>
#include <qvn/common/thread/MessageThread.h>
#include <qvn/common/time/Timer.h>
#include <qvn/db/IDbConnector.h>
#include <qvn/db/IDbConnectorListener.h>
#include <qwz/CAlarmUpdate.h>
#include <vrxapi/VrxAccessor.h>

#include "ChannelEntry.h"
#include "ChannelSubscription.h"
#include "EvseNumbers.h"
#include "IModel.h"
#include "LanguageManager.h"

namespace qvn::display::vrx {

// The process's data-store client "Display".
::vrxapi::VrxAccessor& getVrxAccessor();

inline constexpr const char* kIntegrationParametersPath = "/tmp/integration_parameters.json";
// How often the model looks its devices' channels up again, so that a device that came back
// with new channels, or whose channels appear after it, is followed without a change to report.
inline constexpr std::chrono::milliseconds kResolvePeriod{1000};

class VrxModel : public IModel {
public:
    // Mirrors one EVSE into Evse records and writes its actions and transaction language.
    // Made in two steps so that the model can list it before it reads (and so may write back)
    // for the first time: the constructor resolves the channels, start() subscribes and reads.
    class EvseAccessor {
    public:
        // The record and the sequence number of the read that built it (later reads of any
        // accessor have greater numbers).
        using Callback = std::function<void(const Evse& evse, std::uint64_t readSequence)>;

        EvseAccessor(std::uint64_t deviceId, ::vrxapi::VrxAccessor& accessor, Callback callback);
        ~EvseAccessor();
        EvseAccessor(const EvseAccessor&) = delete;
        EvseAccessor& operator=(const EvseAccessor&) = delete;

        // Subscribes to the channels and does the first read pass.
        void start();
        // Ends the subscription; afterwards no record is delivered any more. Returns once no
        // pass runs on another thread.
        void stop();

        void readAll();
        // Looks every channel up again; when one has moved (its device came back), follows it
        // and delivers a record. The model's resolve pass.
        void recheck();
        std::string readLanguage();
        void writeLanguage(const std::string& language);
        void skipTimeout();
        void stopCharging();

        std::uint64_t getDeviceId() const { return deviceId; }

    private:
        bool resolveAgain(bool all);
        void readLocked();

        ::vrxapi::VrxAccessor& accessor;
        const std::uint64_t deviceId;
        const Callback callback;
        std::vector<ChannelEntry<Evse>> channels;
        std::vector<std::uint64_t> channelIds;
        // Written by passes, read by the actions on the UI's threads.
        std::atomic<std::uint64_t> skipTimeoutChannelId{::vrxapi::UNRESOLVED_ID};
        std::atomic<std::uint64_t> languageChannelId{::vrxapi::UNRESOLVED_ID};
        std::atomic<std::uint64_t> stopChannelId{::vrxapi::UNRESOLVED_ID};
        ChannelSubscription subscription;

        // Held for a whole pass, delivery included, so that passes never overtake each other;
        // recursive because a delivery may write the language, which reads again.
        std::recursive_mutex passMutex;
        std::atomic<bool> stopped{false};
    };

    // Mirrors the station; also lists the EVSE devices.
    class StationAccessor : public qvn::db::IDbConnectorListener {
    public:
        // `evseDevices`: the EVSE devices in the data store's order. `changedEvseDeviceIds`: the
        // EVSE devices added or removed since the last pass that delivered, even when the list
        // reads the same (a device that left and came back).
        using Callback = std::function<void(const Station& station, const std::vector<EvseDevice>& evseDevices,
                                            const std::set<std::uint64_t>& changedEvseDeviceIds)>;

        StationAccessor(::vrxapi::VrxAccessor& accessor, Callback callback,
                        const std::string& integrationParametersPath = kIntegrationParametersPath);
        ~StationAccessor() override;
        StationAccessor(const StationAccessor&) = delete;
        StationAccessor& operator=(const StationAccessor&) = delete;

        void readAll();
        // Looks the station device and its channels up again; when one has moved (the device
        // came back), follows it and delivers a record. The model's resolve pass.
        void recheck();
        void onDataConnectorChange(const std::string& name,
                                   const std::optional<qvn::common::TValue>& value) override;
        void onAnyChannelChange();
        void onTimeServiceChange(const std::string& key);
        void readIntegrationParameters();

        // The friendly name held in a connector value: its text, or empty (with a warning)
        // when it holds none.
        static std::string friendlyNameFromValue(const std::optional<qvn::common::TValue>& value);

    private:
        friend struct VrxModelTestPeer;

        void release() noexcept;
        std::string readTimeZone();
        std::vector<EvseDevice> readEvseDevices();
        void onEvseDevicesChange(const char* what, std::uint64_t deviceId);
        void subscribeEvseDevices(std::uint64_t deviceId);
        bool resolveAgain(bool all);

        std::vector<ChannelEntry<Station>> channels;
        std::vector<std::uint64_t> channelIds;
        ChannelSubscription subscription;
        ::vrxapi::VrxAccessor& accessor;
        std::uint64_t stationDeviceId = ::vrxapi::UNRESOLVED_ID;
        std::shared_ptr<qvn::db::IDbConnector> friendlyNameConnector;
        std::shared_ptr<qvn::db::IDbConnector> timeServiceConnector;
        Callback callback;
        std::uint64_t supplyEquipmentsDeviceId = ::vrxapi::UNRESOLVED_ID;
        std::vector<std::uint64_t> evseDeviceIds;
        std::uint64_t addedSubscriptionId = 0;
        std::uint64_t removedSubscriptionId = 0;
        // Sub-device subscriptions of an "EVSupplyEquipments" that came back under another id,
        // ended outside the pass lock (ending one waits for its callbacks, which wait for it).
        std::vector<std::uint64_t> retiredDeviceSubscriptionIds;
        std::uint64_t timeServiceSubscriptionId = 0;
        Station station;
        const std::string integrationParametersPath;
        bool friendlyNameListening = false;
        bool timeServiceListening = false;
        // Filled by every sub-device notification, taken by the next pass (kept until a pass
        // delivers).
        std::mutex changedEvseDevicesMutex;
        std::set<std::uint64_t> changedEvseDeviceIds;
        // Keeps passes apart from each other and from the constructor's later steps.
        std::recursive_mutex passMutex;
    };

    // Mirrors the cluster's authorisation mode and the active alarms of device 1.
    class ClusterAccessor : public qvn::db::IDbConnectorListener {
    public:
        using Callback = std::function<void(const Cluster& cluster)>;

        ClusterAccessor(::vrxapi::VrxAccessor& accessor, Callback callback);
        ~ClusterAccessor() override;
        ClusterAccessor(const ClusterAccessor&) = delete;
        ClusterAccessor& operator=(const ClusterAccessor&) = delete;

        void readAll(const qwz::CAlarmUpdate& update);
        // Looks the cluster device and its channel up again; when it has moved (the device came
        // back), follows it and delivers a record. The model's resolve pass.
        void recheck();
        void onAnyChannelChange();
        void onDataConnectorChange(const std::string& name,
                                   const std::optional<qvn::common::TValue>& value) override;

    private:
        void release() noexcept;
        bool resolveAgain(bool all);
        void readLocked();

        std::vector<ChannelEntry<Cluster>> channels;
        std::vector<std::uint64_t> channelIds;
        ChannelSubscription subscription;
        ::vrxapi::VrxAccessor& accessor;
        std::uint64_t clusterDeviceId = ::vrxapi::UNRESOLVED_ID;
        Callback callback;
        Cluster cluster;
        std::uint64_t alarmSubscriptionId = 0;
        std::mutex passMutex;  // passes never overtake each other
    };

    // `integrationParametersPath` and short delays are for tests; the program uses the
    // defaults through model().
    VrxModel(::vrxapi::VrxAccessor& accessor, std::chrono::milliseconds revertDelay,
             const std::string& integrationParametersPath = kIntegrationParametersPath,
             std::chrono::milliseconds resolvePeriod = kResolvePeriod);
    ~VrxModel() override;

    VrxModel(const VrxModel&) = delete;
    VrxModel& operator=(const VrxModel&) = delete;

    Cluster getCluster() override;
    Station getStation() override;
    Evse getEvse(std::uint32_t evseId) override;
    void skipTimeout(std::uint32_t evseId) override;
    void stopCharging(std::uint32_t evseId) override;
    std::string getLanguage() override;
    std::string getEvseLanguage(std::uint32_t evseId) override;
    void setLanguage(const std::string& language) override;
    void setEvseLanguage(std::uint32_t evseId, const std::string& language) override;
    int subscribe(Subscriber subscriber) override;
    bool unsubscribe(int id) override;

private:
    friend struct VrxModelTestPeer;

    struct SubscriberEntry {
        Subscriber subscriber;
        std::uint64_t serial = 0;  // tells a re-used id from the subscriber that had it before
    };

    void notifyChange();  // caller holds dataMutex
    void notificationPass();
    void updateEvse(std::uint32_t evseId, const Evse& evse, std::uint64_t readSequence);
    void updateStation(const Station& station, const std::vector<EvseDevice>& evseDevices,
                       const std::set<std::uint64_t>& changedEvseDeviceIds);
    void updateCluster(const Cluster& cluster);
    void followEvseDevices(const std::vector<EvseDevice>& evseDevices,
                           const std::set<std::uint64_t>& changedEvseDeviceIds);
    void resolvePass();
    void onTransactionStateChange(std::uint32_t evseId, Evse& evse, TransactionState previousState);
    void onLanguageChange(const std::string& language);
    void onDisplayConfigurationChange(const std::string& key);
    std::string readDisplayConfiguration();
    void writeEvseLanguage(std::uint32_t evseId, const std::string& language);
    std::shared_ptr<EvseAccessor> findEvseAccessor(std::uint32_t evseId);
    std::shared_ptr<EvseAccessor> evseAccessorAt(std::uint32_t evseId);
    void shutdown() noexcept;

    Cluster cluster;
    Station station;
    std::map<std::uint32_t, Evse> evses;
    std::map<std::uint32_t, std::uint64_t> evseReadSequences;  // read behind each stored record
    std::mutex dataMutex;
    std::recursive_mutex callbackMutex;
    int nextSubscriptionId = 1;
    std::uint64_t nextSubscriberSerial = 1;
    std::map<int, SubscriberEntry> subscribers;
    // Destroyed (not merely stopped) at shut-down, after notificationsClosed is set.
    std::unique_ptr<common::thread::MessageThread> messageThread;
    bool notificationsClosed = false;  // guarded by dataMutex: nothing is posted any more
    ::vrxapi::VrxAccessor& accessor;
    std::unique_ptr<LanguageManager> languageManager;

    // Guards the map only; accessors are used outside it through shared pointers, so a rebuild
    // never frees one that another thread is calling.
    std::mutex evseAccessorsMutex;
    std::map<std::uint32_t, std::shared_ptr<EvseAccessor>> evseAccessors;
    // The EVSE number of every device seen so far. Used by station passes only, which never overlap.
    EvseSlots evseSlots;

    std::unique_ptr<StationAccessor> stationAccessor;
    std::unique_ptr<ClusterAccessor> clusterAccessor;
    std::uint64_t displayConfigurationSubscriptionId = 0;
    // Runs resolvePass; stopped (joined) before the accessors go.
    std::unique_ptr<common::time::Timer> resolveTimer;
    bool isShutDown = false;
};

}  // namespace qvn::display::vrx
