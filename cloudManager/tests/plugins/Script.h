#pragma once

// Support code of the test plug-ins: the script that drives them, the journal of the calls they
// receive, and the thread on which each plug-in object carries out scripted actions.
//
// The script is a JSON file named by the environment variable TARNWICK_TEST_PLUGIN_SCRIPT:
// {
//   "journal": "/path/journal.log",   // every call is appended as one line "<object>.<call> ..."
//   "enabled": true,                  // initial enabled flag of the settings (default true)
//   "descriptors": 2,                 // number of descriptors getDescriptors returns (default 0)
//   "rules": [
//     // on the nth call of that name (counted over the whole journal, so across library
//     // reloads; every call when "nth" is absent) ...
//     {"on": "dataModel.start", "nth": 1, "throw": "text"},          // ... the call throws
//     {"on": "connector.stop", "hang": true},                        // ... the call never returns
//     {"on": "connector.start", "nth": 2, "do": [ACTION, ...]}       // ... queue actions
//   ]
// }
// Actions run one after the other on the thread of the plug-in object that received the call:
//   {"action": "triggerAction", "value": 0|1|2}
//   {"action": "setEnabled", "value": true|false}     (connector library objects only)
//   {"action": "settingsChanged"}                    (connector library objects only)
//   {"action": "publish", "topic": "t", "value": "text", "retain": true|false}
//   {"action": "subscribe", "topic": "t"}            (received messages are journaled)
//   {"action": "unsubscribe", "topic": "t"}
//   {"action": "sleep", "ms": 100}
//   {"action": "abort"}                              (std::abort on that thread, as after an uncaught exception)

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <qvn/cloudmanager/ICloudConnectorObserver.h>
#include <qvn/cloudmanager/common/Broker.h>

namespace tarnwick::testplugin {

inline constexpr const char* kScriptVariable = "TARNWICK_TEST_PLUGIN_SCRIPT";

struct Action {
    std::string kind;
    std::string topic;
    std::string text;
    bool flag = false;
    int number = 0;
};

struct Rule {
    std::string on;
    int nth = 0;  // 0: every call
    bool throws = false;
    std::string throwText;
    bool hangs = false;
    std::vector<Action> actions;
};

struct Script {
    std::string journal;
    bool enabled = true;
    int descriptors = 0;
    std::vector<Rule> rules;
};

// The script of the process, read once from the file named by kScriptVariable.
const Script& script();

// A message carrying a text.
class TextMessage : public qvn::cloudmanager::common::IMessage {
public:
    explicit TextMessage(std::string text) : value_(std::move(text)) {}
    std::string type() const override { return "text"; }
    std::unique_ptr<IMessage> clone() const override { return std::make_unique<TextMessage>(*this); }
    std::string toString() const override { return std::get<std::string>(value_); }
    const qvn::common::TValue& value() const override { return value_; }

private:
    qvn::common::TValue value_;
};

// A thread running queued functions in order.
class Actor {
public:
    Actor();
    ~Actor();  // runs what is queued, then ends the thread
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    void post(std::function<void()> fn);
    // Returns when everything posted so far has run.
    void drain();

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    bool busy_ = false;
    bool ending_ = false;
    std::thread thread_;
};

class JournalSubscriber;

// What a plug-in object can act on.
struct ActorContext {
    std::string name;  // journal prefix of the object, e.g. "dataModel"
    qvn::cloudmanager::ICloudConnectorObserver* observer = nullptr;
    qvn::cloudmanager::common::Broker* broker = nullptr;
    std::function<void(bool)> setEnabled;
    std::function<void()> settingsChanged;
    // The object's subscriber for "subscribe" actions (it lives as long as the object; the
    // data-model library keeps its own until it is unloaded).
    std::shared_ptr<JournalSubscriber> subscriber;
};

// Journals the messages a plug-in object receives.
class JournalSubscriber : public qvn::cloudmanager::common::Broker::Subscriber {
public:
    explicit JournalSubscriber(std::string owner) : owner_(std::move(owner)) {}
    void onMessage(const std::string& topic, std::shared_ptr<qvn::cloudmanager::common::IMessage> message) override;

private:
    std::string owner_;
};

// Appends "<call>[ <details>]" to the journal, then applies the rules for `call`: throws
// std::runtime_error for a throwing rule, and posts the actions of the others to `actor` (when
// given) with `context` (read when the action runs).
void record(const std::string& call, const std::string& details = {}, Actor* actor = nullptr,
            const std::shared_ptr<ActorContext>& context = nullptr);

// Writes one line to the journal without applying rules.
void journal(const std::string& line);

}  // namespace tarnwick::testplugin
