// TQ_APEX_PT and QZRII: what they change in TQ_NG.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "logger/Float24.h"
#include "logger/models/newgen/QZRII.h"
#include "logger/models/newgen/TQ_APEX_PT.h"
#include "NGTestKit.h"

namespace {

using QZ = NGModelTest<QZRII>;
using APT = NGModelTest<TQ_APEX_PT>;

// Builds a settings block for the given model string: serial 42, a level channel in m, a
// temperature channel, and offset 1.25, altitude 250 and density 1.02 in the three level fields
// that the tests below read and write.
NGBlock OemBlock(const char* model) {
  NGBlock b;
  b.Serial(42).Model(model).LevelChannel("Level", "m").TempChannel("Temp", "\xB0" "C");
  b.Offset(1.25f).Altitude(250.0f).Density(1.02f);
  return b;
}

// With model "1.5z", QZRII reads only offset and altitude; changing altitude to 300 rewrites bytes
// 466-468, while the density bytes 469-471 stay as the block had them.
TEST_F(QZ, OemBarometricBlockHasOffsetAndAltitudeOnly) {
  NGBlock b = OemBlock("1.5z");
  ASSERT_EQ(logger.GetSettings(b.Bytes().data()), 0);
  EXPECT_TRUE(logger.OemBarometric());
  EXPECT_FALSE(logger.Barometric()) << "the inherited flag stays clear";
  const ChSettings& level = logger.CurrentSettings.Channels[0];
  ASSERT_EQ(level.Params.size(), 2u);
  EXPECT_STREQ(level.Params[0].Name, "Offset");
  EXPECT_FLOAT_EQ(level.Params[0].Value, 1.25f);
  EXPECT_STREQ(level.Params[1].Name, "Altitude");
  EXPECT_FLOAT_EQ(level.Params[1].Value, 250.0f);
  logger.CurrentSettings.Channels[0].Params[1].Value = 300.0f;
  std::vector<uint8_t> out = b.Bytes();
  ASSERT_EQ(logger.SettingsToBuf(out.data()), 0);
  // The level fields are three-byte Float24 values: offset at 463, altitude at 466, density at
  // 469.
  EXPECT_FLOAT_EQ(Float24_F24ToReal(&out[466]), 300.0f);
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 469, out.begin() + 472),
            std::vector<uint8_t>(b.Bytes().begin() + 469, b.Bytes().begin() + 472));

  // The same block is a plain level block to TQ_NG.
  TQ_NG plain(nullptr, &link, &address, 1);
  // The TQ_NG here is built with no port, so only the buffer parsing is exercised; it sees one
  // level parameter.
  plain.GetSettings(b.Bytes().data());
  EXPECT_FALSE(plain.Barometric());
  EXPECT_EQ(plain.CurrentSettings.Channels[0].Params.size(), 1u);
}

