#include "Records.h"

#include <cstddef>
#include <iterator>

namespace qvn::display {

namespace {

struct NameRow {
    std::uint32_t value;
    std::size_t length;
    const char* name;
};

template <std::size_t N>
constexpr NameRow row(std::uint32_t value, const char (&name)[N]) {
    return NameRow{value, N - 1, name};
}

constexpr NameRow kTransactionStateNames[] = {
    row(1, "initializing"),    row(2, "reserved"),  row(3, "available"),
    row(4, "preparing"),       row(5, "initiated"), row(6, "charging"),
    row(7, "suspended EV"),    row(8, "suspended EVSE"), row(9, "stopping"),
    row(10, "finishing"),      row(11, "faulted"),  row(12, "unavailable"),
    row(13, "wait cable returned"),
};

constexpr NameRow kAuthorizationStatusNames[] = {
    row(1, "none"),    row(2, "accepted"), row(3, "blocked"),
    row(4, "expired"), row(5, "invalid"),  row(6, "concurrentTx"),
};

constexpr NameRow kStopReasonNames[] = {
    row(1, "none"),
    row(2, "aborted"),
    row(3, "deauthorized"),
    row(4, "emergency stop"),
    row(5, "energy limit reached"),
    row(6, "ev disconnected"),
    row(7, "ground fault"),
    row(8, "hard reset"),
    row(9, "immediate reset"),
    row(10, "local"),
    row(11, "local out of credit"),
    row(12, "master pass"),
    row(13, "other"),
    row(14, "overcurrent fault"),
    row(15, "power quality"),
    row(16, "power loss"),
    row(17, "reboot"),
    row(18, "remote"),
    row(19, "soc limit reached"),
    row(20, "soft reset"),
    row(21, "stopped by ev"),
    row(22, "ev authorization timeout"),
    row(23, "time limit reached"),
    row(24, "timeout"),
    row(25, "unlock command"),
    row(26, "Internal Fault"),
    row(27, "Vehicle Issue"),
};

constexpr NameRow kTopologyNames[] = {
    row(1, "AC"),
    row(2, "DC"),
};

constexpr NameRow kFaultCodeNames[] = {
    row(0, "UnknownFault"),
    row(1, "ContactorFault"),
    row(2, "CircuitBreakerFault"),
    row(3, "EnergyMeterDeviceFault"),
    row(4, "EnergyMeterDeviceCommunicationFault"),
    row(5, "EVProtocolDeviceFault"),
    row(6, "EVProtocolDeviceCommunicationFault"),
    row(7, "InsulationDeviceFault"),
    row(8, "InsulationFault"),
    row(9, "LockDeviceFault"),
    row(10, "LockFault"),
    row(11, "PermanentCableMissingFault"),
    row(12, "RfidReaderFault"),
    row(13, "TemperatureSensorDeviceFault"),
    row(14, "TemperatureTooHigh"),
    row(15, "TemperatureTooLow"),
};

constexpr const char* kUnknown = "UNKNOWN";

template <std::size_t N, typename E>
const char* lookup(const NameRow (&table)[N], E value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (const NameRow& r : table) {
        if (r.value == v) return r.name;
    }
    return kUnknown;
}

// Booleans print as 1 or 0 whatever the stream's flags.
int flag(bool b) { return b ? 1 : 0; }

}  // namespace

const char* toString(TransactionState value) { return lookup(kTransactionStateNames, value); }
const char* toString(AuthorizationStatus value) { return lookup(kAuthorizationStatusNames, value); }
const char* toString(StopReason value) { return lookup(kStopReasonNames, value); }
const char* toString(Topology value) { return lookup(kTopologyNames, value); }
const char* toString(FaultCode value) { return lookup(kFaultCodeNames, value); }

std::ostream& operator<<(std::ostream& os, TransactionState value) { return os << toString(value); }
std::ostream& operator<<(std::ostream& os, AuthorizationStatus value) { return os << toString(value); }
std::ostream& operator<<(std::ostream& os, Topology value) { return os << toString(value); }

std::ostream& operator<<(std::ostream& os, const Identification& value) {
    return os << "{ topology: '" << toString(value.topology) << "'"
              << ",  commercialPower: '" << value.commercialPower << "' }";
}

std::ostream& operator<<(std::ostream& os, const Tariff& value) {
    // The currency position prints as a word; written as text so that the stream's boolean
    // format stays as it was.
    return os << "{ format: { currency: '" << value.format.currency << "'"
              << ", leadingCurrency: " << (value.format.leadingCurrency ? "true" : "false")
              << ", priceDecimals: " << value.format.priceDecimals
              << ", costDecimals: " << value.format.costDecimals << " }"
              << ", charging: { kWhPrice: " << value.charging.kWhPrice
              << ", hourPrice: " << value.charging.hourPrice
              << ", flatFees: " << value.charging.flatFees << " }"
              << ", idle: { gracePeriod: " << value.idle.gracePeriod
              << ", hourPrice: " << value.idle.hourPrice << " } }";
}

std::ostream& operator<<(std::ostream& os, const Transaction& value) {
    return os << "{ state: '" << toString(value.state) << "'"
              << ",  timeInitiated: " << value.timeInitiated
              << ",  timeStart: " << value.timeStart
              << ",  timeLast: " << value.timeLast
              << ",  energyMeterStart: " << value.energyMeterStart
              << ",  energyMeterLast: " << value.energyMeterLast
              << ",  batteryLevelStart: " << value.batteryLevelStart
              << ",  batteryLevelLast: " << value.batteryLevelLast
              << ",  instantaneousActivePower: " << value.instantaneousActivePower
              << ",  cost: " << value.cost
              << ",  stopReason: '" << toString(value.stopReason) << "'"
              << ",  language: '" << value.language << "'"
              << ",  tariff: " << value.tariff << " }";
}

std::ostream& operator<<(std::ostream& os, const Evse& value) {
    return os << "{ cableConnected: " << flag(value.cableConnected)
              << ",  cableReturned: " << flag(value.cableReturned)
              << ",  errorCode: " << "'" << toString(value.errorCode) << "'"
              << ",  authorization: { pending: " << flag(value.authorization.pending)
              << ",  lastStatus: '" << toString(value.authorization.lastStatus) << "'" << " }"
              << ",  transaction: " << value.transaction << " }";
}

std::ostream& operator<<(std::ostream& os, const Station& value) {
    return os << "{ friendlyName: '" << value.friendlyName << "'"
              << ",  specifications: " << value.specifications
              << ",  evseCount: " << value.evseCount
              << ",  timezone: '" << value.timezone << "'"
              << ",  contact: " << "{ phone: '" << value.contact.phone << "'"
              << ",  email: '" << value.contact.email << "' }"
              << ",  tariff: " << value.tariff << " }";
}

}  // namespace qvn::display
