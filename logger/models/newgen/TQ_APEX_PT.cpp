#include "logger/models/newgen/TQ_APEX_PT.h"

#include "logger/models/newgen/MemoryFigures.h"
#include "logger/models/newgen/Service.h"
#include "logger/models/common/ChannelUnits.h"

namespace {
// Level units and their places; no model range and no preset, so a unit
// outside the list keeps its places. Temperature always 2.
constexpr UnitDp TQAP_Z5_DP_LST[] = {{"m", 3}, {"cm", 1}, {"ft", 3}, {"kPa", 3}, {"bar", 3}, {"psi", 3}};
constexpr RangeDp kRanges[] = {{{nullptr, nullptr, nullptr}, {TQAP_Z5_DP_LST, 6}}};
constexpr ChannelDpRule kRules[] = {{0, -1, kRanges, 1}, {1, 2, nullptr, 0}};
}  // namespace

TQ_APEX_PT::TQ_APEX_PT(CSerial* port, Protocols* protocol, const uint8_t* address, uint8_t addressLength)
    : TQ_NG(port, protocol, address, addressLength) {
  CurrentSettings.SetSettingsCh(2);
}

float TQ_APEX_PT::BatteryPercent(float voltage) { return NGSmallPackBatteryPercent(voltage); }

int TQ_APEX_PT::SetChDp(LoggerSettings& settings) { return ChannelUnits::SetChDp(kRules, 2, settings); }

int TQ_APEX_PT::UnlockPassword(uint8_t& mode) { return ngservice::Unlock(*this, ngservice::kPetiteCodeKey, mode); }
