#include <vrxapi/detail/Store.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>
#include <qvn/support/FileStatus.h>

namespace vrxapi::detail {

namespace {
constexpr std::size_t WORKERS = 4;

thread_local const Sub* currentSub = nullptr;

// Text as a JSON string body.
std::string esc(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
                else out += c;
        }
    }
    return out;
}

// Whether two keyed values are the same; a std::any compares by the Uuid it holds.
bool sameKeyValue(const qvn::common::TValue& a, const qvn::common::TValue& b) {
    if (a.index() != b.index()) return false;
    return std::visit(
        [&b](const auto& x) -> bool {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, std::any>) {
                const auto* ua = std::any_cast<qvn::common::Uuid>(&x);
                const auto* ub = std::any_cast<qvn::common::Uuid>(&std::get<std::any>(b));
                return ua != nullptr && ub != nullptr && *ua == *ub;
            } else {
                return x == std::get<X>(b);
            }
        },
        a);
}

std::string deviceLabel(const std::map<DeviceId, DeviceData>& devices, DeviceId id) {
    auto it = devices.find(id);
    return it == devices.end() ? std::string() : it->second.name;
}
}  // namespace

std::string attributeName(std::uint32_t attribute) {
    switch (attribute) {
        case static_cast<std::uint32_t>(DeviceAttribute::FRIENDLY_NAME): return "FriendlyName";
        case static_cast<std::uint32_t>(DeviceAttribute::FIRMWARE_VERSION): return "FirmwareVersion";
        default: return "Attribute" + std::to_string(attribute);
    }
}

std::optional<qvn::common::TValue> toTValue(const qwz::CValue& v) {
    using qvn::common::TValue;
    switch (v.kind()) {
        case qwz::CValue::KIND_BOOL: return TValue(std::in_place_index<0>, v.as_bool());
        case qwz::CValue::KIND_INT32: return TValue(std::in_place_index<1>, static_cast<int>(v.as_int32()));
        case qwz::CValue::KIND_UINT32: return TValue(std::in_place_index<3>, static_cast<unsigned>(v.as_uint32()));
        case qwz::CValue::KIND_FLOAT: return TValue(std::in_place_index<6>, v.as_double());
        case qwz::CValue::KIND_TIMESTAMP:
            return TValue(std::in_place_index<7>,
                          qvn::common::time::UnixTime(static_cast<double>(v.as_timestamp().seconds()) +
                                                      v.as_timestamp().nanos() / 1e9));
        case qwz::CValue::KIND_STRING: return TValue(std::in_place_index<8>, v.as_string());
        default: return std::nullopt;
    }
}

namespace {
template <typename T>
bool integral(const qvn::common::TValue& v, T& out) {
    return std::visit(
        [&out](const auto& x) -> bool {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, bool>) {
                return false;
            } else if constexpr (std::is_integral_v<X>) {
                if constexpr (std::is_signed_v<X>) {
                    if (x < 0 && !std::is_signed_v<T>) return false;
                    if (static_cast<long long>(x) < static_cast<long long>(std::numeric_limits<T>::min()) ||
                        (x > 0 && static_cast<unsigned long long>(x) > std::numeric_limits<T>::max()))
                        return false;
                } else {
                    if (static_cast<unsigned long long>(x) > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
                        return false;
                }
                out = static_cast<T>(x);
                return true;
            } else {
                return false;
            }
        },
        v);
}
}  // namespace

