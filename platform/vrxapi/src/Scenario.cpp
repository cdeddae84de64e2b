// Scenario files: the initial content of the store and timed steps, for running the programs
// end to end without the real data store. The format is described in platform/vrxapi/README.md.

#include <vrxapi/detail/Store.h>

#include <algorithm>
#include <any>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <variant>

#include <fmt/format.h>
#include <qvn/support/FileStatus.h>
#include <qvn/support/InputFile.h>
#include <qvn/support/JsonNesting.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

namespace vrxapi::detail {

namespace {

using Json = rapidjson::Value;

struct ScenarioError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A JSON scalar kept past the document's life.
using Scalar = std::variant<bool, std::int64_t, std::uint64_t, double, std::string>;

Scalar scalar(const Json& v, const std::string& where) {
    if (v.IsBool()) return v.GetBool();
    if (v.IsUint64()) return v.GetUint64();
    if (v.IsInt64()) return v.GetInt64();
    if (v.IsDouble()) return v.GetDouble();
    if (v.IsString()) return std::string(v.GetString(), v.GetStringLength());
    throw ScenarioError(where + ": expected a boolean, number or string");
}

std::uint32_t naturalKind(const Scalar& s) {
    switch (s.index()) {
        case 0: return qwz::CValue::KIND_BOOL;
        case 1: return qwz::CValue::KIND_INT32;
        case 2: return qwz::CValue::KIND_UINT32;
        case 3: return qwz::CValue::KIND_FLOAT;
        default: return qwz::CValue::KIND_STRING;
    }
}

bool validKind(std::uint32_t k) {
    return k == 1 || k == 2 || k == 4 || k == 6 || k == 8 || k == 9;
}

// The value of `s` as a channel value of kind `kind` (0: the scalar's natural kind).
qwz::CValue toValue(const Scalar& s, std::uint32_t kind, const std::string& where) {
    if (kind == 0) kind = naturalKind(s);
    auto number = [&](double lo, double hi) -> double {
        double d;
        if (auto p = std::get_if<std::int64_t>(&s)) d = static_cast<double>(*p);
        else if (auto p = std::get_if<std::uint64_t>(&s)) d = static_cast<double>(*p);
        else if (auto p = std::get_if<double>(&s)) d = *p;
        else throw ScenarioError(fmt::format("{}: a number is needed for kind {}", where, kind));
        if (d < lo || d > hi) throw ScenarioError(fmt::format("{}: {} is out of range for kind {}", where, d, kind));
        return d;
    };
    auto whole = [&](double lo, double hi) -> double {
        double d = number(lo, hi);
        if (std::holds_alternative<double>(s)) throw ScenarioError(fmt::format("{}: kind {} needs a whole number", where, kind));
        return d;
    };
    switch (kind) {
        case qwz::CValue::KIND_BOOL:
            if (auto p = std::get_if<bool>(&s)) return qwz::CValue(*p);
            throw ScenarioError(where + ": kind 1 needs true or false");
        case qwz::CValue::KIND_INT32: return qwz::CValue(static_cast<std::int32_t>(whole(-2147483648.0, 2147483647.0)));
        case qwz::CValue::KIND_UINT32: return qwz::CValue(static_cast<std::uint32_t>(whole(0, 4294967295.0)));
        case qwz::CValue::KIND_FLOAT: return qwz::CValue(number(-1e308, 1e308));
        case qwz::CValue::KIND_TIMESTAMP:
            return qwz::CValue(qwz::CTimestamp(static_cast<std::uint32_t>(whole(0, 4294967295.0))));
        case qwz::CValue::KIND_STRING:
            if (auto p = std::get_if<std::string>(&s)) return qwz::CValue(*p);
            throw ScenarioError(where + ": kind 9 needs a string");
        default: throw ScenarioError(fmt::format("{}: unknown kind {}", where, kind));
    }
}

void allowOnly(const Json& obj, std::initializer_list<const char*> names, const std::string& where) {
    if (!obj.IsObject()) throw ScenarioError(where + ": expected an object");
    for (auto it = obj.MemberBegin(); it != obj.MemberEnd(); ++it) {
        std::string n = it->name.GetString();
        bool ok = false;
        for (const char* a : names) ok = ok || n == a;
        if (!ok) throw ScenarioError(fmt::format("{}: unknown member \"{}\"", where, n));
    }
}

const Json* member(const Json& obj, const char* name) {
    auto it = obj.FindMember(name);
    return it == obj.MemberEnd() ? nullptr : &it->value;
}

std::string str(const Json& obj, const char* name, const std::string& where, bool required = true) {
    const Json* v = member(obj, name);
    if (!v) {
        if (required) throw ScenarioError(fmt::format("{}: \"{}\" is missing", where, name));
        return {};
    }
    if (!v->IsString()) throw ScenarioError(fmt::format("{}: \"{}\" must be a string", where, name));
    return std::string(v->GetString(), v->GetStringLength());
}

std::optional<std::uint64_t> uint(const Json& obj, const char* name, const std::string& where) {
    const Json* v = member(obj, name);
    if (!v) return std::nullopt;
    if (!v->IsUint64()) throw ScenarioError(fmt::format("{}: \"{}\" must be a non-negative whole number", where, name));
    return v->GetUint64();
}

std::optional<bool> boolean(const Json& obj, const char* name, const std::string& where) {
    const Json* v = member(obj, name);
    if (!v) return std::nullopt;
    if (!v->IsBool()) throw ScenarioError(fmt::format("{}: \"{}\" must be true or false", where, name));
    return v->GetBool();
}

const Json& array(const Json& v, const std::string& where) {
    if (!v.IsArray()) throw ScenarioError(where + ": expected an array");
    return v;
}

// A device named by its (unique) name or its id.
struct DeviceRef {
    std::string name;
    std::optional<DeviceId> id;
    DeviceId resolve(Store& store) const {
        if (id) return *id;
        if (auto d = store.findDevice(name)) return *d;
        throw std::runtime_error("no device named '" + name + "'");
    }
};

DeviceRef deviceRef(const Json& obj, const char* name, const std::string& where) {
    const Json* v = member(obj, name);
    if (!v) throw ScenarioError(fmt::format("{}: \"{}\" is missing", where, name));
    if (v->IsUint64()) return DeviceRef{{}, v->GetUint64()};
    if (v->IsString()) return DeviceRef{v->GetString(), std::nullopt};
    throw ScenarioError(fmt::format("{}: \"{}\" must be a device name or id", where, name));
}

using Action = std::function<void(Store&)>;

struct KeyValue {
    Scalar scalar;
    std::optional<std::string> uuidOf;
    std::optional<qvn::common::Uuid> uuid;
    qvn::common::TValue resolve(Store& store) const {
        if (uuid) return qvn::common::TValue(std::in_place_index<9>, std::any(*uuid));
        if (uuidOf) {
            auto d = store.findDevice(*uuidOf);
            if (!d) throw std::runtime_error("no device named '" + *uuidOf + "'");
            return qvn::common::TValue(std::in_place_index<9>, std::any(*store.deviceUuid(*d)));
        }
        return std::visit(
            [](const auto& x) -> qvn::common::TValue {
                using X = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<X, bool>) return qvn::common::TValue(std::in_place_index<0>, x);
                else if constexpr (std::is_same_v<X, std::int64_t>) return qvn::common::TValue(std::in_place_index<2>, static_cast<long long>(x));
                else if constexpr (std::is_same_v<X, std::uint64_t>) {
                    if (x <= 0xffffffffu) return qvn::common::TValue(std::in_place_index<3>, static_cast<unsigned>(x));
                    return qvn::common::TValue(std::in_place_index<4>, static_cast<unsigned long long>(x));
                } else if constexpr (std::is_same_v<X, double>) return qvn::common::TValue(std::in_place_index<6>, x);
                else return qvn::common::TValue(std::in_place_index<8>, x);
            },
            scalar);
    }
};

KeyValue keyValue(const Json& v, const std::string& where) {
    KeyValue kv;
    if (v.IsObject()) {
        allowOnly(v, {"deviceUuidOf", "uuid"}, where);
        if (member(v, "deviceUuidOf")) kv.uuidOf = str(v, "deviceUuidOf", where);
        else if (member(v, "uuid")) {
            auto u = qvn::common::Uuid::fromString(str(v, "uuid", where));
            if (!u) throw ScenarioError(where + ": \"uuid\" is not a valid uuid");
            kv.uuid = *u;
        } else {
            throw ScenarioError(where + ": expected \"deviceUuidOf\" or \"uuid\"");
        }
        return kv;
    }
    kv.scalar = scalar(v, where);
    return kv;
}

struct ChannelDef {
    std::string name;
    std::uint32_t kind = 0;
    std::optional<qwz::CValue> value;
    ChannelId id = 0;
};

ChannelDef channelDef(const Json& c, const std::string& where) {
    allowOnly(c, {"name", "kind", "value", "id"}, where);
    ChannelDef def;
    def.name = str(c, "name", where);
    def.kind = static_cast<std::uint32_t>(uint(c, "kind", where).value_or(0));
    if (def.kind != 0 && !validKind(def.kind)) throw ScenarioError(fmt::format("{}: unknown kind {}", where, def.kind));
    if (const Json* v = member(c, "value")) {
        def.value = toValue(scalar(*v, where + ".value"), def.kind, where + ".value");
        if (def.kind == 0) def.kind = def.value->kind();
    }
    def.id = uint(c, "id", where).value_or(0);
    return def;
}

// Adds a device with its attributes, channels and keys (keys resolved when the action runs).
Action deviceAction(const Json& d, const std::string& where) {
    allowOnly(d, {"name", "id", "parent", "type", "uuid", "attributes", "keys", "channels"}, where);
    auto name = str(d, "name", where);
    auto id = uint(d, "id", where);
    if (!id) throw ScenarioError(where + ": \"id\" is missing");
    if (*id == UNRESOLVED_ID) throw ScenarioError(where + ": \"id\" must not have all bits set");
    std::optional<DeviceRef> parent;
    if (member(d, "parent")) parent = deviceRef(d, "parent", where);
    auto type = static_cast<std::uint32_t>(uint(d, "type", where).value_or(0));
    std::optional<qvn::common::Uuid> uuid;
    if (member(d, "uuid")) {
        uuid = qvn::common::Uuid::fromString(str(d, "uuid", where));
        if (!uuid) throw ScenarioError(where + ": \"uuid\" is not a valid uuid");
    }
    std::map<std::uint32_t, std::string> attributes;
    if (const Json* a = member(d, "attributes")) {
        if (!a->IsObject()) throw ScenarioError(where + ".attributes: expected an object");
        for (auto it = a->MemberBegin(); it != a->MemberEnd(); ++it) {
            const std::string key(it->name.GetString(), it->name.GetStringLength());
            // Decimal digits only, within 32 bits: no sign, no blanks, no wrap-around (strtoul
            // takes "-1" and, with a 32-bit long, clamps what does not fit).
            std::uint32_t n = 0;
            const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), n, 10);
            if (key.empty() || error != std::errc() || end != key.data() + key.size())
                throw ScenarioError(fmt::format("{}.attributes: \"{}\" is not an attribute number", where, key));
            if (!it->value.IsString())
                throw ScenarioError(fmt::format("{}.attributes.{}: expected a string", where, key));
            attributes[n] = it->value.GetString();
        }
    }
    if (const Json* k = member(d, "keys"); k && !k->IsObject()) throw ScenarioError(where + ".keys: expected an object");
    std::vector<ChannelDef> channels;
    if (const Json* cs = member(d, "channels")) {
        const Json& arr = array(*cs, where + ".channels");
        for (rapidjson::SizeType i = 0; i < arr.Size(); ++i)
            channels.push_back(channelDef(arr[i], fmt::format("{}.channels[{}]", where, i)));
    }
    return [=](Store& store) {
        DeviceSpecData spec;
        spec.name = name;
        spec.id = *id;
        spec.parent = parent ? parent->resolve(store) : UNRESOLVED_ID;
        spec.type = type;
        spec.uuid = uuid;
        spec.attributes = attributes;
        for (const auto& c : channels)
            spec.channels.push_back({c.name, c.kind, c.value ? *c.value : qwz::CValue{}, c.id});
        store.addDevice(spec);
    };
}

