#pragma once

// Helpers shared by the daemon's tests: temporary folders, files, the test plug-ins' journal.

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick::test {

// A temporary folder removed at the end of its life.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/cloud_test_XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            path_ = pattern;
        }
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path) << content;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Polls `condition` until it holds or `timeout` passes.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline int countContaining(const std::vector<std::string>& lines, const std::string& text) {
    int n = 0;
    for (const auto& l : lines) {
        if (l.find(text) != std::string::npos) {
            ++n;
        }
    }
    return n;
}

// Lines of the journal made on the daemon's main thread: without the plug-ins' own actions and
// the broker deliveries, whose place among the others depends on thread timing.
inline std::vector<std::string> mainThreadCalls(const std::vector<std::string>& journal) {
    std::vector<std::string> out;
    for (const auto& l : journal) {
        if (l.find(".do ") == std::string::npos && l.find(".onMessage ") == std::string::npos) {
            out.push_back(l);
        }
    }
    return out;
}

// True when every text of `expected` is found in `lines`, each on a later line than the previous.
inline bool containsInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected,
                            std::string* missing = nullptr) {
    std::size_t at = 0;
    for (const auto& text : expected) {
        bool found = false;
        while (at < lines.size()) {
            if (lines[at++].find(text) != std::string::npos) {
                found = true;
                break;
            }
        }
        if (!found) {
            if (missing != nullptr) {
                *missing = text;
            }
            return false;
        }
    }
    return true;
}

}  // namespace tarnwick::test