qwz::CValue toCValue(const qvn::common::TValue& v, std::uint32_t kind) {
    if (kind == 0) {
        switch (v.index()) {
            case 0: kind = qwz::CValue::KIND_BOOL; break;
            case 1:
            case 2: kind = qwz::CValue::KIND_INT32; break;
            case 3:
            case 4: kind = qwz::CValue::KIND_UINT32; break;
            case 5:
            case 6: kind = qwz::CValue::KIND_FLOAT; break;
            case 7: kind = qwz::CValue::KIND_TIMESTAMP; break;
            case 8: kind = qwz::CValue::KIND_STRING; break;
            default: throw std::invalid_argument("a std::any value cannot be written to a channel");
        }
    }
    switch (kind) {
        case qwz::CValue::KIND_BOOL:
            if (auto p = std::get_if<bool>(&v)) return qwz::CValue(*p);
            break;
        case qwz::CValue::KIND_INT32: {
            std::int32_t x = 0;
            if (integral(v, x)) return qwz::CValue(x);
            break;
        }
        case qwz::CValue::KIND_UINT32: {
            std::uint32_t x = 0;
            if (integral(v, x)) return qwz::CValue(x);
            break;
        }
        case qwz::CValue::KIND_FLOAT:
            if (auto p = std::get_if<float>(&v)) return qwz::CValue(*p);
            if (auto p = std::get_if<double>(&v)) return qwz::CValue(*p);
            {
                long long x = 0;
                if (integral(v, x)) return qwz::CValue(static_cast<double>(x));
            }
            break;
        case qwz::CValue::KIND_TIMESTAMP:
            if (auto p = std::get_if<qvn::common::time::UnixTime>(&v)) {
                // A missing time clears the channel: a stored 0 would read back as 1970.
                if (!p->isDefined()) return qwz::CValue{};
                const double s = p->seconds();
                if (!(s >= 0.0 && s < 4294967296.0)) break;
                double whole = std::floor(s);
                auto nanos = std::llround((s - whole) * 1e9);
                if (nanos >= 1000000000) {  // the fraction rounds up to a whole second
                    whole += 1.0;
                    nanos -= 1000000000;
                }
                if (whole > 4294967295.0) break;
                return qwz::CValue(qwz::CTimestamp(static_cast<std::uint32_t>(whole), static_cast<std::uint32_t>(nanos)));
            }
            break;
        case qwz::CValue::KIND_STRING:
            if (auto p = std::get_if<std::string>(&v)) return qwz::CValue(*p);
            break;
        default: break;
    }
    throw std::invalid_argument(fmt::format("value of alternative {} cannot be written to a channel of kind {}",
                                            v.index(), kind));
}

// ---------------------------------------------------------------------------------------------

