#include <qvn/common/lwjson/Deserializer.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using qvn::common::lwjson::Deserializer;
using qvn::common::lwjson::Token;

namespace {

const char* kDoc = R"({
  "display": {"width": 1024.5, "height": -2147483648, "big": 2147483648, "small": -2147483649,
              "fps": 4294967295, "tooFps": 4294967296, "negative": -1, "opacity": 255, "tooOpaque": 256,
              "huge": 99999999999999999999, "text": "abc", "numText": "42", "flag": true, "nothing": null,
              "list": [1, 2], "inner": {"a": 1}},
  "image": "logo.png",
  "dup": 1, "dup": 2
})";

enum class Kind { Runtime, OutOfRange, InvalidArgument };

struct ErrorCase {
    const char* label;
    std::function<void(const Deserializer&)> action;
    Kind kind;
    const char* message;  // exact what() text, or nullptr when only the type matters
};

}  // namespace

TEST(commonJson, ErrorsOfTheReader) {
    Deserializer d(1);
    d.importJson(kDoc);
    const Token& display = d.getMember("display");
    auto member = [&](const Deserializer& r, const char* n) -> const Token& { return r.getMember(display, n); };

    const ErrorCase cases[] = {
        {"member of a scalar", [&](const Deserializer& r) { r.getMember(r.getMember("image"), "file"); },
         Kind::Runtime, "Cannot get member from a scalar or array"},
        {"member of an array", [&](const Deserializer& r) { r.findMember(member(r, "list"), "x"); }, Kind::Runtime,
         "Cannot get member from a scalar or array"},
        {"missing member", [&](const Deserializer& r) { r.getMember(display, "absent"); }, Kind::Runtime,
         "lwjson::deserializer member \"absent\" not found"},
        {"value of an object", [&](const Deserializer& r) { r.extractValue<std::string>(member(r, "inner")); },
         Kind::Runtime, "Cannot get value from a non-scalar or null"},
        {"value of an array", [&](const Deserializer& r) { r.getInt32(member(r, "list")); }, Kind::Runtime,
         "Cannot get value from a non-scalar or null"},
        {"value of null", [&](const Deserializer& r) { r.extractValue<bool>(member(r, "nothing")); },
         Kind::Runtime, "Cannot get value from a non-scalar or null"},
        {"bool of a number", [&](const Deserializer& r) { r.getBool(member(r, "opacity")); }, Kind::Runtime,
         "lwjson::deserializer value is not a boolean"},
        {"int32 above range", [&](const Deserializer& r) { r.getInt32(member(r, "big")); }, Kind::OutOfRange,
         "lwjson::deserializer \"\" value out of range"},
        {"int32 below range", [&](const Deserializer& r) { r.getInt32(member(r, "small")); }, Kind::OutOfRange,
         "lwjson::deserializer \"\" value out of range"},
        {"uint32 above range", [&](const Deserializer& r) { r.getUint32(member(r, "tooFps")); },
         Kind::OutOfRange, "lwjson::deserializer \"\" value out of range"},
        {"uint32 negative", [&](const Deserializer& r) { r.getUint32(member(r, "negative")); }, Kind::OutOfRange,
         "lwjson::deserializer \"\" value out of range"},
        {"0-255 above range", [&](const Deserializer& r) { r.getUint8(member(r, "tooOpaque")); },
         Kind::OutOfRange, "lwjson::deserializer \"\" value out of range"},
        {"beyond 64 bits", [&](const Deserializer& r) { r.getInt64(member(r, "huge")); }, Kind::OutOfRange,
         "lwjson::deserializer \"\" value out of range"},
        {"number from text without digits", [&](const Deserializer& r) { r.getInt32(member(r, "text")); },
         Kind::InvalidArgument, nullptr},
        {"number from a boolean", [&](const Deserializer& r) { r.getUint32(member(r, "flag")); },
         Kind::InvalidArgument, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            c.action(d);
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(c.kind, Kind::OutOfRange) << e.what();
            if (c.message) {
                EXPECT_STREQ(e.what(), c.message);
            }
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(c.kind, Kind::InvalidArgument) << e.what();
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(c.kind, Kind::Runtime) << e.what();
            if (c.message) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
    }
}

TEST(commonJson, ValuesOfTheReader) {
    const Deserializer d(kDoc, 1);
    const Token& display = d.getMember("display");
    EXPECT_EQ(d.getInt32(d.getMember(display, "width")), 1024);  // reading stops at the point
    EXPECT_EQ(d.getInt32(d.getMember(display, "height")), -2147483648LL);
    EXPECT_EQ(d.getUint32(d.getMember(display, "fps")), 4294967295u);
    EXPECT_EQ(d.getUint8(d.getMember(display, "opacity")), 255);
    EXPECT_EQ(d.getUint32(d.getMember(display, "numText")), 42u);
    EXPECT_TRUE(d.extractValue<bool>(d.getMember(display, "flag")));
    EXPECT_EQ(d.extractValue<std::string>(d.getMember(display, "text")), "abc");
    // Scalars keep their text as written.
    EXPECT_EQ(d.extractValue<std::string>(d.getMember(display, "width")), "1024.5");
    EXPECT_EQ(d.extractValue<std::string>(d.getMember(display, "flag")), "true");
    EXPECT_EQ(d.findMember(display, "absent"), nullptr);
    ASSERT_NE(d.findMember("image"), nullptr);
    EXPECT_EQ(d.name(*d.findMember("image")), "image");
    EXPECT_EQ(d.extractMember<std::string>(d.root(), "image"), "logo.png");

    // Members in document order; a repeated key is found at its first occurrence.
    std::vector<std::string> names;
    for (const Token& m : d.members()) names.push_back(d.name(m));
    EXPECT_EQ(names, (std::vector<std::string>{"display", "image", "dup", "dup"}));
    EXPECT_EQ(d.getInt32(d.getMember("dup")), 1);
    EXPECT_TRUE(d.isScalar(d.getMember("image")));
    EXPECT_FALSE(d.isScalar(d.getMember("display")));
    EXPECT_FALSE(d.isScalar(d.getMember(display, "nothing")));
}

TEST(commonJson, MalformedTextThrows) {
    const char* bad[] = {"", "{", "{\"a\": }", "{\"a\": 1} trailing", "{\"a\": 1,}", "{/*c*/\"a\": 1}", "[1 2]"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        Deserializer d(1);
        EXPECT_THROW(d.importJson(text), std::runtime_error);
    }
    EXPECT_THROW(Deserializer(std::string("{\"a\": 1}\0{", 10), 1), std::runtime_error);
    EXPECT_THROW(Deserializer(std::string(1000, '[') + std::string(1000, ']'), 1), std::runtime_error);

    // Options 0 also takes comments and trailing commas.
    Deserializer relaxed(0);
    relaxed.importJson("{/* comment */ \"a\": 1,}");
    EXPECT_EQ(relaxed.getInt32(relaxed.getMember("a")), 1);
}

// A text ending inside a UTF-8 sequence: the parser looks for the sequence's continuation bytes
// behind the end. The text is allocated to its exact size so that the sanitizer builds catch
// any read past it.
TEST(commonJson, TruncatedUtf8AtTheEndIsAnEncodingError) {
    for (const char lead : {'\xC3', '\xE2', '\xF1'}) {
        std::string text = "{\"cipherName\":\"" + std::string(45, 'A') + lead;
        text.shrink_to_fit();
        SCOPED_TRACE(text.size());
        try {
            Deserializer d(text, 1);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("Invalid encoding in string."), std::string::npos) << e.what();
        }
    }
}