// Model "Z1.5" adds density in kg/L with two decimal places; the level channel shows 3 places and
// temperature 1.
TEST_F(QZ, LevelBlockHasThreeParametersAndWritesThemBack) {
  NGBlock b = OemBlock("Z1.5");
  logger.GetSettings(b.Bytes().data());
  const ChSettings& level = logger.CurrentSettings.Channels[0];
  ASSERT_EQ(level.Params.size(), 3u);
  EXPECT_STREQ(level.Params[2].Name, "Density");
  EXPECT_STREQ(level.Params[2].Unit, "kg/L");
  EXPECT_NEAR(level.Params[2].Value, 1.02f, 1e-6);
  EXPECT_EQ(level.Params[2].Dp, 2);
  EXPECT_EQ(level.Dp, 3);
  EXPECT_EQ(logger.CurrentSettings.Channels[1].Dp, 1);
  // SetChParam returns 1 when it stores a value and 0 when it refuses one, leaving the old value
  // in place.
  EXPECT_EQ(logger.SetChParam(0, 2, 1.2f), 0);
  EXPECT_NEAR(level.Params[2].Value, 1.02f, 1e-6) << "a refused density leaves the one read";

  struct Case {
    int c, p;
    float v;
    int rc;
  } cases[] = {
      {0, 2, 1.2f, 0}, {0, 2, 1.05f, 1}, {0, 1, 6000.0f, 0}, {0, 1, -250.0f, 1},
      {0, 0, 4999.0f, 1}, {0, 0, 5001.0f, 0}, {1, 0, 1.0f, 0}, {0, 3, 1.0f, 0}, {2, 0, 1.0f, 0},
  };
  // Density above its 1.1 maximum is refused; altitude 6000 is refused but -250 is taken; offset
  // 4999 is taken and 5001 refused. Channel 1 parameter 0, parameter 3 and channel 2 are all
  // refused.
  for (const Case& c : cases) EXPECT_EQ(logger.SetChParam(c.c, c.p, c.v), c.rc) << c.c << "/" << c.p << "/" << c.v;
  EXPECT_FLOAT_EQ(level.Params[2].Value, 1.05f) << "1.2 was refused, 1.05 stored";
  EXPECT_FLOAT_EQ(level.Params[2].Max, 1.1f);
  EXPECT_FLOAT_EQ(level.Params[1].Value, -250.0f);

  // The inherited unit conversion converts the offset: TQ_NG's flag is clear.
  ASSERT_EQ(logger.ChUnitConversion(0, "cm"), 0);
  // Offset 4999 m becomes 499900 cm, and the level's places drop from 3 to 1, so the offset limit
  // also scales: 600000 is refused and 400000 taken.
  EXPECT_NEAR(level.Params[0].Value, 499900.0f, 1.0f);
  EXPECT_EQ(level.Dp, 1);
  EXPECT_EQ(logger.SetChParam(0, 0, 600000.0f), 0);
  EXPECT_EQ(logger.SetChParam(0, 0, 400000.0f), 1);
  std::vector<uint8_t> out = b.Bytes();
  ASSERT_EQ(logger.SettingsToBuf(out.data()), 0);
  // The block stores metres: the 400000 cm offset is written back as 4000.
  EXPECT_NEAR(Float24_F24ToReal(&out[463]), 4000.0f, 0.01f);
  EXPECT_NEAR(Float24_F24ToReal(&out[466]), -250.0f, 0.01f);
  EXPECT_NEAR(Float24_F24ToReal(&out[469]), 1.05f, 1e-5);
}

// Even the barometric block's offset of 1.25 m converts to 125 cm, because Barometric() stays
// false.
TEST_F(QZ, BarometricBlockStillConvertsItsOffsetAsALevel) {
  logger.GetSettings(OemBlock("1.5z").Bytes().data());
  ASSERT_EQ(logger.ChUnitConversion(0, "cm"), 0);
  EXPECT_FALSE(logger.Barometric());
  const ChParam& offset = logger.CurrentSettings.Channels[0].Params[0];
  EXPECT_NEAR(offset.Value, 125.0f, 1e-3);
  EXPECT_STREQ(offset.Unit, "cm");
}

// A record read from a file may carry fewer parameters than the block has
// fields: the fields without a parameter keep the logger's bytes.
TEST_F(QZ, MissingParametersKeepTheBlocksBytes) {
  struct Case {
    const char* model;
    size_t params;
    bool offsetKept, altitudeKept, densityKept;
  } cases[] = {
      {"Z1.5", 3, false, false, false},
      {"Z1.5", 2, false, false, true},
      {"Z1.5", 1, false, true, true},
      {"Z1.5", 0, true, true, true},
      {"1.5z", 1, false, true, true},
  };
  // Every parameter is set to 0.95, a value no field of OemBlock holds, so a field left equal to
  // the block's bytes shows it was not written; SetNumParam trims the list, and fields past its
  // end keep the logger's bytes.
  for (const Case& c : cases) {
    NGBlock b = OemBlock(c.model);
    logger.GetSettings(b.Bytes().data());
    ChSettings& level = logger.CurrentSettings.Channels[0];
    for (ChParam& p : level.Params) p.Value = 0.95f;
    level.SetNumParam(static_cast<int>(c.params));
    std::vector<uint8_t> out = b.Bytes();
    ASSERT_EQ(logger.SettingsToBuf(out.data()), 0) << c.model << " " << c.params;
    const bool kept[] = {c.offsetKept, c.altitudeKept, c.densityKept};
    for (int f = 0; f < 3; ++f) {
      // Field f starts at 463 + 3·f: offset, then altitude, then density.
      const uint32_t at = 463 + 3 * f;
      EXPECT_EQ(std::equal(out.begin() + at, out.begin() + at + 3, b.Bytes().begin() + at), kept[f])
          << c.model << " " << c.params << " field " << at;
    }
  }
}