// Keys may name devices that come later in the list: they are set after all devices exist.
std::vector<Action> keyActions(const Json& d, const std::string& where) {
    std::vector<Action> out;
    const Json* k = member(d, "keys");
    if (!k) return out;
    DeviceId id = d["id"].GetUint64();
    for (auto it = k->MemberBegin(); it != k->MemberEnd(); ++it) {
        std::string key = it->name.GetString();
        KeyValue kv = keyValue(it->value, where + ".keys." + key);
        out.push_back([id, key, kv](Store& store) { store.setKey(id, key, kv.resolve(store)); });
    }
    return out;
}

std::vector<Action> devicesActions(const Json& v, const std::string& where) {
    const Json& arr = array(v, where);
    std::vector<Action> out, keys;
    for (rapidjson::SizeType i = 0; i < arr.Size(); ++i) {
        auto w = fmt::format("{}[{}]", where, i);
        out.push_back(deviceAction(arr[i], w));
        auto k = keyActions(arr[i], w);
        keys.insert(keys.end(), k.begin(), k.end());
    }
    out.insert(out.end(), keys.begin(), keys.end());
    return out;
}

Action recordsAction(const Json& v, const std::string& where) {
    if (!v.IsObject()) throw ScenarioError(where + ": expected an object");
    std::vector<std::pair<std::string, qwz::proto::toolkitStruct>> records;
    for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
        auto w = where + "." + it->name.GetString();
        allowOnly(it->value, {"defaultLanguage", "timeZone"}, w);
        qwz::proto::toolkitStruct rec;
        if (member(it->value, "defaultLanguage"))
            rec.mutable_display_configuration()->mutable_settings()->mutable_default_language()->set_value(
                str(it->value, "defaultLanguage", w));
        if (member(it->value, "timeZone"))
            rec.mutable_time_service()->mutable_time_zone()->set_value(str(it->value, "timeZone", w));
        records.emplace_back(it->name.GetString(), rec);
    }
    return [records](Store& store) {
        for (const auto& [k, r] : records) store.setRecord(k, r);
    };
}

