#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qwz/CAlarmUpdate.h>
#include <qwz/CTimestamp.h>
#include <qwz/CValue.h>
#include <qwz/proto/Toolkit.h>

namespace {

using qwz::CValue;

// Which readers accept a value, and what they give.
struct ValueCase {
    const char* label;
    CValue value;
    std::uint32_t kind;
    std::vector<const char*> accepted;  // readers that must not throw
    std::function<void(const CValue&)> check;
};

const std::vector<const char*> ALL_READERS = {"as_bool", "as_int32", "as_uint32", "as_float", "as_double",
                                              "as_string", "as_timestamp"};

void callReader(const CValue& v, const std::string& reader) {
    if (reader == "as_bool") (void)v.as_bool();
    else if (reader == "as_int32") (void)v.as_int32();
    else if (reader == "as_uint32") (void)v.as_uint32();
    else if (reader == "as_float") (void)v.as_float();
    else if (reader == "as_double") (void)v.as_double();
    else if (reader == "as_string") (void)v.as_string();
    else (void)v.as_timestamp();
}

TEST(store_values, KindsReadersAndWrongKindReads) {
    const std::vector<ValueCase> cases = {
        {"empty", CValue{}, 0, {}, [](const CValue& v) { EXPECT_FALSE(v.is_valid()); }},
        {"bool", CValue(true), 1, {"as_bool"}, [](const CValue& v) { EXPECT_TRUE(v.as_bool()); }},
        {"int32", CValue(std::int32_t{-42}), 2, {"as_int32"}, [](const CValue& v) { EXPECT_EQ(v.as_int32(), -42); }},
        {"uint32", CValue(std::uint32_t{4000000000u}), 4, {"as_uint32"},
         [](const CValue& v) { EXPECT_EQ(v.as_uint32(), 4000000000u); }},
        {"float", CValue(0.0f), 6, {"as_float", "as_double"},
         [](const CValue& v) {
             EXPECT_EQ(v.as_float(), 0.0f);
             EXPECT_EQ(v.as_double(), 0.0);
         }},
        {"double", CValue(12.5), 6, {"as_float", "as_double"},
         [](const CValue& v) {
             EXPECT_FLOAT_EQ(v.as_float(), 12.5f);
             EXPECT_DOUBLE_EQ(v.as_double(), 12.5);
         }},
        {"timestamp", CValue(qwz::CTimestamp(1700000000u)), 8, {"as_timestamp"},
         [](const CValue& v) { EXPECT_EQ(v.as_timestamp().seconds(), 1700000000u); }},
        {"string", CValue("de-DE"), 9, {"as_string"}, [](const CValue& v) { EXPECT_EQ(v.as_string(), "de-DE"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.value.kind(), c.kind);
        EXPECT_EQ(c.value.is_valid(), c.kind != 0);
        for (const char* reader : ALL_READERS) {
            bool accepted = std::find_if(c.accepted.begin(), c.accepted.end(),
                                         [&](const char* a) { return std::string(a) == reader; }) != c.accepted.end();
            if (accepted) EXPECT_NO_THROW(callReader(c.value, reader)) << reader;
            else EXPECT_THROW(callReader(c.value, reader), qwz::BadValueKind) << reader;
        }
        c.check(c.value);
    }
}

TEST(store_values, TimestampFillsProtoAndPrintsInDefaultFormat) {
    qwz::CTimestamp zero(0);
    EXPECT_EQ(zero.format(), "%F %T");
    EXPECT_EQ(zero.toString(), "1970-01-01 00:00:00");
    qwz::proto::Timestamp ts;
    qwz::CTimestamp(1700000000u, 5).to(ts);
    EXPECT_EQ(ts.seconds(), 1700000000);
    EXPECT_EQ(ts.nanos(), 5);
}

// Seconds are unsigned 32-bit: they reach 2106, past the end of a 32-bit time_t (2038).
TEST(store_values, TimestampPrintsAndFillsEveryUnsigned32BitSecond) {
    const struct {
        std::uint32_t seconds;
        const char* format;
        const char* text;
    } cases[] = {
        {2147483647u, "%F %T", "2038-01-19 03:14:07"},
        {2147483648u, "%F %T", "2038-01-19 03:14:08"},
        {4107542400u, "%a %d %b %Y, day %j", "Mon 01 Mar 2100, day 060"},
        {4294967295u, "%F %T", "2106-02-07 06:28:15"},
        {0u, "%F %T %Z", "1970-01-01 00:00:00 GMT"},
    };
    for (const auto& c : cases) {
        const qwz::CTimestamp t(c.seconds, 0, c.format);
        EXPECT_EQ(t.toString(), c.text) << c.seconds;
        qwz::proto::Timestamp ts;
        t.to(ts);
        EXPECT_EQ(ts.seconds(), static_cast<std::int64_t>(c.seconds));
    }
}

TEST(store_values, AbsentSubMessagesReadAsEmpty) {
    qwz::proto::toolkitStruct rec;
    EXPECT_FALSE(rec.has_display_configuration());
    EXPECT_EQ(rec.display_configuration().settings().default_language().value(), "");
    EXPECT_EQ(rec.time_service().time_zone().value(), "");

    rec.mutable_time_service()->mutable_time_zone()->set_value("Europe/Paris");
    qwz::proto::toolkitStruct copy = rec;
    EXPECT_TRUE(copy.has_time_service());
    EXPECT_EQ(copy.time_service().time_zone().value(), "Europe/Paris");
    EXPECT_FALSE(copy.has_display_configuration());
    EXPECT_EQ(copy, rec);
}

TEST(store_values, AlarmIsAPlainValueWithOptionalTrigger) {
    qwz::CAlarmUpdate a;
    EXPECT_FALSE(a.trigger);
    a.trigger = qwz::CAlarmTrigger{3, "QJ12"};
    a.globalCount = 7;
    qwz::CAlarmUpdate b = a;
    EXPECT_EQ(b.trigger->level, 3u);
    EXPECT_EQ(b.trigger->code, "QJ12");
    EXPECT_EQ(a, b);
}

}  // namespace
