#pragma once

// Value records of the display model: the station, its cluster and its EVSEs, with the small
// enumerations they carry. Plain values: whoever holds a copy owns it.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/ostream.h>

#include <qvn/common/time/UnixTime.h>
#include <qwz/CAlarmUpdate.h>

namespace qvn::display {

// The data store delivers raw numbers, so every enumeration may hold a value without a name.

enum class TransactionState : std::uint32_t {
    // 0: no data yet (no name)
    Initializing = 1,
    Reserved = 2,
    Available = 3,
    Preparing = 4,
    Initiated = 5,
    Charging = 6,
    SuspendedEV = 7,
    SuspendedEVSE = 8,
    Stopping = 9,
    Finishing = 10,
    Faulted = 11,
    Unavailable = 12,
    WaitCableReturned = 13,
};

enum class AuthorizationStatus : std::uint32_t {
    None = 1,
    Accepted = 2,
    Blocked = 3,
    Expired = 4,
    Invalid = 5,
    ConcurrentTx = 6,
};

enum class StopReason : std::uint32_t {
    None = 1,
    Aborted = 2,
    Deauthorized = 3,
    EmergencyStop = 4,
    EnergyLimitReached = 5,
    EvDisconnected = 6,
    GroundFault = 7,
    HardReset = 8,
    ImmediateReset = 9,
    Local = 10,
    LocalOutOfCredit = 11,
    MasterPass = 12,
    Other = 13,
    OvercurrentFault = 14,
    PowerQuality = 15,
    PowerLoss = 16,
    Reboot = 17,
    Remote = 18,
    SocLimitReached = 19,
    SoftReset = 20,
    StoppedByEv = 21,
    EvAuthorizationTimeout = 22,
    TimeLimitReached = 23,
    Timeout = 24,
    UnlockCommand = 25,
    InternalFault = 26,
    VehicleIssue = 27,
};

enum class Topology : std::uint32_t {
    // 0: unknown (no name)
    AC = 1,
    DC = 2,
};

enum class FaultCode : std::uint32_t {
    UnknownFault = 0,
    ContactorFault = 1,
    CircuitBreakerFault = 2,
    EnergyMeterDeviceFault = 3,
    EnergyMeterDeviceCommunicationFault = 4,
    EVProtocolDeviceFault = 5,
    EVProtocolDeviceCommunicationFault = 6,
    InsulationDeviceFault = 7,
    InsulationFault = 8,
    LockDeviceFault = 9,
    LockFault = 10,
    PermanentCableMissingFault = 11,
    RfidReaderFault = 12,
    TemperatureSensorDeviceFault = 13,
    TemperatureTooHigh = 14,
    TemperatureTooLow = 15,
};

// Printable names; "UNKNOWN" for a value without one.
const char* toString(TransactionState value);
const char* toString(AuthorizationStatus value);
const char* toString(StopReason value);
const char* toString(Topology value);
const char* toString(FaultCode value);

// Preparing (4) through faulted (11): the EVSE has an active transaction.
constexpr bool isActiveTransactionState(TransactionState state) {
    const auto v = static_cast<std::uint32_t>(state);
    return v >= 4 && v <= 11;
}

struct Identification {
    Topology topology{};
    std::string commercialPower;
};

struct Contact {
    std::string phone;
    std::string email;
};

struct Tariff {
    struct Format {
        std::string currency = "\xE2\x82\xAC";  // the euro sign, UTF-8
        bool leadingCurrency = false;
        std::uint32_t priceDecimals = 3;
        std::uint32_t costDecimals = 2;
    };
    struct Charging {
        float kWhPrice = 0;
        float hourPrice = 0;
        float flatFees = 0;
    };
    struct Idle {
        std::uint32_t gracePeriod = 0;
        float hourPrice = 0;
    };

    Format format;
    Charging charging;
    Idle idle;
};

struct Station {
    std::string friendlyName;
    Identification specifications;
    bool creditCardPaymentAvailable = false;
    std::uint32_t evseCount = 0;
    std::string timezone = "UTC";
    Contact contact;
    Tariff tariff;
    std::uint32_t errors = 0;
    std::uint32_t warnings = 0;
    std::uint32_t operatingStatus = 3;
};

struct Cluster {
    std::uint32_t authorizationMode = 0;
    std::vector<qwz::CAlarmUpdate> activeAlarms;
};

struct Authorization {
    bool pending = false;
    AuthorizationStatus lastStatus = AuthorizationStatus::None;
};

struct Transaction {
    TransactionState state{};
    common::time::UnixTime timeInitiated = common::time::UnixTime::UNDEFINED;
    common::time::UnixTime timeStart = common::time::UnixTime::UNDEFINED;
    common::time::UnixTime timeLast = common::time::UnixTime::UNDEFINED;
    double energyMeterStart = -1.0;  // Wh
    double energyMeterLast = -1.0;   // Wh
    std::int32_t batteryLevelStart = -1;  // percent, -1: no value
    std::int32_t batteryLevelLast = -1;   // percent, -1: no value
    float instantaneousActivePower = 0;   // W
    float cost = 0;
    StopReason stopReason = StopReason::None;
    std::uint32_t origin = 0;
    std::string language;  // dash form, e.g. de-DE
    Tariff tariff;
};

struct Evse {
    bool cableConnected = false;
    bool cableReturned = false;
    FaultCode errorCode = FaultCode::UnknownFault;
    std::uint32_t warningCode = 0;
    Authorization authorization;
    Transaction transaction;
};

std::ostream& operator<<(std::ostream& os, TransactionState value);
std::ostream& operator<<(std::ostream& os, AuthorizationStatus value);
std::ostream& operator<<(std::ostream& os, Topology value);
std::ostream& operator<<(std::ostream& os, const Identification& value);
std::ostream& operator<<(std::ostream& os, const Tariff& value);
std::ostream& operator<<(std::ostream& os, const Transaction& value);
std::ostream& operator<<(std::ostream& os, const Evse& value);
std::ostream& operator<<(std::ostream& os, const Station& value);

}  // namespace qvn::display

template <> struct fmt::formatter<qvn::display::TransactionState> : fmt::ostream_formatter {};
template <> struct fmt::formatter<qvn::display::AuthorizationStatus> : fmt::ostream_formatter {};
template <> struct fmt::formatter<qvn::display::Topology> : fmt::ostream_formatter {};
template <> struct fmt::formatter<qvn::display::Identification> : fmt::ostream_formatter {};
template <> struct fmt::formatter<qvn::display::Tariff> : fmt::ostream_formatter {};
template <> struct fmt::formatter<qvn::display::Transaction> : fmt::ostream_formatter {};
template <> struct fmt::formatter<qvn::display::Evse> : fmt::ostream_formatter {};
template <> struct fmt::formatter<qvn::display::Station> : fmt::ostream_formatter {};
