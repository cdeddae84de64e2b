#include <qvn/common/fs/Tools.h>
#include <qvn/support/InputFile.h>

#include <cerrno>
#include <sstream>
#include <system_error>

namespace qvn::common::fs::tools {

namespace {
std::string trim(const std::string& s) {
    const char* ws = " \t\r\n\f\v";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}
}  // namespace

std::string readFileLinesToString(const std::string& path, const std::string& separator,
                                  const std::set<ReadFileOptions>& options) {
    const bool doTrim = options.count(ReadFileOptions::TrimWhitespace) != 0;
    const bool skipEmpty = options.count(ReadFileOptions::SkipEmptyLines) != 0;
    const bool throwIfUnreadable = options.count(ReadFileOptions::ThrowIfUnreadable) != 0;

    std::string text;
    try {
        text = qvn::support::readInputFile(path, qvn::support::kConfigFileLimit);
    } catch (const qvn::support::InputFileError& e) {
        if (throwIfUnreadable) {
            int code = e.error();
            if (e.kind() == qvn::support::InputFileError::Kind::NotRegular) code = EINVAL;
            if (e.kind() == qvn::support::InputFileError::Kind::TooLarge) code = EFBIG;
            throw std::system_error(code, std::generic_category(), e.what());
        }
        return {};
    }
    std::istringstream in(text);
    std::string result;
    bool first = true;
    std::string line;
    while (std::getline(in, line)) {
        if (doTrim) line = trim(line);
        if (skipEmpty && line.empty()) continue;
        if (!first) result += separator;
        result += line;
        first = false;
    }
    return result;
}

}  // namespace qvn::common::fs::tools
