/*
 * Gives the QZRI model its tables on top of TQ: two channels, level units with their decimal
 * places, and a temperature unit. It hands these tables to the shared helpers for unit lists,
 * decimal places, battery percentage and unlocking.
 */
#include "logger/models/QZRI.h"

#include <iterator>

#include "logger/models/common/ChannelUnits.h"

namespace {
constexpr UnitDp kLevelDp[] = {{"m", 3}, {"cm", 1}};
constexpr UnitDp kTempUnits[] = {{"Deg C", 1}};
// A range without prefixes, so the level list applies to every model text.
constexpr RangeDp kLevelRange[] = {{{nullptr, nullptr, nullptr}, {kLevelDp, std::size(kLevelDp)}}};
constexpr ChannelDpRule kDpRules[] = {
    {0, -1, kLevelRange, std::size(kLevelRange)},
    {1, 1, nullptr, 0},
};
constexpr UnitDpList kUnitLists[] = {{kLevelDp, std::size(kLevelDp)}, {kTempUnits, std::size(kTempUnits)}};
}  // namespace

QZRI::QZRI(CSerial* port, Protocols* protocol, const uint8_t* address, uint8_t addressLength)
    : TQ(port, protocol, address, addressLength) {
  // Gives the record two channels; the dp rules skip any channel the record lacks.
  CurrentSettings.SetSettingsCh(2);
}

int QZRI::GetChUnitList(std::vector<std::string>& list, int& count, int channel) {
  return CopyUnitList(kUnitLists, std::size(kUnitLists), list, count, channel);
}

float QZRI::BatteryPercent(float voltage) { return SmallBatteryPercent(voltage); }

int QZRI::SetChDp(LoggerSettings& settings) { return ApplyDpRules(kDpRules, std::size(kDpRules), settings); }

int QZRI::UnlockPassword(uint8_t& mode) { return UnlockWithCode("tq", mode); }