namespace {

// Holds the first client of the process inside its construction until another process creates
// the gate file (tests use it to act while a program is still starting). Bounded, like the
// scenario's own waits: after 60 s the store goes on.
void waitForLoadGate(const char* gate) {
    std::fprintf(stderr, "qvn data store: waiting for %s\n", gate);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!qvn::support::pathExists(gate)) {
        if (std::chrono::steady_clock::now() >= until) {
            std::fprintf(stderr, "qvn data store: no file %s within 60 s; going on\n", gate);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Set before main by the test controls' library, when a test links it.
std::atomic<bool> withoutScenario{false};

}  // namespace

void endProcess(const std::string& problem) {
    std::fprintf(stderr, "qvn data store: %s\n", problem.c_str());
    std::fflush(stderr);
    std::_Exit(2);
}

void Store::allowWithoutScenario() { withoutScenario = true; }

Store& Store::instance() {
    // Never destroyed: clients may still be in use on other threads while the process exits.
    static Store* store = [] {
        const char* path = std::getenv("QVN_STORE_SCENARIO");
        const bool scenario = path != nullptr && *path != '\0';
        // A program's store is empty without one: the program would fail on its first look-up
        // of a device, far from the cause.
        if (!scenario && !withoutScenario) {
            endProcess("no scenario: set QVN_STORE_SCENARIO to a scenario file (platform/vrxapi/README.md)");
        }
        auto* s = new Store();
        if (const char* gate = std::getenv("QVN_STORE_LOAD_GATE"); gate && *gate) waitForLoadGate(gate);
        try {
            if (scenario) s->loadScenario(path);
        } catch (...) {
            // The scenario's thread could not be started; no client has seen this store.
            s->stopWorkers();
            delete s;
            throw;
        }
        return s;
    }();
    return *store;
}

Store::Store() {
    if (const char* text = std::getenv("QVN_STORE_FREEDOMS"); text && *text) {
        try {
            freedoms_ = initialFreedoms_ = parseFreedoms(text);
        } catch (const std::invalid_argument& e) {
            endProcess(std::string("QVN_STORE_FREEDOMS: ") + e.what());
        }
    }
    if (const char* path = std::getenv("QVN_STORE_JOURNAL"); path && *path) {
        journalPath_ = path;
        std::ofstream(journalPath_, std::ios::trunc);
    }
    try {
        for (std::size_t i = 0; i < WORKERS; ++i) workers_.emplace_back([this] { workerLoop(); });
    } catch (...) {
        // A thread that cannot be started: the ones that run end before the store goes away.
        stopWorkers();
        throw;
    }
}

void Store::stopWorkers() {
    {
        Lock lock(mutex_);
        stopWorkers_ = true;
    }
    workCv_.notify_all();
    for (auto& w : workers_) {
        if (w.joinable()) w.join();
    }
}

std::uint64_t Store::newClientId() {
    Lock lock(mutex_);
    return nextClient_++;
}

void Store::check(const char* operation) {
    Lock lock(mutex_);
    auto it = failures_.find(operation);
    if (it == failures_.end()) return;
    std::string message = it->second.message;
    if (it->second.times > 0 && --it->second.times == 0) failures_.erase(it);
    throw std::runtime_error(message);
}

// --- dispatch --------------------------------------------------------------------------------

void Store::enqueue(const std::shared_ptr<Sub>& sub, std::function<void(Sub&)> ev) {
    if (sub->cancelled) return;
    if (freedoms_.concurrent) {
        ready_.emplace_back(sub, std::move(ev));
        workCv_.notify_one();
        return;
    }
    sub->queue.push_back(std::move(ev));
    if (!sub->scheduled) {
        sub->scheduled = true;
        ready_.emplace_back(sub, nullptr);
        workCv_.notify_one();
    }
}

void Store::enqueueChange(const std::shared_ptr<Sub>& sub, const std::function<void(Sub&)>& ev) {
    enqueue(sub, ev);
    if (freedoms_.unchanged) enqueue(sub, ev);
}

std::pair<std::shared_ptr<Sub>, std::function<void(Sub&)>> Store::takeReadyLocked() {
    std::size_t index = 0;
    if (freedoms_.concurrent && ready_.size() > 1) {
        // xorshift: any order, the same from run to run
        shuffle_ ^= shuffle_ << 13;
        shuffle_ ^= shuffle_ >> 7;
        shuffle_ ^= shuffle_ << 17;
        index = static_cast<std::size_t>(shuffle_ % ready_.size());
    }
    auto item = std::move(ready_[index]);
    ready_.erase(ready_.begin() + static_cast<std::ptrdiff_t>(index));
    return item;
}

void Store::workerLoop() {
    Lock lock(mutex_);
    for (;;) {
        workCv_.wait(lock, [this] { return !ready_.empty() || stopWorkers_; });
        if (stopWorkers_) return;
        auto item = takeReadyLocked();
        std::shared_ptr<Sub> sub = std::move(item.first);
        std::function<void(Sub&)> ev = std::move(item.second);
        // An item without an event stands for the subscription's queue, delivered in order.
        const bool ordered = !ev;
        if (ordered) {
            if (sub->cancelled || sub->queue.empty()) {
                sub->scheduled = false;
                sub->queue.clear();
                stateCv_.notify_all();
                continue;
            }
            ev = std::move(sub->queue.front());
            sub->queue.pop_front();
        } else if (sub->cancelled) {
            stateCv_.notify_all();
            continue;
        }
        ++sub->running;
        ++running_;
        lock.unlock();
        const Sub* outer = currentSub;
        currentSub = sub.get();
        try {
            ev(*sub);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vrxapi: callback of subscription %llu threw: %s\n",
                         static_cast<unsigned long long>(sub->id), e.what());
        } catch (...) {
            std::fprintf(stderr, "vrxapi: callback of subscription %llu threw\n",
                         static_cast<unsigned long long>(sub->id));
        }
        currentSub = outer;
        ev = nullptr;  // release what the event captured outside the lock
        lock.lock();
        --sub->running;
        --running_;
        if (ordered) {
            if (!sub->cancelled && !sub->queue.empty()) {
                ready_.emplace_back(sub, nullptr);  // keeps the subscription's events in order, one at a time
                workCv_.notify_one();
            } else {
                sub->scheduled = false;
                sub->queue.clear();
            }
        }
        stateCv_.notify_all();
    }
}

SubscriptionId Store::subscribe(std::shared_ptr<Sub> sub) {
    Lock lock(mutex_);
    sub->id = nextSub_++;
    subs_[sub->id] = sub;
    return sub->id;
}

void Store::cancelLocked(Lock& lock, const std::shared_ptr<Sub>& sub) {
    sub->cancelled = true;
    sub->queue.clear();
    subs_.erase(sub->id);
    // From inside its own callback: nothing more will start. (With the freedom `concurrent`, other
    // callbacks of it may still be running on other threads.)
    if (currentSub == sub.get()) return;
    stateCv_.wait(lock, [&] { return sub->running == 0; });
}

bool Store::unsubscribe(SubscriptionId id) {
    Lock lock(mutex_);
    auto it = subs_.find(id);
    if (it == subs_.end()) return false;
    auto sub = it->second;
    cancelLocked(lock, sub);
    return true;
}

bool Store::unsubscribe(SubscriptionId id, std::uint64_t owner, std::initializer_list<SubKind> kinds) {
    Lock lock(mutex_);
    auto it = subs_.find(id);
    if (it == subs_.end() || it->second->owner != owner ||
        std::find(kinds.begin(), kinds.end(), it->second->kind) == kinds.end())
        return false;
    auto sub = it->second;
    cancelLocked(lock, sub);
    return true;
}

void Store::unsubscribeOwner(std::uint64_t owner) {
    Lock lock(mutex_);
    std::vector<std::shared_ptr<Sub>> mine;
    for (auto& [id, sub] : subs_)
        if (sub->owner == owner) mine.push_back(sub);
    for (auto& sub : mine) cancelLocked(lock, sub);
}

std::size_t Store::subscriptionCount() {
    Lock lock(mutex_);
    return subs_.size();
}

bool Store::isIdleLocked() const { return ready_.empty() && running_ == 0; }

bool Store::waitIdle(std::chrono::milliseconds timeout) {
    Lock lock(mutex_);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // A callback calling this would wait for itself: count it out.
    if (currentSub != nullptr)
        return stateCv_.wait_until(lock, deadline, [this] { return ready_.empty() && running_ <= 1; });
    return stateCv_.wait_until(lock, deadline, [this] { return isIdleLocked(); });
}

// --- notifications (under lock) --------------------------------------------------------------

void Store::notifyChannel(const ChannelData& ch) {
    for (auto& [id, sub] : subs_) {
        if (sub->kind == SubKind::Channels && sub->channels.count(ch.id)) {
            enqueueChange(sub, [cid = ch.id, v = ch.value](Sub& s) { s.channelCb(cid, v); });
        } else if (sub->kind == SubKind::Watch && sub->watch == WatchKind::Channel && sub->device == ch.device &&
                   sub->name == ch.name) {
            enqueueChange(sub, [name = ch.name, v = toTValue(ch.value)](Sub& s) { s.watchCb(name, v); });
        }
    }
}

void Store::notifyAttribute(const DeviceData& d, std::uint32_t attribute) {
    auto it = d.attributes.find(attribute);
    std::string text = it == d.attributes.end() ? std::string() : it->second;
    for (auto& [id, sub] : subs_) {
        if (sub->kind == SubKind::Watch && sub->watch == WatchKind::Attribute && sub->device == d.id &&
            sub->attribute == attribute) {
            enqueueChange(sub, [text](Sub& s) { s.watchCb(s.name, qvn::common::TValue(text)); });
        }
    }
}

void Store::notifyKey(const DeviceData& d, const std::string& key) {
    std::optional<qvn::common::TValue> v;
    if (auto it = d.keys.find(key); it != d.keys.end()) v = it->second;
    for (auto& [id, sub] : subs_) {
        if (sub->kind == SubKind::Watch && sub->watch == WatchKind::Key && sub->device == d.id && sub->name == key) {
            enqueueChange(sub, [key, v](Sub& s) { s.watchCb(key, v); });
        }
    }
}

void Store::notifyAlarm(const qwz::CAlarmUpdate& a) {
    for (auto& [id, sub] : subs_) {
        if (sub->kind == SubKind::Alarms && sub->device == a.deviceId) {
            enqueue(sub, [a](Sub& s) { s.alarmCb(a); });
        }
    }
}

void Store::notifyFirmwareState() {
    for (auto& [id, sub] : subs_) {
        if (sub->kind == SubKind::Firmware && sub->firmwareCb.onState) {
            enqueue(sub, [st = firmware_.state](Sub& s) { s.firmwareCb.onState(st); });
        }
    }
}

// --- freedoms -------------------------------------------------------------------------------

Freedoms parseFreedoms(const std::string& text) {
    Freedoms f;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        if (word == "all") f = Freedoms{true, true, true};
        else if (word == "none" || word.empty()) {
        } else if (word == "concurrent") f.concurrent = true;
        else if (word == "unchanged") f.unchanged = true;
        else if (word == "cache") f.cache = true;
        else throw std::invalid_argument("unknown freedom '" + word + "' (all, none, concurrent, unchanged, cache)");
        start = end + 1;
    }
    return f;
}

