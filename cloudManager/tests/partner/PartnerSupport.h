#pragma once

// Shared by the partner plug-ins: the journal, where they write what they saw, one line per event,
// to the file named by the environment variable TARNWICK_PARTNER_JOURNAL; and their message.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "CloudPluginInterfaces.h"

namespace partner {

inline void journal(const std::string& line) {
    const char* path = std::getenv("TARNWICK_PARTNER_JOURNAL");
    if (path == nullptr) {
        return;
    }
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return;
    }
    const std::string out = line + "\n";
    // One write per line: lines from several threads never interleave.
    const ssize_t written = ::write(fd, out.data(), out.size());
    (void)written;
    ::close(fd);
}

// A message carrying a text; each plug-in has a class of its own (the broker tells the libraries'
// messages apart by their class when one is unloaded).
namespace {
class TextMessage : public qvn::cloudmanager::common::IMessage {
public:
    explicit TextMessage(std::string text) : value_(std::move(text)) {}
    std::string kind() const override { return "text"; }
    std::string debugDump() const override { return "TextMessage"; }
    std::string toString() const override { return std::get<std::string>(value_); }
    const qvn::common::TValue& value() const override { return value_; }

private:
    qvn::common::TValue value_;
};
}  // namespace

}  // namespace partner
