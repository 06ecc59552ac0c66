/*
 * Runs the QZRI model as TQ with its own level and temperature unit tables, decimal-place rules
 * and battery scale, and unlocks with the same "tq" access code that TQ uses.
 */
#include "logger/models/firstgen/QZRI.h"

#include <iterator>

#include "logger/models/common/ChannelUnits.h"

namespace {
// Level units with their decimal places: three for metres, one for centimetres.
constexpr UnitDp QZRI_Z5_DP_LST[] = {{"m", 3}, {"cm", 1}};
constexpr UnitDp QZRI_CH2_UNIT_LST[] = {{"Deg C", 1}};
// A single level range with no model names and one unit list.
constexpr RangeDp kLevelRange[] = {{{nullptr, nullptr, nullptr}, {QZRI_Z5_DP_LST, std::size(QZRI_Z5_DP_LST)}}};
constexpr ChannelDpRule kDpRules[] = {
    {0, -1, kLevelRange, std::size(kLevelRange)},
    {1, 1, nullptr, 0},
};
constexpr UnitDpList kUnitLists[] = {{QZRI_Z5_DP_LST, std::size(QZRI_Z5_DP_LST)}, {QZRI_CH2_UNIT_LST, std::size(QZRI_CH2_UNIT_LST)}};
}  // namespace

QZRI::QZRI(CSerial* port, Protocols* protocol, const uint8_t* address, uint8_t addressLength)
    : TQ(port, protocol, address, addressLength) {
  // Sizes the settings to two channels before any block is decoded into them.
  CurrentSettings.SetSettingsCh(2);
}

int QZRI::GetChUnitList(std::vector<std::string>& list, int& count, int channel) {
  return CopyUnitList(kUnitLists, std::size(kUnitLists), list, count, channel);
}

// Takes TQ's smaller battery scale, which is capped at 100 percent.
float QZRI::BatteryPercent(float voltage) { return SmallBatteryPercent(voltage); }

int QZRI::SetChDp(LoggerSettings& settings) { return ApplyDpRules(kDpRules, std::size(kDpRules), settings); }

int QZRI::UnlockPassword(uint8_t& mode) { return UnlockWithCode("tq", mode); }