Freedoms Store::freedoms() {
    Lock lock(mutex_);
    return freedoms_;
}

void Store::setFreedoms(const Freedoms& freedoms) {
    Lock lock(mutex_);
    freedoms_ = freedoms;
}

// --- devices ---------------------------------------------------------------------------------

std::optional<DeviceId> Store::findDevice(const std::string& name) {
    Lock lock(mutex_);
    for (auto& [id, d] : devices_)
        if (d.name == name) return id;  // lowest id first
    return std::nullopt;
}

DeviceId Store::deviceByName(const std::string& name) {
    Lock lock(mutex_);
    std::vector<DeviceId> ids;
    for (auto& [id, d] : devices_)
        if (d.name == name) ids.push_back(id);
    if (ids.empty()) throw std::out_of_range("no device named '" + name + "'");
    // A name that names two devices names none: which one would be a guess.
    if (ids.size() > 1)
        throw std::runtime_error(fmt::format("the device name '{}' is not unique (devices {} and {})", name, ids[0],
                                             ids[1]));
    return ids[0];
}

DeviceId Store::deviceByName(const std::string& name, DeviceId parent, std::uint32_t type) {
    Lock lock(mutex_);
    auto p = devices_.find(parent);
    if (p != devices_.end()) {
        for (DeviceId c : p->second.children) {
            const auto& d = devices_.at(c);
            if (d.name == name && d.type == type) return c;
        }
    }
    throw std::out_of_range(fmt::format("no device named '{}' of type {} under device {}", name, type, parent));
}

