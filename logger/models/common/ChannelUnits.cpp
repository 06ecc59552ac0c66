/*
 * Derives decimal places from unit tables. SetChDp walks the rules, picks a unit list for the
 * model text through ListFor, applies the preset, and lets DpForUnit overwrite it from the
 * channel's unit. GetChUnitList copies one channel's unit texts out.
 */
#include "logger/models/common/ChannelUnits.h"

#include <cstring>

#include "logger/LoggerSettings.h"
#include "logger/models/common/ModelVariant.h"

namespace {
bool BeginsWith(const char* text, size_t textLen, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return n <= textLen && std::strncmp(text, prefix, n) == 0;
}
}  // namespace

const UnitDpList* ChannelUnits::ListFor(const RangeDp* ranges, size_t count, const char* model, size_t modelLen) {
  for (size_t r = 0; r < count; ++r) {
    const RangeDp& range = ranges[r];
    // A range whose first prefix is null matches every model, so any range after it is never
    // reached.
    if (range.prefixes[0] == nullptr) return &range.list;
    for (const char* p : range.prefixes)
      if (p != nullptr && BeginsWith(model, modelLen, p)) return &range.list;
  }
  return nullptr;
}

bool ChannelUnits::DpForUnit(const UnitDpList& list, const char* unit, uint8_t* dp) {
  bool matched = false;
  // The scan for the unit's end stops at 64 bytes, so the comparison stays bounded.
  const size_t unitLen = ::strnlen(unit, 64);
  for (size_t i = 0; i < list.count; ++i) {
    // There is no break: with entries "m" and "mm", unit "mm" matches both and takes the later
    // entry's dp.
    if (BeginsWith(unit, unitLen, list.entries[i].unit)) {
      *dp = list.entries[i].dp;
      matched = true;
    }
  }
  return matched;
}

int ChannelUnits::SetChDp(const ChannelDpRule* rules, size_t count, LoggerSettings& s) {
  for (size_t i = 0; i < count; ++i) {
    const ChannelDpRule& rule = rules[i];
    if (rule.channel >= s.Channels.size()) continue;
    ChSettings& ch = s.Channels[rule.channel];
    const UnitDpList* list =
        rule.ranges != nullptr ? ListFor(rule.ranges, rule.rangeCount, s.ModelNum, sizeof s.ModelNum) : nullptr;
    // For example, with preset 3 and a list, unit "cm" matching {"cm", 1} ends at 1 in either
    // variant. An unmatched unit ends at 3 outside the diagnostic variant.
    if (rule.preset >= 0 && (list == nullptr || !ModelVariant::Diagnostic())) ch.Dp = static_cast<uint8_t>(rule.preset);
    if (list != nullptr) DpForUnit(*list, ch.Unit, &ch.Dp);
  }
  return 0;
}

int ChannelUnits::GetChUnitList(const UnitDpList* perChannel, size_t channels, std::vector<std::string>& list,
                                int& count, int channel) {
  list.clear();
  count = 0;
  // A negative or out-of-table channel returns 0 with the list emptied, not an error.
  if (channel < 0 || static_cast<size_t>(channel) >= channels) return 0;
  const UnitDpList& l = perChannel[channel];
  for (size_t i = 0; i < l.count; ++i) list.emplace_back(l.entries[i].unit);
  count = static_cast<int>(l.count);
  return 0;
}