Action alarmsAction(const Json& v, const std::string& where) {
    const Json& arr = array(v, where);
    std::vector<std::pair<DeviceRef, qwz::CAlarmUpdate>> alarms;
    for (rapidjson::SizeType i = 0; i < arr.Size(); ++i) {
        auto w = fmt::format("{}[{}]", where, i);
        const Json& a = arr[i];
        allowOnly(a, {"device", "name", "level", "code", "text", "active", "globalCount"}, w);
        qwz::CAlarmUpdate al;
        al.name = str(a, "name", w);
        auto level = uint(a, "level", w);
        if (level && *level > 0xffffffffu) throw ScenarioError(w + ": \"level\" is out of range");
        if (level || member(a, "code")) al.trigger = qwz::CAlarmTrigger{static_cast<std::uint32_t>(level.value_or(0)), str(a, "code", w, false)};
        al.stringValue = str(a, "text", w, false);
        al.active = boolean(a, "active", w).value_or(true);
        al.globalCount = uint(a, "globalCount", w).value_or(0);
        alarms.emplace_back(deviceRef(a, "device", w), al);
    }
    return [alarms](Store& store) {
        for (auto [ref, al] : alarms) {
            al.deviceId = ref.resolve(store);
            store.setAlarm(al);
        }
    };
}