DeviceId Store::childByName(DeviceId parent, const std::string& name) {
    Lock lock(mutex_);
    auto p = devices_.find(parent);
    if (p == devices_.end()) return UNRESOLVED_ID;
    for (DeviceId c : p->second.children)
        if (devices_.at(c).name == name) return c;
    return UNRESOLVED_ID;
}

std::vector<qwz::CDevice> Store::subDevices(DeviceId id, std::uint32_t type) {
    Lock lock(mutex_);
    std::vector<qwz::CDevice> out;
    auto p = devices_.find(id);
    if (p == devices_.end()) return out;
    for (DeviceId c : p->second.children) {
        const auto& d = devices_.at(c);
        if (d.type == type) out.push_back(qwz::CDevice{d.name, d.id, d.type});
    }
    return out;
}

std::optional<qvn::common::Uuid> Store::deviceUuid(DeviceId id) {
    Lock lock(mutex_);
    auto it = devices_.find(id);
    if (it == devices_.end()) return std::nullopt;
    return it->second.uuid;
}

DeviceId Store::deviceByUuid(const qvn::common::Uuid& uuid) {
    Lock lock(mutex_);
    for (auto& [id, d] : devices_)
        if (d.uuid == uuid) return id;
    return UNRESOLVED_ID;
}

std::optional<DeviceId> Store::rootDevice() {
    Lock lock(mutex_);
    for (auto& [id, d] : devices_)
        if (d.parent == UNRESOLVED_ID) return id;
    return std::nullopt;
}

std::optional<std::string> Store::attribute(DeviceId id, std::uint32_t attribute, bool* deviceKnown) {
    Lock lock(mutex_);
    auto it = devices_.find(id);
    if (deviceKnown) *deviceKnown = it != devices_.end();
    if (it == devices_.end()) return std::nullopt;
    auto a = it->second.attributes.find(attribute);
    if (a == it->second.attributes.end()) return std::nullopt;
    return a->second;
}

std::optional<qvn::common::TValue> Store::key(DeviceId id, const std::string& key, bool* present) {
    Lock lock(mutex_);
    if (present) *present = false;
    auto it = devices_.find(id);
    if (it == devices_.end()) return std::nullopt;
    auto k = it->second.keys.find(key);
    if (k == it->second.keys.end()) return std::nullopt;
    if (present) *present = true;
    return k->second;
}

bool Store::hasKey(DeviceId id, const std::string& key) {
    bool present = false;
    this->key(id, key, &present);
    return present;
}

// --- channels --------------------------------------------------------------------------------

ChannelId Store::channelId(DeviceId device, const std::string& name) {
    Lock lock(mutex_);
    auto it = devices_.find(device);
    if (it == devices_.end()) return UNRESOLVED_ID;
    auto c = it->second.channels.find(name);
    return c == it->second.channels.end() ? UNRESOLVED_ID : c->second;
}

qwz::CValue Store::value(ChannelId id) {
    Lock lock(mutex_);
    auto it = channels_.find(id);
    if (it == channels_.end()) throw std::out_of_range(fmt::format("unknown channel id {}", id));
    return it->second.value;
}

std::vector<qwz::CValue> Store::values(const std::vector<ChannelId>& ids) {
    Lock lock(mutex_);
    std::vector<qwz::CValue> out;
    out.reserve(ids.size());
    for (ChannelId id : ids) {
        auto it = channels_.find(id);
        out.push_back(it == channels_.end() ? qwz::CValue{} : it->second.value);
    }
    return out;
}

std::optional<std::uint32_t> Store::channelKind(ChannelId id) {
    Lock lock(mutex_);
    auto it = channels_.find(id);
    if (it == channels_.end()) return std::nullopt;
    return it->second.kind;
}

