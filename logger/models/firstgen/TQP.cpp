/*
 * Adapts TQ to the Petite edition. The constructor passes the 32000-record limit to TQ and sets
 * two channels. Memory figures come from that limit and the log count of the loaded data header,
 * and battery, decimal places, parameter reset and unlock go to TQ helpers with this model's
 * table, word or code.
 */
#include "logger/models/firstgen/TQP.h"

#include <iterator>

#include "logger/models/common/ChannelUnits.h"
#include "logger/models/common/FreeRecords.h"

namespace {
constexpr UnitDp TQP_Z5_DP_LST[] = {{"m", 3}, {"cm", 1}, {"ft", 3}};
constexpr RangeDp kLevelRange[] = {{{nullptr, nullptr, nullptr}, {TQP_Z5_DP_LST, std::size(TQP_Z5_DP_LST)}}};
// No preset for the level channel: a unit outside the list keeps its places.
constexpr ChannelDpRule kDpRules[] = {
    {0, -1, kLevelRange, std::size(kLevelRange)},
    {1, 2, nullptr, 0},
};
}  // namespace

TQP::TQP(CSerial* port, Protocols* protocol, const uint8_t* address, uint8_t addressLength)
    : TQ(port, protocol, address, addressLength, kPetiteCapacity) {
  // TQ's SettingsToBuf writes nothing and returns -500 unless the settings record has 2 channels.
  CurrentSettings.SetSettingsCh(2);
}

int TQP::FreeMemPercent() { return FreeRecordsPercent(kPetiteCapacity, DataHeader.NumLogs); }

int TQP::FreeMem() { return FreeRecords(kPetiteCapacity, DataHeader.NumLogs); }

// Counts 6 bytes per record, so 1000 logs give 6000.
int TQP::UsedMemInBytes() { return static_cast<int>(DataHeader.NumLogs * 6u); }

float TQP::BatteryPercent(float voltage) { return SmallBatteryPercent(voltage); }

int TQP::SetChDp(LoggerSettings& settings) { return ApplyDpRules(kDpRules, std::size(kDpRules), settings); }

int TQP::ResetFRAMParam() { return ResetFRAMParamWith(kPetiteParamFirstWord); }

int TQP::UnlockPassword(uint8_t& mode) { return UnlockWithCode("tqp", mode); }
