#include <qvn/cardmanagement/testing/FirmwareUpdateControl.h>

#include <vrxapi/detail/Store.h>

namespace qvn::cardmanagement::testing {

namespace {
::vrxapi::detail::Store& store() { return ::vrxapi::detail::Store::instance(); }
}  // namespace

void FirmwareUpdateControl::setState(const std::string& state, std::optional<bool> inProgress) {
    store().setFirmwareState(state, inProgress);
}
std::string FirmwareUpdateControl::state() { return store().firmware().state; }
bool FirmwareUpdateControl::inProgress() { return store().firmware().inProgress; }

std::vector<ProgressEntry> FirmwareUpdateControl::progress() {
    std::vector<ProgressEntry> out;
    for (auto& p : store().firmware().progress) out.push_back({p.state, p.percent});
    return out;
}
std::vector<CompletionEntry> FirmwareUpdateControl::completions() {
    std::vector<CompletionEntry> out;
    for (auto& c : store().firmware().completions) out.push_back({c.success, c.message});
    return out;
}
std::vector<AuditEntry> FirmwareUpdateControl::auditEntries() {
    std::vector<AuditEntry> out;
    for (auto& a : store().firmware().audit) out.push_back({a.severity, a.code, a.text});
    return out;
}
bool FirmwareUpdateControl::waitForCompletions(std::size_t count, std::chrono::milliseconds timeout) {
    return store().waitFirmware([count](const auto& f) { return f.completions.size() >= count; }, timeout);
}
bool FirmwareUpdateControl::waitForAuditEntries(std::size_t count, std::chrono::milliseconds timeout) {
    return store().waitFirmware([count](const auto& f) { return f.audit.size() >= count; }, timeout);
}
void FirmwareUpdateControl::clearRecords() { store().clearFirmwareRecords(); }

}  // namespace qvn::cardmanagement::testing