void Store::write(const std::string& client, ChannelId id, const qwz::CValue& value, bool mayClear) {
    std::string line;
    {
        Lock lock(mutex_);
        auto it = channels_.find(id);
        if (it == channels_.end()) throw std::out_of_range(fmt::format("unknown channel id {}", id));
        auto& ch = it->second;
        if (!value.is_valid() && !mayClear) throw std::invalid_argument("an empty value cannot be written");
        if (value.is_valid() && ch.kind != 0 && value.kind() != ch.kind)
            throw std::invalid_argument(fmt::format("channel '{}' holds kind {}, a value of kind {} was written",
                                                    ch.name, ch.kind, value.kind()));
        const bool changed = ch.value != value;
        ch.value = value;
        JournalRecord rec{client, ch.device, deviceLabel(devices_, ch.device), ch.id, ch.name, value};
        if (!journalPath_.empty()) {
            line = fmt::format(
                "{{\"client\":\"{}\",\"device\":\"{}\",\"deviceId\":{},\"channel\":\"{}\",\"channelId\":{},"
                "\"kind\":{},\"value\":\"{}\"}}",
                esc(rec.client), esc(rec.device), rec.deviceId, esc(rec.channel), rec.channelId, value.kind(),
                esc(value.toString()));
        }
        journal_.push_back(std::move(rec));
        if (changed || !freedoms_.unchanged) notifyChannel(ch);
        stateCv_.notify_all();
    }
    if (!line.empty()) journalToFile(line);
}

void Store::journalToFile(const std::string& line) {
    std::lock_guard<std::mutex> lock(fileMutex_);
    std::ofstream out(journalPath_, std::ios::app);
    out << line << '\n';
}

qwz::proto::toolkitStruct Store::record(const std::string& key) {
    Lock lock(mutex_);
    auto it = records_.find(key);
    return it == records_.end() ? qwz::proto::toolkitStruct{} : it->second;
}

std::vector<qwz::CAlarmUpdate> Store::alarms(DeviceId id) {
    Lock lock(mutex_);
    auto it = alarms_.find(id);
    return it == alarms_.end() ? std::vector<qwz::CAlarmUpdate>{} : it->second;
}

// --- firmware update -------------------------------------------------------------------------

FirmwareData Store::firmware() {
    Lock lock(mutex_);
    return firmware_;
}

void Store::setFirmwareState(const std::string& state, std::optional<bool> inProgress) {
    Lock lock(mutex_);
    firmware_.state = state;
    firmware_.inProgress = inProgress.value_or(state != "idle");
    notifyFirmwareState();
    stateCv_.notify_all();
}

bool Store::firmwareProgress(const std::string& state, std::optional<float> percent) {
    std::string line;
    {
        Lock lock(mutex_);
        if (!firmware_.inProgress || state != firmware_.state) return false;
        if (percent) percent = std::clamp(*percent, 0.0f, 100.0f);
        firmware_.progress.push_back({state, percent});
        for (auto& [id, sub] : subs_)
            if (sub->kind == SubKind::Firmware && sub->firmwareCb.onProgress)
                enqueue(sub, [state, percent](Sub& s) { s.firmwareCb.onProgress(state, percent); });
        if (!journalPath_.empty())
            line = fmt::format("{{\"firmware\":\"progress\",\"state\":\"{}\",\"percent\":{}}}", esc(state),
                               percent && std::isfinite(*percent) ? fmt::format("{}", *percent) : std::string("null"));
        stateCv_.notify_all();
    }
    if (!line.empty()) journalToFile(line);
    return true;
}

bool Store::firmwareComplete(bool success, const std::optional<std::string>& message) {
    std::string line;
    {
        Lock lock(mutex_);
        if (!firmware_.inProgress) return false;
        firmware_.completions.push_back({success, message});
        firmware_.state = "idle";
        firmware_.inProgress = false;
        for (auto& [id, sub] : subs_)
            if (sub->kind == SubKind::Firmware && sub->firmwareCb.onCompletion)
                enqueue(sub, [success, message](Sub& s) { s.firmwareCb.onCompletion(success, message); });
        notifyFirmwareState();
        if (!journalPath_.empty())
            line = fmt::format("{{\"firmware\":\"complete\",\"success\":{},\"message\":\"{}\"}}", success,
                               esc(message.value_or("")));
        stateCv_.notify_all();
    }
    if (!line.empty()) journalToFile(line);
    return true;
}

void Store::firmwareAudit(int severity, std::uint32_t code, const std::string& text) {
    std::string line;
    {
        Lock lock(mutex_);
        firmware_.audit.push_back({severity, code, text});
        if (!journalPath_.empty())
            line = fmt::format("{{\"audit\":{},\"severity\":{},\"text\":\"{}\"}}", code, severity, esc(text));
        stateCv_.notify_all();
    }
    if (!line.empty()) journalToFile(line);
}

void Store::clearFirmwareRecords() {
    Lock lock(mutex_);
    firmware_.progress.clear();
    firmware_.completions.clear();
    firmware_.audit.clear();
}

