#include <qvn/support/JsonNesting.h>

#include <rapidjson/reader.h>

#include <vector>

namespace qvn::support {

namespace {

struct DepthCounter : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DepthCounter> {
    explicit DepthCounter(unsigned limit) : limit(limit) {}
    bool Default() { return true; }
    bool StartObject() { return open(); }
    bool StartArray() { return open(); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }
    bool open() {
        if (++depth > limit) {
            exceeded = true;
            return false;
        }
        return true;
    }
    bool close() {
        --depth;
        return true;
    }
    unsigned limit;
    unsigned depth = 0;
    bool exceeded = false;
};

}  // namespace

std::optional<std::size_t> jsonNestingExceeded(const std::string& text, unsigned maxDepth) {
    // A NUL-terminated copy with spare zero bytes: the parser may look a few bytes ahead.
    std::vector<char> buffer(text.size() + 8, '\0');
    std::copy(text.begin(), text.end(), buffer.begin());
    rapidjson::StringStream stream(buffer.data());
    DepthCounter counter(maxDepth);
    rapidjson::Reader reader;
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag |
                                rapidjson::kParseCommentsFlag | rapidjson::kParseTrailingCommasFlag |
                                rapidjson::kParseStopWhenDoneFlag;
    const rapidjson::ParseResult result = reader.Parse<kFlags>(stream, counter);
    if (result.IsError() && counter.exceeded) return result.Offset();
    return std::nullopt;
}

}  // namespace qvn::support