Action firmwareAction(const Json& v, const std::string& where) {
    allowOnly(v, {"state", "inProgress"}, where);
    auto state = str(v, "state", where);
    auto inProgress = boolean(v, "inProgress", where);
    return [state, inProgress](Store& store) { store.setFirmwareState(state, inProgress); };
}

struct ChannelRef {
    DeviceRef device;
    std::string channel;
};

ChannelRef channelRef(const Json& v, const std::string& where) {
    return ChannelRef{deviceRef(v, "device", where), str(v, "channel", where)};
}

}  // namespace

struct Store::Step {
    std::uint64_t afterMs = 0;
    std::optional<ChannelRef> waitWritten;
    std::optional<Scalar> waitValue;
    std::string waitFile;
    std::uint64_t timeoutMs = 60000;
    std::vector<Action> actions;
    std::string where;
};

namespace {

std::shared_ptr<Store::Step> parseStep(const Json& s, const std::string& where) {
    allowOnly(s,
              {"afterMs", "waitFile", "waitWritten", "timeoutMs", "set", "clear", "addDevices", "removeDevices", "attributes",
               "keys", "records", "removeRecords", "alarms", "clearAlarms", "firmwareUpdate"},
              where);
    auto step = std::make_shared<Store::Step>();
    step->where = where;
    step->afterMs = uint(s, "afterMs", where).value_or(0);
    step->timeoutMs = uint(s, "timeoutMs", where).value_or(60000);
    step->waitFile = str(s, "waitFile", where, false);
    if (const Json* w = member(s, "waitWritten")) {
        allowOnly(*w, {"device", "channel", "value"}, where + ".waitWritten");
        step->waitWritten = channelRef(*w, where + ".waitWritten");
        if (const Json* v = member(*w, "value")) step->waitValue = scalar(*v, where + ".waitWritten.value");
    }
    if (const Json* v = member(s, "set")) {
        const Json& arr = array(*v, where + ".set");
        for (rapidjson::SizeType i = 0; i < arr.Size(); ++i) {
            auto w = fmt::format("{}.set[{}]", where, i);
            allowOnly(arr[i], {"device", "channel", "value", "kind"}, w);
            auto ref = channelRef(arr[i], w);
            auto kind = static_cast<std::uint32_t>(uint(arr[i], "kind", w).value_or(0));
            if (kind != 0 && !validKind(kind)) throw ScenarioError(fmt::format("{}: unknown kind {}", w, kind));
            const Json* val = member(arr[i], "value");
            if (!val) throw ScenarioError(w + ": \"value\" is missing");
            Scalar sc = scalar(*val, w + ".value");
            toValue(sc, kind, w + ".value");  // validates now
            step->actions.push_back([ref, kind, sc, w](Store& store) {
                DeviceId d = ref.device.resolve(store);
                ChannelId c = store.channelId(d, ref.channel);
                if (c == UNRESOLVED_ID) {
                    store.addChannel(d, ref.channel, kind, toValue(sc, kind, w), 0);
                } else {
                    std::uint32_t k = kind ? kind : store.channelKind(c).value_or(0);
                    store.setValue(c, toValue(sc, k, w));
                }
            });
        }
    }
    if (const Json* v = member(s, "clear")) {
        const Json& arr = array(*v, where + ".clear");
        for (rapidjson::SizeType i = 0; i < arr.Size(); ++i) {
            auto w = fmt::format("{}.clear[{}]", where, i);
            allowOnly(arr[i], {"device", "channel"}, w);
            auto ref = channelRef(arr[i], w);
            step->actions.push_back([ref](Store& store) {
                ChannelId c = store.channelId(ref.device.resolve(store), ref.channel);
                if (c == UNRESOLVED_ID) throw std::runtime_error("no channel '" + ref.channel + "'");
                store.setValue(c, qwz::CValue{});
            });
        }
    }
    if (const Json* v = member(s, "addDevices")) {
        auto acts = devicesActions(*v, where + ".addDevices");
        step->actions.insert(step->actions.end(), acts.begin(), acts.end());
    }
    if (const Json* v = member(s, "removeDevices")) {
        const Json& arr = array(*v, where + ".removeDevices");
        for (rapidjson::SizeType i = 0; i < arr.Size(); ++i) {
            DeviceRef ref;
            if (arr[i].IsUint64()) ref.id = arr[i].GetUint64();
            else if (arr[i].IsString()) ref.name = arr[i].GetString();
            else throw ScenarioError(fmt::format("{}.removeDevices[{}]: expected a device name or id", where, i));
            step->actions.push_back([ref](Store& store) { store.removeDevice(ref.resolve(store)); });
        }
    }
    if (const Json* v = member(s, "attributes")) {
        const Json& arr = array(*v, where + ".attributes");
        for (rapidjson::SizeType i = 0; i < arr.Size(); ++i) {
            auto w = fmt::format("{}.attributes[{}]", where, i);
            allowOnly(arr[i], {"device", "attribute", "text"}, w);
            auto ref = deviceRef(arr[i], "device", w);
            auto attr = uint(arr[i], "attribute", w);
            if (!attr || *attr > 0xffffffffu) throw ScenarioError(w + ": \"attribute\" is missing or out of range");
            auto text = str(arr[i], "text", w);
            step->actions.push_back([ref, a = static_cast<std::uint32_t>(*attr), text](Store& store) {
                store.setAttribute(ref.resolve(store), a, text);
            });
        }
    }
    if (const Json* v = member(s, "keys")) {
        const Json& arr = array(*v, where + ".keys");
        for (rapidjson::SizeType i = 0; i < arr.Size(); ++i) {
            auto w = fmt::format("{}.keys[{}]", where, i);
            allowOnly(arr[i], {"device", "key", "value"}, w);
            auto ref = deviceRef(arr[i], "device", w);
            auto key = str(arr[i], "key", w);
            const Json* val = member(arr[i], "value");
            if (!val) throw ScenarioError(w + ": \"value\" is missing");
            auto kv = keyValue(*val, w + ".value");
            step->actions.push_back([ref, key, kv](Store& store) { store.setKey(ref.resolve(store), key, kv.resolve(store)); });
        }
    }
    if (const Json* v = member(s, "records")) step->actions.push_back(recordsAction(*v, where + ".records"));
    if (const Json* v = member(s, "removeRecords")) {
        const Json& arr = array(*v, where + ".removeRecords");
        for (rapidjson::SizeType i = 0; i < arr.Size(); ++i) {
            if (!arr[i].IsString()) throw ScenarioError(fmt::format("{}.removeRecords[{}]: expected a key", where, i));
            std::string key = arr[i].GetString();
            step->actions.push_back([key](Store& store) { store.removeRecord(key); });
        }
    }
    if (const Json* v = member(s, "alarms")) step->actions.push_back(alarmsAction(*v, where + ".alarms"));
    if (const Json* v = member(s, "clearAlarms")) {
        const Json& arr = array(*v, where + ".clearAlarms");
        for (rapidjson::SizeType i = 0; i < arr.Size(); ++i) {
            auto w = fmt::format("{}.clearAlarms[{}]", where, i);
            allowOnly(arr[i], {"device", "name", "remove"}, w);
            auto ref = deviceRef(arr[i], "device", w);
            auto name = str(arr[i], "name", w);
            bool remove = boolean(arr[i], "remove", w).value_or(false);
            step->actions.push_back([ref, name, remove](Store& store) { store.clearAlarm(ref.resolve(store), name, remove); });
        }
    }
    if (const Json* v = member(s, "firmwareUpdate")) step->actions.push_back(firmwareAction(*v, where + ".firmwareUpdate"));
    return step;
}

[[noreturn]] void fatal(const std::string& path, const std::string& problem) {
    endProcess(fmt::format("scenario file '{}': {}", path, problem));
}

}  // namespace

