#include <qvn/common/GetTypedArgHelper.h>

#include <limits>
#include <stdexcept>

namespace qvn::common {

unsigned GetTypedArgHelper<unsigned>::get(const std::string& text) {
    if (text.empty()) throw std::invalid_argument("GetTypedArgHelper: empty text is not an unsigned number");
    unsigned long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            throw std::invalid_argument("GetTypedArgHelper: \"" + text + "\" is not an unsigned number");
        }
        v = v * 10 + static_cast<unsigned>(c - '0');
        if (v > std::numeric_limits<unsigned>::max()) {
            throw std::out_of_range("GetTypedArgHelper: \"" + text + "\" is out of range");
        }
    }
    return static_cast<unsigned>(v);
}

bool GetTypedArgHelper<bool>::get(const std::string& text) {
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    throw std::invalid_argument("GetTypedArgHelper: \"" + text + "\" is not a boolean");
}

}  // namespace qvn::common
