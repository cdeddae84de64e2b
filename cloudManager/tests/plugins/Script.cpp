#include "Script.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <rapidjson/document.h>

namespace tarnwick::testplugin {

namespace {

Script readScript() {
    Script result;
    const char* path = std::getenv(kScriptVariable);
    if (path == nullptr) {
        return result;
    }
    std::ifstream file(path);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    if (doc.HasParseError() || !doc.IsObject()) {
        return result;
    }
    if (doc.HasMember("journal") && doc["journal"].IsString()) {
        result.journal = doc["journal"].GetString();
    }
    if (doc.HasMember("enabled") && doc["enabled"].IsBool()) {
        result.enabled = doc["enabled"].GetBool();
    }
    if (doc.HasMember("descriptors") && doc["descriptors"].IsInt()) {
        result.descriptors = doc["descriptors"].GetInt();
    }
    if (doc.HasMember("rules") && doc["rules"].IsArray()) {
        for (const auto& r : doc["rules"].GetArray()) {
            if (!r.IsObject() || !r.HasMember("on") || !r["on"].IsString()) {
                continue;
            }
            Rule rule;
            rule.on = r["on"].GetString();
            if (r.HasMember("nth") && r["nth"].IsInt()) {
                rule.nth = r["nth"].GetInt();
            }
            if (r.HasMember("throw") && r["throw"].IsString()) {
                rule.throws = true;
                rule.throwText = r["throw"].GetString();
            }
            if (r.HasMember("hang") && r["hang"].IsBool()) {
                rule.hangs = r["hang"].GetBool();
            }
            if (r.HasMember("do") && r["do"].IsArray()) {
                for (const auto& a : r["do"].GetArray()) {
                    if (!a.IsObject() || !a.HasMember("action") || !a["action"].IsString()) {
                        continue;
                    }
                    Action action;
                    action.kind = a["action"].GetString();
                    if (a.HasMember("topic") && a["topic"].IsString()) {
                        action.topic = a["topic"].GetString();
                    }
                    if (a.HasMember("value")) {
                        const auto& v = a["value"];
                        if (v.IsString()) {
                            action.text = v.GetString();
                        } else if (v.IsBool()) {
                            action.flag = v.GetBool();
                        } else if (v.IsInt()) {
                            action.number = v.GetInt();
                        }
                    }
                    if (a.HasMember("retain") && a["retain"].IsBool()) {
                        action.flag = a["retain"].GetBool();
                    }
                    if (a.HasMember("ms") && a["ms"].IsInt()) {
                        action.number = a["ms"].GetInt();
                    }
                    rule.actions.push_back(action);
                }
            }
            result.rules.push_back(rule);
        }
    }
    return result;
}

std::string firstWord(const std::string& line) {
    return line.substr(0, line.find(' '));
}

// Appends the line and returns how many lines with the same first word the journal holds now.
int append(const std::string& line) {
    const std::string& path = script().journal;
    if (path.empty()) {
        return 0;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return 0;
    }
    ::flock(fd, LOCK_EX);
    std::string content;
    char buffer[4096];
    ::lseek(fd, 0, SEEK_SET);
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n <= 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string name = firstWord(line);
    int count = 1;
    std::istringstream lines(content);
    for (std::string l; std::getline(lines, l);) {
        if (firstWord(l) == name) {
            ++count;
        }
    }
    const std::string out = line + "\n";
    const ssize_t written = ::write(fd, out.data(), out.size());
    (void)written;
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return count;
}

void perform(const Action& action, ActorContext& ctx) {
    JournalSubscriber* subscriber = ctx.subscriber.get();
    using qvn::cloudmanager::common::Broker;
    if (action.kind == "triggerAction") {
        if (ctx.observer != nullptr) {
            journal(ctx.name + ".do triggerAction " + std::to_string(action.number));
            ctx.observer->triggerAction(action.number);
        }
    } else if (action.kind == "setEnabled") {
        if (ctx.setEnabled) {
            journal(ctx.name + ".do setEnabled " + std::to_string(action.flag ? 1 : 0));
            ctx.setEnabled(action.flag);
        }
    } else if (action.kind == "settingsChanged") {
        if (ctx.settingsChanged) {
            journal(ctx.name + ".do settingsChanged");
            ctx.settingsChanged();
        }
    } else if (action.kind == "publish") {
        if (ctx.broker != nullptr) {
            journal(ctx.name + ".do publish " + action.topic + " " + action.text);
            ctx.broker->publish(action.topic, std::make_unique<TextMessage>(action.text), action.flag);
        }
    } else if (action.kind == "subscribe") {
        if (ctx.broker != nullptr) {
            journal(ctx.name + ".do subscribe " + action.topic);
            ctx.broker->subscribe(action.topic, subscriber);
        }
    } else if (action.kind == "unsubscribe") {
        if (ctx.broker != nullptr) {
            journal(ctx.name + ".do unsubscribe " + action.topic);
            ctx.broker->unsubscribe(action.topic, subscriber);
        }
    } else if (action.kind == "sleep") {
        std::this_thread::sleep_for(std::chrono::milliseconds(action.number));
    } else if (action.kind == "abort") {
        journal(ctx.name + ".do abort");
        std::abort();
    }
}

}  // namespace

const Script& script() {
    static const Script instance = readScript();
    return instance;
}

Actor::Actor() : thread_([this] { loop(); }) {}

Actor::~Actor() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void Actor::post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(fn));
    }
    cv_.notify_all();
}

void Actor::drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void Actor::loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return ending_ || !queue_.empty(); });
        if (queue_.empty()) {
            return;  // ending and nothing left
        }
        auto fn = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        try {
            fn();
        } catch (const std::exception& e) {
            journal(std::string("actor.error ") + e.what());
        }
        lock.lock();
        busy_ = false;
        cv_.notify_all();
    }
}

void JournalSubscriber::onMessage(const std::string& topic,
                                  std::shared_ptr<qvn::cloudmanager::common::IMessage> message) {
    journal(owner_ + ".onMessage " + topic + " " + (message ? message->toString() : std::string("<none>")));
}

void journal(const std::string& line) {
    append(line);
}

void record(const std::string& call, const std::string& details, Actor* actor,
            const std::shared_ptr<ActorContext>& context) {
    const int count = append(details.empty() ? call : call + " " + details);
    for (const Rule& rule : script().rules) {
        if (rule.on != call || (rule.nth != 0 && rule.nth != count)) {
            continue;
        }
        if (rule.throws) {
            throw std::runtime_error(rule.throwText);
        }
        if (rule.hangs) {
            // Until the process ends.
            std::promise<void>().get_future().wait();
        }
        if (actor == nullptr || !context) {
            continue;
        }
        for (const Action& action : rule.actions) {
            actor->post([action, context] { perform(action, *context); });
        }
    }
}

}  // namespace tarnwick::testplugin
