#pragma once

// The display's view of the station: records, EVSE actions, the display language and change
// notification.

#include <cstdint>
#include <functional>
#include <string>

#include "Records.h"

namespace qvn::display {

// Called as callback(userData) on the model's message thread after every model change.
struct Subscriber {
    std::function<void(void*)> callback;
    void* userData = nullptr;
};

class IModel {
public:
    virtual Cluster getCluster() = 0;
    virtual Station getStation() = 0;
    // Throws std::out_of_range ("map::at") when the model holds no record for the id.
    virtual Evse getEvse(std::uint32_t evseId) = 0;
    // Throw std::out_of_range ("map::at") when the station has no such EVSE.
    virtual void skipTimeout(std::uint32_t evseId) = 0;
    virtual void stopCharging(std::uint32_t evseId) = 0;

    // Languages come back in underscore form (de_DE).
    virtual std::string getLanguage() = 0;
    virtual std::string getEvseLanguage(std::uint32_t evseId) = 0;
    virtual void setLanguage(const std::string& language) = 0;
    virtual void setEvseLanguage(std::uint32_t evseId, const std::string& language) = 0;

    // Returns the subscription id (the lowest one free, from 1).
    virtual int subscribe(Subscriber subscriber) = 0;
    // Returns whether there was such a subscriber. Once it returns, the removed callback is not
    // called again (from inside a callback it returns at once).
    virtual bool unsubscribe(int id) = 0;

    virtual ~IModel() = default;
};

// The process-wide model, built on the first call (which returns once the data store has been
// read). Never null; never delete it.
IModel* model();

}  // namespace qvn::display
