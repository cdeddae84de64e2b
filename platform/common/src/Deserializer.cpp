#include <qvn/common/lwjson/Deserializer.h>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <vector>

namespace qvn::common::lwjson {

// Builds the token tree from the SAX events of the parser.
class TokenBuilder {
public:
    using Ch = char;
    static constexpr std::size_t kMaxDepth = 256;

    explicit TokenBuilder(Token& root) : root_(root) {}

    bool Null() { return scalar(TokenType::Null, {}); }
    bool Bool(bool b) { return scalar(TokenType::Boolean, b ? "true" : "false"); }
    // Numbers arrive as text (kParseNumbersAsStringsFlag); these are never called.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(std::int64_t) { return false; }
    bool Uint64(std::uint64_t) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const Ch* str, rapidjson::SizeType len, bool) {
        return scalar(TokenType::Number, std::string(str, len));
    }
    bool String(const Ch* str, rapidjson::SizeType len, bool) {
        return scalar(TokenType::String, std::string(str, len));
    }
    bool Key(const Ch* str, rapidjson::SizeType len, bool) {
        pendingName_.assign(str, len);
        return true;
    }
    bool StartObject() { return open(TokenType::Object); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(TokenType::Array); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    bool tooDeep() const { return tooDeep_; }

private:
    Token* add(TokenType type, std::string text) {
        Token* t;
        if (stack_.empty()) {
            t = &root_;
        } else {
            Token& parent = *stack_.back();
            parent.children_.emplace_back();
            t = &parent.children_.back();
            if (parent.type_ == TokenType::Object) t->name_ = std::move(pendingName_);
            pendingName_.clear();
        }
        t->type_ = type;
        t->text_ = std::move(text);
        return t;
    }
    bool scalar(TokenType type, std::string text) {
        add(type, std::move(text));
        return true;
    }
    bool open(TokenType type) {
        if (stack_.size() >= kMaxDepth) {
            tooDeep_ = true;
            return false;
        }
        stack_.push_back(add(type, {}));
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    Token& root_;
    std::vector<Token*> stack_;
    std::string pendingName_;
    bool tooDeep_ = false;
};

Deserializer::Deserializer(Options options) : options_(options) {}

Deserializer::Deserializer(const std::string& text, Options options) : options_(options) { importJson(text); }

void Deserializer::importJson(const std::string& text) {
    Token root;
    TokenBuilder builder(root);
    rapidjson::Reader reader;
    // The parser reads up to three bytes past a truncated UTF-8 sequence before it notices the
    // bad encoding; it gets a copy with zero bytes to spare behind the terminator.
    std::vector<char> buffer(text.size() + 4, '\0');
    std::copy(text.begin(), text.end(), buffer.begin());
    rapidjson::StringStream stream(buffer.data());
    rapidjson::ParseResult result;
    constexpr unsigned kBase =
        rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag;
    if (options_.value & kStrict) {
        result = reader.Parse<kBase>(stream, builder);
    } else {
        result = reader.Parse<kBase | rapidjson::kParseCommentsFlag | rapidjson::kParseTrailingCommasFlag>(stream,
                                                                                                         builder);
    }
    if (result.IsError() || stream.Tell() < text.size()) {
        std::string reason;
        std::size_t offset = result.Offset();
        if (builder.tooDeep()) {
            reason = "nesting too deep";
        } else if (result.IsError()) {
            reason = rapidjson::GetParseError_En(result.Code());
        } else {
            reason = "unexpected NUL character";  // the text holds a NUL byte
            offset = stream.Tell();
        }
        throw std::runtime_error("lwjson::deserializer parse error at offset " + std::to_string(offset) + ": " +
                                 reason);
    }
    root_ = std::move(root);
}

const Token* Deserializer::findMember(const Token& object, const std::string& memberName) const {
    for (const Token& m : members(object)) {
        if (m.name() == memberName) return &m;
    }
    return nullptr;
}

const Token& Deserializer::getMember(const Token& object, const std::string& memberName) const {
    const Token* m = findMember(object, memberName);
    if (m == nullptr) {
        throw std::runtime_error("lwjson::deserializer member \"" + memberName + "\" not found");
    }
    return *m;
}

const std::vector<Token>& Deserializer::members(const Token& object) const {
    if (!object.isObject()) throw std::runtime_error("Cannot get member from a scalar or array");
    return object.children();
}

}  // namespace qvn::common::lwjson