Store::ScenarioProgram Store::parseScenario(const std::string& text) {
    if (const auto offset = qvn::support::jsonNestingExceeded(text)) {
        throw ScenarioError(fmt::format("JSON error at offset {}: nesting too deep", *offset));
    }
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    if (doc.HasParseError()) {
        std::size_t offset = doc.GetErrorOffset();
        std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(offset, text.size())), '\n'));
        throw ScenarioError(fmt::format("JSON error at line {} (offset {}): {}", line, offset,
                                        rapidjson::GetParseError_En(doc.GetParseError())));
    }

    ScenarioProgram program;
    allowOnly(doc, {"devices", "records", "alarms", "firmwareUpdate", "steps"}, "scenario");
    if (const Json* v = member(doc, "devices")) program.initial = devicesActions(*v, "devices");
    if (const Json* v = member(doc, "records")) program.initial.push_back(recordsAction(*v, "records"));
    if (const Json* v = member(doc, "alarms")) program.initial.push_back(alarmsAction(*v, "alarms"));
    if (const Json* v = member(doc, "firmwareUpdate")) program.initial.push_back(firmwareAction(*v, "firmwareUpdate"));
    if (const Json* v = member(doc, "steps")) {
        const Json& arr = array(*v, "steps");
        for (rapidjson::SizeType i = 0; i < arr.Size(); ++i) program.steps.push_back(parseStep(arr[i], fmt::format("steps[{}]", i)));
    }
    return program;
}

