#pragma once

// The numbers of a transaction as the charging and charging-result screens show them.

#include <cstdint>
#include <string>

#include "Records.h"

namespace qvn::display {

// Energy of the transaction in Wh; 0 when the meter went backwards or is not known yet.
double getTransactionEnergy(const Transaction& transaction);
// Length of the transaction in whole seconds; 0 when it has not started (no start time) or the
// last time is not after the start.
std::uint32_t getTransactionDuration(const Transaction& transaction);
// The duration as the signed count formatDuration takes: all ones stands for "longest".
std::int64_t durationCount(std::uint32_t duration);

// Row values: kWh and kW with two decimals, duration as 00h00m00s.
std::string transactionEnergyText(const Transaction& transaction);
std::string transactionDurationText(const Transaction& transaction);
std::string transactionPowerText(const Transaction& transaction);

// Message key of the charging screen's title for a transaction state.
const char* chargingTitleKey(TransactionState state);

}  // namespace qvn::display
