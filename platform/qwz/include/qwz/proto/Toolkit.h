#pragma once

// Messages of the keyed configuration records. Accessors follow the usual generated-message
// shape: has_x() / x() / mutable_x() / clear_x(); reading an absent sub-message gives an empty
// default instance.

#include <memory>
#include <string>

#include <qwz/proto/Timestamp.h>

namespace qwz::proto {

namespace detail {
// Optional sub-message with value semantics.
template <typename M>
class Field {
public:
    Field() = default;
    Field(const Field& o) : p_(o.p_ ? std::make_unique<M>(*o.p_) : nullptr) {}
    Field& operator=(const Field& o) {
        if (this != &o) p_ = o.p_ ? std::make_unique<M>(*o.p_) : nullptr;
        return *this;
    }
    Field(Field&&) noexcept = default;
    Field& operator=(Field&&) noexcept = default;

    bool has() const { return static_cast<bool>(p_); }
    const M& get() const {
        static const M empty{};
        return p_ ? *p_ : empty;
    }
    M* mut() {
        if (!p_) p_ = std::make_unique<M>();
        return p_.get();
    }
    void clear() { p_.reset(); }
    friend bool operator==(const Field& a, const Field& b) {
        if (a.has() != b.has()) return false;
        return !a.has() || *a.p_ == *b.p_;
    }

private:
    std::unique_ptr<M> p_;
};
}  // namespace detail

// A string wrapper: an optional text.
class StringType {
public:
    bool has_value() const { return has_; }
    const std::string& value() const { return value_; }
    void set_value(std::string v) {
        value_ = std::move(v);
        has_ = true;
    }
    std::string* mutable_value() {
        has_ = true;
        return &value_;
    }
    void clear_value() {
        value_.clear();
        has_ = false;
    }
    friend bool operator==(const StringType& a, const StringType& b) {
        return a.has_ == b.has_ && a.value_ == b.value_;
    }

private:
    std::string value_;
    bool has_ = false;
};

class DisplaySettings {
public:
    // The display's default language (dash or underscore form, e.g. "de-DE").
    bool has_default_language() const { return defaultLanguage_.has(); }
    const StringType& default_language() const { return defaultLanguage_.get(); }
    StringType* mutable_default_language() { return defaultLanguage_.mut(); }
    void clear_default_language() { defaultLanguage_.clear(); }
    friend bool operator==(const DisplaySettings& a, const DisplaySettings& b) {
        return a.defaultLanguage_ == b.defaultLanguage_;
    }

private:
    detail::Field<StringType> defaultLanguage_;
};

class DisplayConfiguration {
public:
    bool has_settings() const { return settings_.has(); }
    const DisplaySettings& settings() const { return settings_.get(); }
    DisplaySettings* mutable_settings() { return settings_.mut(); }
    void clear_settings() { settings_.clear(); }
    friend bool operator==(const DisplayConfiguration& a, const DisplayConfiguration& b) {
        return a.settings_ == b.settings_;
    }

private:
    detail::Field<DisplaySettings> settings_;
};

class TimeService {
public:
    // The station's time zone (a TZ text such as "Europe/Paris").
    bool has_time_zone() const { return timeZone_.has(); }
    const StringType& time_zone() const { return timeZone_.get(); }
    StringType* mutable_time_zone() { return timeZone_.mut(); }
    void clear_time_zone() { timeZone_.clear(); }
    friend bool operator==(const TimeService& a, const TimeService& b) {
        return a.timeZone_ == b.timeZone_;
    }

private:
    detail::Field<StringType> timeZone_;
};

// The form of every keyed record. A record carries the sub-message of its key.
class toolkitStruct {
public:
    bool has_display_configuration() const { return displayConfiguration_.has(); }
    const DisplayConfiguration& display_configuration() const { return displayConfiguration_.get(); }
    DisplayConfiguration* mutable_display_configuration() { return displayConfiguration_.mut(); }
    void clear_display_configuration() { displayConfiguration_.clear(); }

    bool has_time_service() const { return timeService_.has(); }
    const TimeService& time_service() const { return timeService_.get(); }
    TimeService* mutable_time_service() { return timeService_.mut(); }
    void clear_time_service() { timeService_.clear(); }

    void Clear() { *this = toolkitStruct{}; }
    friend bool operator==(const toolkitStruct& a, const toolkitStruct& b) {
        return a.displayConfiguration_ == b.displayConfiguration_ && a.timeService_ == b.timeService_;
    }
    friend bool operator!=(const toolkitStruct& a, const toolkitStruct& b) { return !(a == b); }

private:
    detail::Field<DisplayConfiguration> displayConfiguration_;
    detail::Field<TimeService> timeService_;
};

}  // namespace qwz::proto
