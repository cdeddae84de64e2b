#pragma once

// Test controls of the firmware-update state (target qvn-jkv-cardmanagement-firmwareUpdate).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvn::cardmanagement::testing {

struct ProgressEntry {
    std::string state;
    std::optional<float> percent;
};

struct CompletionEntry {
    bool success = false;
    std::optional<std::string> message;  // the success message or the failure text
};

struct AuditEntry {
    int severity = 0;
    std::uint32_t code = 0;
    std::string text;
};

class FirmwareUpdateControl {
public:
    // Sets the state text and tells every subscribed accessor. `inProgress` defaults to
    // (state != "idle").
    static void setState(const std::string& state, std::optional<bool> inProgress = std::nullopt);
    static std::string state();
    static bool inProgress();

    static std::vector<ProgressEntry> progress();
    static std::vector<CompletionEntry> completions();
    static std::vector<AuditEntry> auditEntries();
    // Waits until at least `count` completions / audit entries were recorded.
    static bool waitForCompletions(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    static bool waitForAuditEntries(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Clears progress, completions and audit entries (the state is kept).
    static void clearRecords();
};

}  // namespace qvn::cardmanagement::testing