TEST_F(QZ, UnitsFiguresAndBattery) {
  std::vector<std::string> units;
  int count = 0;
  logger.GetChUnitList(units, count, 0);
  EXPECT_EQ(units, (std::vector<std::string>{"m", "cm"}));
  logger.GetChUnitList(units, count, 1);
  EXPECT_EQ(units, std::vector<std::string>{"\xB0" "C"});
  logger.GetChUnitList(units, count, 2);
  EXPECT_EQ(count, 0);

  struct Figure {
    uint8_t mode;
    uint32_t n;
    int freeMem, freePercent;
  } figures[] = {
      {3, 1000, 39000, 97},
      {1, 1000, 24000, 96},
      {3, 40000, 0, 0},
      // A compressed log can hold more records than the uncompressed capacity.
      {4, 50000, 0, 0},
      {1, 25001, 0, 0},
  };
  // FreeMem counts records left: mode 3 holds 40000 (1000 logged gives 39000, 97%), and mode 1
  // holds 25000 (1000 gives 24000, 96%). Logs at or past capacity read 0, not a negative number.
  for (const Figure& f : figures) {
    logger.DataHeader.SampleMode = f.mode;
    logger.DataHeader.NumLogs = f.n;
    EXPECT_EQ(logger.FreeMem(), f.freeMem) << int(f.mode) << "/" << f.n;
    EXPECT_EQ(logger.FreeMemPercent(), f.freePercent) << int(f.mode) << "/" << f.n;
  }
  EXPECT_FLOAT_EQ(logger.BatteryPercent(1000.0f), 100.0f);
}

// The Petite pack reads 100% at 1000 and 50% at about 466.67.
TEST_F(APT, PetitePlacesAndBattery) {
  EXPECT_FLOAT_EQ(logger.BatteryPercent(1000.0f), 100.0f);
  EXPECT_NEAR(logger.BatteryPercent(466.6666f), 50.0f, 0.01f);
  // The full-size logger's pack reads full at 1400, and is not capped.
  TQ_NG full(nullptr, &link, &address, 1);
  EXPECT_FLOAT_EQ(full.BatteryPercent(700.0f), 50.0f);
  EXPECT_FLOAT_EQ(full.BatteryPercent(2100.0f), 150.0f);
  struct Case {
    const char* unit;
    uint8_t before, dp;
  } cases[] = {{"cm", 0, 1}, {"psi", 0, 3}, {"m", 0, 3}, {"xyz", 5, 5}};
  // Each pass starts from fresh settings: cm gives 1 place, psi and m give 3, and an unknown unit
  // keeps its 5; channel 1 is set to 2 places in every case.
  for (const Case& c : cases) {
    LoggerSettings s;
    std::snprintf(s.Channels[0].Unit, sizeof s.Channels[0].Unit, "%s", c.unit);
    s.Channels[0].Dp = c.before;
    logger.SetChDp(s);
    EXPECT_EQ(s.Channels[0].Dp, c.dp) << c.unit;
    EXPECT_EQ(s.Channels[1].Dp, 2);
  }
}

}  // namespace
