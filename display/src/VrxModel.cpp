#include "VrxModel.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "ModelLog.h"

namespace qvn::display {

IModel* model() {
    static const std::shared_ptr<IModel> instance =
        std::make_shared<vrx::VrxModel>(vrx::getVrxAccessor(), std::chrono::seconds(120));
    return instance.get();
}

}  // namespace qvn::display

namespace qvn::display::vrx {

namespace {

constexpr const char* kDisplayConfigurationKey = "DISPLAY_CONFIGURATION";
constexpr std::uint32_t kFirstEvseId = 1;

// Depth of transaction-language fills running on this thread: a fill writes the language and
// re-reads the EVSE, whose delivery may see the same transaction start again.
thread_local int languageFillDepth = 0;

struct LanguageFillScope {
    LanguageFillScope() { ++languageFillDepth; }
    ~LanguageFillScope() { --languageFillDepth; }
    LanguageFillScope(const LanguageFillScope&) = delete;
    LanguageFillScope& operator=(const LanguageFillScope&) = delete;
};

// Charging and the two suspended states count as one state when looking for a change.
std::uint32_t foldChargingStates(TransactionState state) {
    const auto value = static_cast<std::uint32_t>(state);
    return (value == 7 || value == 8) ? 6 : value;
}

}  // namespace

::vrxapi::VrxAccessor& getVrxAccessor() {
    static const std::shared_ptr<::vrxapi::VrxAccessor> accessor =
        std::make_shared<::vrxapi::VrxAccessor>("Display", true);
    return *accessor;
}

VrxModel::VrxModel(::vrxapi::VrxAccessor& accessor, std::chrono::milliseconds revertDelay,
                   const std::string& integrationParametersPath, std::chrono::milliseconds resolvePeriod)
    : messageThread(std::make_unique<common::thread::MessageThread>(
          [this](const common::thread::Message&) { notificationPass(); })),
      accessor(accessor) {
    languageManager = std::make_unique<LanguageManager>(
        readDisplayConfiguration(), revertDelay, [this](const std::string& language) { onLanguageChange(language); });
    try {
        stationAccessor = std::make_unique<StationAccessor>(
            accessor,
            [this](const Station& record, const std::vector<EvseDevice>& evseDevices,
                   const std::set<std::uint64_t>& changedEvseDeviceIds) {
                updateStation(record, evseDevices, changedEvseDeviceIds);
            },
            integrationParametersPath);
        clusterAccessor = std::make_unique<ClusterAccessor>(accessor, [this](const Cluster& record) { updateCluster(record); });
        accessor.outOfBand().subscribe(
            kDisplayConfigurationKey, [this](const std::string& key) { onDisplayConfigurationChange(key); },
            &displayConfigurationSubscriptionId);
        languageManager->setDefaultLanguage(readDisplayConfiguration());
        messageThread->start();
        resolveTimer = std::make_unique<common::time::Timer>([this] { resolvePass(); }, resolvePeriod);
        resolveTimer->start();
    } catch (...) {
        shutdown();
        throw;
    }
}

VrxModel::~VrxModel() { shutdown(); }

void VrxModel::shutdown() noexcept {
    if (isShutDown) return;
    isShutDown = true;
    resolveTimer.reset();
    // Sources of change first, then the notification thread, then the language manager, whose
    // revert callback may still notify (and finds notifications closed).
    if (displayConfigurationSubscriptionId != 0) {
        try {
            accessor.outOfBand().unsubscribe(displayConfigurationSubscriptionId);
        } catch (const std::exception& e) {
            SPDLOG_LOGGER_ERROR(modelLogger(), "Failed to end the display configuration subscription: {}", e.what());
        }
        displayConfigurationSubscriptionId = 0;
    }
    clusterAccessor.reset();
    stationAccessor.reset();
    std::map<std::uint32_t, std::shared_ptr<EvseAccessor>> accessors;
    {
        std::lock_guard<std::mutex> lock(evseAccessorsMutex);
        accessors.swap(evseAccessors);
    }
    for (auto& entry : accessors) entry.second->stop();
    accessors.clear();
    {
        std::lock_guard<std::mutex> lock(dataMutex);
        notificationsClosed = true;
    }
    messageThread.reset();
    languageManager.reset();
}

Cluster VrxModel::getCluster() {
    std::lock_guard<std::mutex> lock(dataMutex);
    return cluster;
}

Station VrxModel::getStation() {
    std::lock_guard<std::mutex> lock(dataMutex);
    return station;
}

Evse VrxModel::getEvse(std::uint32_t evseId) {
    std::lock_guard<std::mutex> lock(dataMutex);
    const auto it = evses.find(evseId);
    if (it == evses.end()) throw std::out_of_range("map::at");
    return it->second;
}

std::shared_ptr<VrxModel::EvseAccessor> VrxModel::findEvseAccessor(std::uint32_t evseId) {
    std::lock_guard<std::mutex> lock(evseAccessorsMutex);
    const auto it = evseAccessors.find(evseId);
    return it == evseAccessors.end() ? nullptr : it->second;
}

std::shared_ptr<VrxModel::EvseAccessor> VrxModel::evseAccessorAt(std::uint32_t evseId) {
    auto found = findEvseAccessor(evseId);
    if (!found) throw std::out_of_range("map::at");
    return found;
}

void VrxModel::skipTimeout(std::uint32_t evseId) { evseAccessorAt(evseId)->skipTimeout(); }

void VrxModel::stopCharging(std::uint32_t evseId) { evseAccessorAt(evseId)->stopCharging(); }

int VrxModel::subscribe(Subscriber subscriber) {
    std::lock_guard<std::mutex> lock(dataMutex);
    const int id = nextSubscriptionId;
    subscribers[id] = SubscriberEntry{std::move(subscriber), nextSubscriberSerial++};
    nextSubscriptionId = id + 1;
    while (subscribers.count(nextSubscriptionId) != 0) ++nextSubscriptionId;
    return id;
}

bool VrxModel::unsubscribe(int id) {
    bool removed = false;
    {
        std::lock_guard<std::mutex> lock(dataMutex);
        removed = subscribers.erase(id) != 0;
        if (removed && id < nextSubscriptionId) nextSubscriptionId = id;
    }
    if (removed) {
        // Waits for a pass running on another thread; recursive, so a callback may end itself.
        std::lock_guard<std::recursive_mutex> wait(callbackMutex);
    }
    return removed;
}

void VrxModel::notifyChange() {
    if (!notificationsClosed) messageThread->sendMessage(common::thread::Message(0, 0));
}

void VrxModel::notificationPass() {
    std::lock_guard<std::recursive_mutex> passLock(callbackMutex);
    std::map<int, SubscriberEntry> table;
    {
        std::lock_guard<std::mutex> lock(dataMutex);
        table = subscribers;
    }
    for (const auto& [id, entry] : table) {
        {
            // Removed (or replaced) during this pass: its owner may already be gone.
            std::lock_guard<std::mutex> lock(dataMutex);
            const auto it = subscribers.find(id);
            if (it == subscribers.end() || it->second.serial != entry.serial) continue;
        }
        try {
            entry.subscriber.callback(entry.subscriber.userData);
        } catch (const std::exception& e) {
            SPDLOG_LOGGER_ERROR(modelLogger(), "Subscriber {} failed: {}", id, e.what());
        } catch (...) {
            SPDLOG_LOGGER_ERROR(modelLogger(), "Subscriber {} failed with an unknown exception", id);
        }
    }
}

void VrxModel::updateEvse(std::uint32_t evseId, const Evse& evse, std::uint64_t readSequence) {
    TransactionState previousState{};
    {
        std::lock_guard<std::mutex> lock(dataMutex);
        if (readSequence < evseReadSequences[evseId]) return;  // a later read is stored already
        previousState = evses[evseId].transaction.state;
    }
    Evse copy = evse;
    if (copy.transaction.state != previousState) {
        onTransactionStateChange(evseId, copy, previousState);
    }
    {
        // The state hook may have re-read the EVSE; that newer record stays.
        std::lock_guard<std::mutex> lock(dataMutex);
        if (readSequence < evseReadSequences[evseId]) return;
    }
    SPDLOG_LOGGER_INFO(modelLogger(), "Update evse[{}] =\n{}", evseId, copy);
    std::lock_guard<std::mutex> lock(dataMutex);
    if (readSequence < evseReadSequences[evseId]) return;
    evses[evseId] = copy;
    evseReadSequences[evseId] = readSequence;
    notifyChange();
}

void VrxModel::updateStation(const Station& record, const std::vector<EvseDevice>& evseDevices,
                             const std::set<std::uint64_t>& changedEvseDeviceIds) {
    SPDLOG_LOGGER_INFO(modelLogger(), "Update station =\n{}", record);
    followEvseDevices(evseDevices, changedEvseDeviceIds);
    std::lock_guard<std::mutex> lock(dataMutex);
    station = record;
    notifyChange();
}

void VrxModel::followEvseDevices(const std::vector<EvseDevice>& evseDevices,
                                 const std::set<std::uint64_t>& changedEvseDeviceIds) {
    const EvseSlots previous = evseSlots;
    // A device that came back has new channel ids, which a cached look-up would not give.
    if (!changedEvseDeviceIds.empty()) accessor.invalidateCache();
    // Kept before the accessors are made: a number whose accessor is missing or bound to another
    // device is made again by the next pass when one fails here.
    evseSlots = assignEvseNumbers(previous, evseDevices);

    // A device that left and came back under its id keeps its number but has new channels, so
    // every device added or removed is followed anew. A change naming a device the model never
    // saw (added and removed between two passes, or told in a way it cannot place) may have been
    // any of them.
    bool allChanged = false;
    for (const std::uint64_t id : changedEvseDeviceIds) {
        const auto sameId = [id](const auto& entry) { return entry.second.device.id == id; };
        const bool known = std::any_of(previous.begin(), previous.end(), sameId) ||
                           std::any_of(evseSlots.begin(), evseSlots.end(), sameId);
        if (!known) allChanged = true;
    }

    // Each number is replaced in place, so an action for an EVSE that stays finds an accessor at
    // every moment. Accessors are stopped outside the map's lock: stopping waits for running
    // passes, which may look the map up.
    for (const auto& [evseId, slot] : evseSlots) {
        if (!slot.present) continue;
        const std::uint64_t deviceId = slot.device.id;
        const auto current = findEvseAccessor(evseId);
        if (current && current->getDeviceId() == deviceId && !allChanged && changedEvseDeviceIds.count(deviceId) == 0) {
            continue;
        }
        const auto before = previous.find(evseId);
        if (before == previous.end() || !(before->second == slot)) {
            SPDLOG_LOGGER_INFO(modelLogger(), "Evse[{}] is device {} '{}'", evseId, deviceId, slot.device.name);
        }
        auto fresh = std::make_shared<EvseAccessor>(
            deviceId, accessor, [this, evseId = evseId](const Evse& record, std::uint64_t readSequence) {
                updateEvse(evseId, record, readSequence);
            });
        std::shared_ptr<EvseAccessor> old;
        {
            std::lock_guard<std::mutex> lock(evseAccessorsMutex);
            auto& held = evseAccessors[evseId];
            old = std::move(held);
            held = fresh;
        }
        if (old) old->stop();
        // Listed before its first read, so that a transaction start found by that read can
        // write the language through it.
        fresh->start();
    }

    // Numbers whose device is away or gone: no accessor, so their actions fail as for an EVSE
    // that does not exist, while their last record stays.
    std::vector<std::shared_ptr<EvseAccessor>> removed;
    {
        std::lock_guard<std::mutex> lock(evseAccessorsMutex);
        for (auto it = evseAccessors.begin(); it != evseAccessors.end();) {
            const auto slot = evseSlots.find(it->first);
            if (slot != evseSlots.end() && slot->second.present) {
                ++it;
                continue;
            }
            removed.push_back(std::move(it->second));
            it = evseAccessors.erase(it);
        }
    }
    for (auto& gone : removed) gone->stop();
}

void VrxModel::resolvePass() {
    // A client that caches its look-ups would keep answering with the ids of a device that has
    // left and come back; the pass is there to see such moves.
    accessor.invalidateCache();
    // Each accessor looks only at its own ids and delivers only when one moved, so a pass over a
    // station that stays costs a few name look-ups and nothing else.
    stationAccessor->recheck();
    clusterAccessor->recheck();
    std::vector<std::shared_ptr<EvseAccessor>> accessors;
    {
        std::lock_guard<std::mutex> lock(evseAccessorsMutex);
        for (const auto& entry : evseAccessors) accessors.push_back(entry.second);
    }
    for (const auto& evseAccessor : accessors) evseAccessor->recheck();
}

void VrxModel::updateCluster(const Cluster& record) {
    std::lock_guard<std::mutex> lock(dataMutex);
    cluster.authorizationMode = record.authorizationMode;
    cluster.activeAlarms = record.activeAlarms;
    notifyChange();
}

std::string VrxModel::readDisplayConfiguration() {
    return accessor.outOfBand()
        .get(kDisplayConfigurationKey)
        .display_configuration()
        .settings()
        .default_language()
        .value();
}

void VrxModel::onDisplayConfigurationChange(const std::string& key) {
    if (key != kDisplayConfigurationKey) return;
    SPDLOG_LOGGER_INFO(modelLogger(), "Display configuration changed");
    try {
        languageManager->setDefaultLanguage(readDisplayConfiguration());
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_ERROR(modelLogger(), "Failed to read the display configuration: {}", e.what());
    }
}

void VrxModel::onLanguageChange(const std::string& language) {
    SPDLOG_LOGGER_INFO(modelLogger(), "Language changed to '{}'", language);
    std::lock_guard<std::mutex> lock(dataMutex);
    notifyChange();
}

void VrxModel::onTransactionStateChange(std::uint32_t evseId, Evse& evse, TransactionState previousState) {
    const TransactionState newState = evse.transaction.state;
    SPDLOG_LOGGER_INFO(modelLogger(), "Transaction state changed on Evse[{}] from {} to {}", evseId, previousState,
                       newState);

    if (isActiveTransactionState(newState) && !isActiveTransactionState(previousState)) {
        if (!evse.transaction.language.empty()) return;
        const std::string language = toDashLanguageCode(languageManager->getLanguage());
        if (language.empty()) return;  // nothing to give the transaction
        evse.transaction.language = language;
        if (languageFillDepth > 0) return;  // the fill that led here has written it already
        LanguageFillScope scope;
        try {
            writeEvseLanguage(evseId, language);
        } catch (const std::exception& e) {
            // The record is kept; the transaction gets its language on a later read.
            SPDLOG_LOGGER_ERROR(modelLogger(), "Failed to write the language of Evse[{}]: {}", evseId, e.what());
            evse.transaction.language.clear();
        }
        return;
    }

    if (foldChargingStates(newState) == foldChargingStates(previousState)) return;
    languageManager->restartRevertTimerIfNotDefault();
}

void VrxModel::writeEvseLanguage(std::uint32_t evseId, const std::string& language) {
    evseAccessorAt(evseId)->writeLanguage(toDashLanguageCode(language));
}

std::string VrxModel::getLanguage() {
    auto evseAccessor = findEvseAccessor(kFirstEvseId);
    std::optional<TransactionState> state;
    {
        std::lock_guard<std::mutex> lock(dataMutex);
        const auto it = evses.find(kFirstEvseId);
        if (it != evses.end()) state = it->second.transaction.state;
    }
    if (evseAccessor && state) {
        const std::string channelLanguage = evseAccessor->readLanguage();
        const std::string current = toDashLanguageCode(languageManager->getLanguage());
        // Compared in dash form: a default kept in underscore form must not cause a write (and
        // with it a notification) on every call. An empty language is never written.
        if (!isActiveTransactionState(*state) && !current.empty() && toDashLanguageCode(channelLanguage) != current) {
            evseAccessor->writeLanguage(current);
        }
    }
    return toUnderscoreLanguageCode(languageManager->getLanguage());
}

std::string VrxModel::getEvseLanguage(std::uint32_t evseId) {
    // An EVSE without a record (none read yet, or none at all) has no language of its own. Records
    // are never removed, so the copy below finds the one seen here.
    bool noRecord = false;
    {
        std::lock_guard<std::mutex> lock(dataMutex);
        noRecord = evses.count(evseId) == 0;
    }
    if (noRecord) return getLanguage();

    Evse copy = getEvse(evseId);
    if (copy.transaction.language.empty()) {
        copy.transaction.language = toDashLanguageCode(languageManager->getLanguage());
        // A question must not fail while the EVSE's device is away (restarting): the fill waits
        // until it is back.
        const auto evseAccessor = findEvseAccessor(evseId);
        if (evseAccessor && !copy.transaction.language.empty()) {
            evseAccessor->writeLanguage(copy.transaction.language);
        }
    }
    if (!isActiveTransactionState(copy.transaction.state)) return getLanguage();
    return toUnderscoreLanguageCode(copy.transaction.language);
}

void VrxModel::setLanguage(const std::string& language) {
    const std::string dash = toDashLanguageCode(language);
    languageManager->chooseLanguage(dash);
    if (dash.empty()) return;
    if (auto evseAccessor = findEvseAccessor(kFirstEvseId)) evseAccessor->writeLanguage(dash);
}

void VrxModel::setEvseLanguage(std::uint32_t evseId, const std::string& language) {
    bool noRecord = false;
    {
        std::lock_guard<std::mutex> lock(dataMutex);
        noRecord = evses.count(evseId) == 0;
    }
    if (noRecord) {
        setLanguage(language);
        return;
    }
    const Evse copy = getEvse(evseId);
    if (!isActiveTransactionState(copy.transaction.state)) {
        setLanguage(language);
    } else {
        writeEvseLanguage(evseId, language);
    }
}

}  // namespace qvn::display::vrx