bool Store::waitFirmware(std::function<bool(const FirmwareData&)> pred, std::chrono::milliseconds timeout) {
    Lock lock(mutex_);
    return stateCv_.wait_for(lock, timeout, [&] { return pred(firmware_); });
}

// --- test controls ---------------------------------------------------------------------------

void Store::reset() {
    Lock lock(mutex_);
    ++generation_;
    std::vector<std::shared_ptr<Sub>> all;
    for (auto& [id, sub] : subs_) all.push_back(sub);
    for (auto& sub : all) cancelLocked(lock, sub);
    devices_.clear();
    channels_.clear();
    retiredChannels_.clear();
    records_.clear();
    alarms_.clear();
    firmware_ = FirmwareData{};
    journal_.clear();
    failures_.clear();
    nextChannel_ = 1000;
    nextAlarmCount_ = 1;
    freedoms_ = initialFreedoms_;
    stateCv_.notify_all();
}

void Store::addDevice(const DeviceSpecData& spec) {
    Lock lock(mutex_);
    if (spec.id == UNRESOLVED_ID || devices_.count(spec.id))
        throw std::invalid_argument(fmt::format("device id {} is invalid or already used", spec.id));
    if (spec.parent != UNRESOLVED_ID && !devices_.count(spec.parent))
        throw std::invalid_argument(fmt::format("parent device {} of '{}' is unknown", spec.parent, spec.name));
    DeviceData d;
    d.name = spec.name;
    d.id = spec.id;
    d.parent = spec.parent;
    d.type = spec.type;
    d.uuid = spec.uuid.value_or(qvn::common::Uuid::fromNumber(spec.id));
    d.attributes = spec.attributes;
    devices_.emplace(d.id, d);
    for (const auto& c : spec.channels) addChannelLocked(spec.id, c.name, c.kind, c.initial, c.id);
    if (spec.parent != UNRESOLVED_ID) {
        devices_.at(spec.parent).children.push_back(spec.id);
        for (auto& [id, sub] : subs_)
            if (sub->kind == SubKind::DeviceAdded && sub->device == spec.parent)
                enqueue(sub, [c = spec.id](Sub& s) { s.deviceCb(c); });
    }
}

void Store::removeDeviceLocked(DeviceId id) {
    auto it = devices_.find(id);
    if (it == devices_.end()) return;
    auto children = it->second.children;
    for (auto c : children) removeDeviceLocked(c);
    it = devices_.find(id);
    for (auto& [name, cid] : it->second.channels) {
        channels_.erase(cid);
        retiredChannels_.insert(cid);
    }
    DeviceId parent = it->second.parent;
    devices_.erase(it);
    alarms_.erase(id);
    if (parent != UNRESOLVED_ID) {
        auto& siblings = devices_.at(parent).children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
        for (auto& [sid, sub] : subs_)
            if (sub->kind == SubKind::DeviceRemoved && sub->device == parent)
                enqueue(sub, [id](Sub& s) { s.deviceCb(id); });
    }
}

void Store::removeDevice(DeviceId id) {
    Lock lock(mutex_);
    if (!devices_.count(id)) throw std::invalid_argument(fmt::format("unknown device {}", id));
    removeDeviceLocked(id);
}

void Store::setAttribute(DeviceId id, std::uint32_t attribute, const std::string& text) {
    Lock lock(mutex_);
    auto it = devices_.find(id);
    if (it == devices_.end()) throw std::invalid_argument(fmt::format("unknown device {}", id));
    auto old = it->second.attributes.find(attribute);
    const bool changed = old == it->second.attributes.end() || old->second != text;
    it->second.attributes[attribute] = text;
    if (changed || !freedoms_.unchanged) notifyAttribute(it->second, attribute);
}

void Store::setKey(DeviceId id, const std::string& key, const qvn::common::TValue& value) {
    Lock lock(mutex_);
    auto it = devices_.find(id);
    if (it == devices_.end()) throw std::invalid_argument(fmt::format("unknown device {}", id));
    auto old = it->second.keys.find(key);
    const bool changed = old == it->second.keys.end() || !sameKeyValue(old->second, value);
    it->second.keys[key] = value;
    if (changed || !freedoms_.unchanged) notifyKey(it->second, key);
}

void Store::removeKey(DeviceId id, const std::string& key) {
    Lock lock(mutex_);
    auto it = devices_.find(id);
    if (it == devices_.end() || !it->second.keys.erase(key)) return;
    notifyKey(it->second, key);
}

ChannelId Store::addChannel(DeviceId device, const std::string& name, std::uint32_t kind, const qwz::CValue& initial,
                            ChannelId id) {
    Lock lock(mutex_);
    return addChannelLocked(device, name, kind, initial, id);
}

