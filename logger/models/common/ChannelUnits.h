#pragma once
// Channel units and the decimal places that follow from them, as tables.
// Each model names, per channel, the units a user may choose and, per model
// range, the decimal places of each unit; one SetChDp and one GetChUnitList
// walk them.
//
//   constexpr UnitDp kZ5[] = {{"m", 4}, {"cm", 2}, {"ft", 4}};
//   constexpr RangeDp kLevelRanges[] = {{{"Z100", "Z200"}, kZ100}, {{"Z10", "Z20", "Z30"}, kZ10}, {{}, kZ5}};
//   constexpr ChannelDpRule kRules[] = {
//     {0, 3, kLevelRanges, 3},   // level: preset 3, then the range's list
//     {1, 3, nullptr, 0},        // temperature: always 3
//   };
//   ChannelUnits::SetChDp(kRules, 2, settings);
//
// A unit matches a list entry when it begins with it (compared over the
// entry's length); a later match overwrites an earlier one. A channel with a
// list keeps its preset only outside the diagnostic variant (ModelVariant):
// there a unit outside the list keeps the decimal places the channel had.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class LoggerSettings;

struct UnitDp {
  const char* unit;
  uint8_t dp;
};

struct UnitDpList {
  const UnitDp* entries;
  size_t count;
};

// A list chosen by the model text: the first range whose prefixes one
// matches (compared over the prefix's length); a range without prefixes
// matches every model.
struct RangeDp {
  const char* prefixes[3];
  UnitDpList list;
};

struct ChannelDpRule {
  uint8_t channel;
  int preset;             // decimal places set first; -1 for none
  const RangeDp* ranges;  // nullptr: the preset alone
  size_t rangeCount;
};

class ChannelUnits {
 public:
  // Applies the rules to the settings' channels; channels the record lacks
  // are skipped. Returns 0.
  static int SetChDp(const ChannelDpRule* rules, size_t count, LoggerSettings& s);
  // The list of a model text.
  static const UnitDpList* ListFor(const RangeDp* ranges, size_t count, const char* model, size_t modelLen);
  // Decimal places of unit by the list; false when no entry matches (dp untouched).
  static bool DpForUnit(const UnitDpList& list, const char* unit, uint8_t* dp);
  // The unit texts of one channel from a per-channel table of lists; count 0
  // for a channel outside the table. Returns 0.
  static int GetChUnitList(const UnitDpList* perChannel, size_t channels, std::vector<std::string>& list,
                           int& count, int channel);
};
