/*
 * Checks ChannelUnits: a channel's decimal places chosen from its unit and the model's range, with
 * the preset or the old value when the unit is unknown, and the list of unit names for each
 * channel. The diagnostic variant is a global switch, set for each pass and reset at the end.
 */
#include "logger/models/common/ChannelUnits.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <iterator>

#include "logger/LoggerSettings.h"
#include "logger/models/common/ModelVariant.h"
#include "support/LevelSettings.h"

namespace {

constexpr UnitDp kWide[] = {{"m", 4}, {"cm", 2}, {"ft", 4}};
constexpr UnitDp kNarrow[] = {{"m", 3}, {"cm", 1}, {"ft", 3}};
// Models Z100 and Z200 use the narrow list; the all-null entry is the fallback for any other
// model.
constexpr RangeDp kRanges[] = {{{"Z100", "Z200", nullptr}, {kNarrow, 3}}, {{nullptr, nullptr, nullptr}, {kWide, 3}}};
// Channel 0 has preset 3 and the range table; channel 1 has preset 2 and no table, so it always
// gets 2.
constexpr ChannelDpRule kRules[] = {{0, 3, kRanges, std::size(kRanges)}, {1, 2, nullptr, 0}};


TEST(ChannelUnits, DecimalPlacesFollowUnitAndRange) {
  struct Case {
    const char* model;
    const char* unit;
    int level, levelDiagnostic;
  } cases[] = {
      {"Z10", "m", 4, 4},   {"Z10", "mm", 4, 4},  // "mm" begins with "m"
      {"Z100", "m", 3, 3},  {"Z200", "cm", 1, 1}, {"Z5", "ft", 4, 4},
      {"Z5", "psi", 3, 7},  // outside the list: the preset, or the old value in the diagnostic variant
  };
  for (bool diagnostic : {false, true}) {
    ModelVariant::SetDiagnostic(diagnostic);
    for (const Case& c : cases) {
      LoggerSettings s = LevelSettings(c.model, c.unit, 7);
      ChannelUnits::SetChDp(kRules, std::size(kRules), s);
      // LevelSettings starts the level channel at 7, which is why the diagnostic variant shows 7
      // for an unknown unit.
      EXPECT_EQ(diagnostic ? c.levelDiagnostic : c.level, s.Channels[0].Dp) << c.model << " " << c.unit;
      EXPECT_EQ(2, s.Channels[1].Dp);
    }
  }
  // The switch is global, so it is cleared for the tests that follow.
  ModelVariant::SetDiagnostic(false);
}

TEST(ChannelUnits, UnitListsPerChannel) {
  constexpr UnitDp kTemp[] = {{"Deg C", 2}};
  const UnitDpList lists[] = {{kWide, 3}, {kTemp, 1}};
  std::vector<std::string> list;
  int count = -1;
  ChannelUnits::GetChUnitList(lists, 2, list, count, 0);
  EXPECT_EQ((std::vector<std::string>{"m", "cm", "ft"}), list);
  EXPECT_EQ(3, count);
  ChannelUnits::GetChUnitList(lists, 2, list, count, 1);
  EXPECT_EQ(1, count);
  ChannelUnits::GetChUnitList(lists, 2, list, count, 2);
  // A channel past the number of lists gives a count of 0 and an empty list.
  EXPECT_EQ(0, count);
  EXPECT_TRUE(list.empty());
}

}  // namespace