ChannelId Store::addChannelLocked(DeviceId device, const std::string& name, std::uint32_t kind,
                                  const qwz::CValue& initial, ChannelId id) {
    auto d = devices_.find(device);
    if (d == devices_.end()) throw std::invalid_argument(fmt::format("unknown device {}", device));
    if (d->second.channels.count(name))
        throw std::invalid_argument(fmt::format("device '{}' already has a channel '{}'", d->second.name, name));
    if (initial.is_valid() && kind != 0 && initial.kind() != kind)
        throw std::invalid_argument(fmt::format("initial value of channel '{}' is of kind {}, not {}", name,
                                                initial.kind(), kind));
    if (id == 0) {
        while (channels_.count(nextChannel_) || retiredChannels_.count(nextChannel_)) ++nextChannel_;
        id = nextChannel_++;
    } else if (id == UNRESOLVED_ID || channels_.count(id)) {
        throw std::invalid_argument(fmt::format("channel id {} is invalid or already used", id));
    } else if (retiredChannels_.count(id)) {
        throw std::invalid_argument(fmt::format("channel id {} belonged to a removed channel and is never used again", id));
    }
    channels_[id] = ChannelData{id, device, name, kind, initial};
    d->second.channels[name] = id;
    if (initial.is_valid()) notifyChannel(channels_[id]);
    return id;
}

void Store::setValue(ChannelId id, const qwz::CValue& value) {
    Lock lock(mutex_);
    auto it = channels_.find(id);
    if (it == channels_.end()) throw std::invalid_argument(fmt::format("unknown channel id {}", id));
    if (value.is_valid() && it->second.kind != 0 && value.kind() != it->second.kind)
        throw std::invalid_argument(fmt::format("channel '{}' holds kind {}, not {}", it->second.name,
                                                it->second.kind, value.kind()));
    const bool changed = it->second.value != value;
    it->second.value = value;
    if (changed || !freedoms_.unchanged) notifyChannel(it->second);
}

void Store::setRecord(const std::string& key, const qwz::proto::toolkitStruct& record) {
    Lock lock(mutex_);
    records_[key] = record;
    for (auto& [id, sub] : subs_)
        if (sub->kind == SubKind::Record && sub->name == key) enqueueChange(sub, [key](Sub& s) { s.keyCb(key); });
}

void Store::removeRecord(const std::string& key) {
    Lock lock(mutex_);
    if (!records_.erase(key)) return;
    for (auto& [id, sub] : subs_)
        if (sub->kind == SubKind::Record && sub->name == key) enqueueChange(sub, [key](Sub& s) { s.keyCb(key); });
}

void Store::setAlarm(const qwz::CAlarmUpdate& alarm) {
    Lock lock(mutex_);
    if (!devices_.count(alarm.deviceId)) throw std::invalid_argument(fmt::format("unknown device {}", alarm.deviceId));
    auto& list = alarms_[alarm.deviceId];
    qwz::CAlarmUpdate a = alarm;
    if (a.globalCount == 0) a.globalCount = nextAlarmCount_++;
    else nextAlarmCount_ = std::max(nextAlarmCount_, a.globalCount + 1);
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& x) { return x.name == a.name; });
    if (it == list.end()) list.push_back(a);
    else *it = a;
    notifyAlarm(a);
}

void Store::clearAlarm(DeviceId device, const std::string& name, bool remove) {
    Lock lock(mutex_);
    auto& list = alarms_[device];
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& x) { return x.name == name; });
    if (it == list.end()) return;
    qwz::CAlarmUpdate a = *it;
    a.active = false;
    if (remove) list.erase(it);
    else *it = a;
    notifyAlarm(a);
}

void Store::failOperation(const std::string& operation, const std::string& message, int times) {
    Lock lock(mutex_);
    if (times == 0) failures_.erase(operation);
    else failures_[operation] = Failure{message, times};
}

void Store::clearFailures() {
    Lock lock(mutex_);
    failures_.clear();
}

std::vector<JournalRecord> Store::journal() {
    Lock lock(mutex_);
    return journal_;
}

void Store::clearJournal() {
    Lock lock(mutex_);
    journal_.clear();
}

bool Store::waitForWrite(const std::string& device, const std::string& channel, std::chrono::milliseconds timeout) {
    Lock lock(mutex_);
    return stateCv_.wait_for(lock, timeout, [&] {
        return std::any_of(journal_.begin(), journal_.end(),
                           [&](const JournalRecord& r) { return r.device == device && r.channel == channel; });
    });
}

}  // namespace vrxapi::detail