void Store::loadScenario(const std::string& path) {
    std::string text;
    try {
        text = qvn::support::readInputFile(path, qvn::support::kConfigFileLimit);
    } catch (const qvn::support::InputFileError& e) {
        fatal(path, e.reason());
    }
    std::vector<Action> initial;
    std::vector<std::shared_ptr<Step>> steps;
    try {
        ScenarioProgram program = parseScenario(text);
        initial = std::move(program.initial);
        steps = std::move(program.steps);
    } catch (const std::runtime_error& e) {
        fatal(path, e.what());
    }
    try {
        for (auto& a : initial) a(*this);
    } catch (const std::exception& e) {
        fatal(path, e.what());
    }
    if (!steps.empty()) {
        std::uint64_t gen;
        {
            Lock lock(mutex_);
            gen = generation_;
        }
        scenarioThread_ = std::thread([this, steps, gen] { runSteps(steps, gen); });
        scenarioThread_.detach();
    }
}

void Store::runSteps(std::vector<std::shared_ptr<Step>> steps, std::uint64_t generation) {
    std::map<std::pair<std::string, std::string>, std::size_t> consumed;  // per channel: journal entries seen
    for (const auto& step : steps) {
        try {
            Lock lock(mutex_);
            auto stopped = [&] { return generation_ != generation; };
            if (step->afterMs > 0) {
                auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(step->afterMs);
                if (stateCv_.wait_until(lock, until, stopped)) return;
            }
            if (!step->waitFile.empty()) {
                // Nothing tells of a new file: look again every 20 ms.
                auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(step->timeoutMs);
                while (!qvn::support::pathExists(step->waitFile)) {
                    if (std::chrono::steady_clock::now() >= until) {
                        std::fprintf(stderr, "qvn data store: scenario %s: no file %s within %llu ms; steps stop\n",
                                     step->where.c_str(), step->waitFile.c_str(),
                                     static_cast<unsigned long long>(step->timeoutMs));
                        return;
                    }
                    const auto next = std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
                    if (stateCv_.wait_until(lock, next, stopped)) return;
                }
            }
            if (step->waitWritten) {
                std::string device = step->waitWritten->device.name;
                if (auto id = step->waitWritten->device.id) {
                    auto d = devices_.find(*id);
                    if (d != devices_.end()) device = d->second.name;
                }
                const std::string& channel = step->waitWritten->channel;
                auto& from = consumed[{device, channel}];
                auto found = [&] {
                    for (std::size_t i = from; i < journal_.size(); ++i) {
                        const auto& r = journal_[i];
                        if (r.device != device || r.channel != channel) continue;
                        if (step->waitValue) {
                            qwz::CValue expected;
                            try {
                                expected = toValue(*step->waitValue, r.value.kind(), step->where);
                            } catch (const std::exception&) {
                                continue;
                            }
                            if (!(expected == r.value)) continue;
                        }
                        from = i + 1;
                        return true;
                    }
                    return false;
                };
                auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(step->timeoutMs);
                if (!stateCv_.wait_until(lock, until, [&] { return stopped() || found(); })) {
                    std::fprintf(stderr, "qvn data store: scenario %s: no write of %s / %s within %llu ms; steps stop\n",
                                 step->where.c_str(), device.c_str(), channel.c_str(),
                                 static_cast<unsigned long long>(step->timeoutMs));
                    return;
                }
                if (stopped()) return;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "qvn data store: scenario %s: %s; steps stop\n", step->where.c_str(), e.what());
            return;
        }
        try {
            for (auto& a : step->actions) a(*this);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "qvn data store: scenario %s: %s; steps stop\n", step->where.c_str(), e.what());
            return;
        }
    }
}

}  // namespace vrxapi::detail
