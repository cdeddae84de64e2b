// The JSON reader with both option values, and every getter on every token of what it accepts.

#include <qvn/common/lwjson/Deserializer.h>

#include "FuzzInput.h"

#include <exception>
#include <vector>

using qvn::common::lwjson::Deserializer;
using qvn::common::lwjson::Token;

namespace {

void visit(const Deserializer& d, const Token& root) {
    std::vector<const Token*> pending{&root};
    while (!pending.empty()) {
        const Token* t = pending.back();
        pending.pop_back();
        try {
            (void)d.getString(*t);
            (void)d.getBool(*t);
        } catch (const std::exception&) {
        }
        try {
            (void)d.getInt64(*t);
            (void)d.getUint8(*t);
        } catch (const std::exception&) {
        }
        try {
            (void)d.getUint64(*t);
        } catch (const std::exception&) {
        }
        if (t->isObject()) (void)d.findMember(*t, "station");
        for (const Token& child : t->children()) pending.push_back(&child);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = qvn::fuzz::text(data, size);
    for (unsigned options : {0u, 1u}) {
        try {
            const Deserializer d(text, Deserializer::Options(options));
            visit(d, d.root());
        } catch (const std::exception&) {
        }
    }
    return 0;
}
