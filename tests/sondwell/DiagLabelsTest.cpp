/*
 * Checks the text formatting behind the diagnostic window by feeding plain structs to the
 * formatting functions and comparing the returned strings and flags, with no window involved. The
 * tests cover which counter a logger type and firmware show, which temperature, pressure and
 * conductivity extremes appear, the identity and battery texts, and the reading labels built from
 * channel names, decimals and units. The last test covers how many channels reach the three
 * reading labels.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "apps/sondwell/DiagLabels.h"

namespace {

// Each type is paired with the firmware on either side of its threshold: types 0 and 50 switch at
// 2.007, type 60 at 2.003, type 30 at 1.005, and type 10 at 1.0 already counts no elapsed time.
// Both texts are formatted whatever the flag, so only the flag chooses between them.
TEST(DiagLabels, CounterIsElapsedTimeOnlyForOldFirmwareOfItsType) {
  const struct {
    uint8_t type;
    float fw;
    bool elapsed;
  } table[] = {
      {0, 2.006f, true},  {0, 2.007f, false}, {50, 2.006f, true}, {50, 2.007f, false},
      {60, 2.002f, true}, {60, 2.003f, false}, {30, 1.004f, true}, {30, 1.005f, false},
      {0, 1.0f, true},    {10, 1.0f, false},
  };
  for (const auto& c : table) {
    // Names the failing row by type and firmware, which the loop's assertions alone would not
    // show.
    SCOPED_TRACE(testing::Message() << int(c.type) << " " << c.fw);
    struct_diag_info diag{};
    diag.ElapsedTime = 3600;
    diag.EstimatedLogs = 12;
    const DiagTexts t = FormatDiagTexts(c.type, c.fw, diag);
    EXPECT_EQ(t.elapsed, c.elapsed);
    EXPECT_EQ(t.elapsedTime, "Elapsed Time: 3600 second(s)");
    EXPECT_EQ(t.estimate, "Estimate of data logs: 12");
  }
}

TEST(DiagLabels, ExtremesDependOnTheType) {
  struct_diag_info diag{};
  diag.MaxTemperature = 25.5f;
  diag.MinTemperature = -1.25f;
  diag.MaxPressure = 14.7f;
  diag.MaxConductivity = 1413.0f;
  // One diag goes to three types: type 0 shows the extremes without conductivity, 60 adds
  // conductivity, and 30 hides them all; values print with three decimals.
  const DiagTexts level = FormatDiagTexts(0, 3.0f, diag);
  EXPECT_TRUE(level.showExtremes);
  EXPECT_FALSE(level.showConductivity);
  EXPECT_EQ(level.maxTemperature, "Max. Record Temperature: 25.500 Deg C");
  EXPECT_EQ(level.minTemperature, "Min. Record Temperature: -1.250 Deg C");
  EXPECT_EQ(level.maxPressure, "Max. Record Pressure: 14.700 psi");
  const DiagTexts cond = FormatDiagTexts(60, 3.0f, diag);
  EXPECT_TRUE(cond.showExtremes);
  EXPECT_TRUE(cond.showConductivity);
  EXPECT_EQ(cond.maxConductivity, "Max. Record Conductivity: 1413.000 uS/cm");
  const DiagTexts rain = FormatDiagTexts(30, 3.0f, diag);
  EXPECT_FALSE(rain.showExtremes);
  EXPECT_FALSE(rain.showConductivity);
}

TEST(DiagLabels, IdentityLabels) {
  LoggerSettings settings;
  settings.SerialNum = 123456;
  std::memcpy(settings.ModelNum, "ZXXXXXXX", 8);  // fills the field: no NUL
  settings.HW_ID = 0;
  EXPECT_EQ(SerialNumberText(settings.SerialNum), "Serial Number: 123456");
  EXPECT_EQ(ModelNumberText(settings), "Model Number: ZXXXXXXX");
  // A hardware id of 30 puts a fixed name in place of the model bytes, whatever they hold.
  settings.HW_ID = 30;
  EXPECT_EQ(ModelNumberText(settings), "Model Number: Dropmarker");

  struct_K_cmd_param k{};
  k.FW_Version = 3.002f;
  // The firmware text joins the version at three decimals with the model bytes up to the first
  // NUL; the later model without a NUL shows all eight bytes. Battery values round to two
  // decimals, so 1200.456 gives 1200.46.
  std::memcpy(k.Model, "QZRII\0\0\0", 8);
  k.Battery_Voltage = 3.6f;
  k.Battery_Charge = 1200.456f;
  EXPECT_EQ(FirmwareVersionText(k), "Firmware Version: 3.002QZRII");
  EXPECT_EQ(BatteryVoltageText(k), "Battery Voltage: 3.60 Volt");
  EXPECT_EQ(ChargeLevelText(k), "Charge Level: 1200.46 mAH");
  std::memcpy(k.Model, "ABCDEFGH", 8);
  EXPECT_EQ(FirmwareVersionText(k), "Firmware Version: 3.002ABCDEFGH");
}

// The name is zeroed first and then cut at the field's size, so a name as long as the field has no
// terminating NUL.
ChSettings Channel(const char* name, uint8_t dp) {
  ChSettings ch;
  std::memset(ch.Name, 0, sizeof ch.Name);
  std::memcpy(ch.Name, name, std::min(std::strlen(name), sizeof ch.Name));
  ch.Dp = dp;
  return ch;
}

// The zero-initialised item keeps short units NUL-terminated, while a unit that fills the field is
// copied without one.
struct_CQ_Data Item(float value, const char* unit) {
  struct_CQ_Data item{};
  item.SetValue(value);
  std::memcpy(item.Unit, unit, std::min(std::strlen(unit), sizeof item.Unit));
  return item;
}

TEST(DiagLabels, ReadingsUseTheChannelDecimalsAndLatin1Units) {
  // Dp 0 prints five decimals; any other Dp prints that many.
  EXPECT_EQ(ReadingText(Channel("Level", 0), Item(1.5f, "m")), "Level: 1.50000m");
  EXPECT_EQ(ReadingText(Channel("Level", 2), Item(1.5f, "m")), "Level: 1.50m");
  EXPECT_EQ(ReadingText(Channel("Temperature", 3), Item(21.25f, "\xB0" "C")),
            wxString::FromUTF8("Temperature: 21.250\xC2\xB0" "C"));
  EXPECT_EQ(ReadingText(Channel("Conductivity", 1), Item(1413.0f, "\xB5S/cm")),
            wxString::FromUTF8("Conductivity: 1413.0\xC2\xB5S/cm"));
  // A name that fills its 32 bytes ends there.
  const std::string longName(40, 'N');
  // Channel cuts the 40-character name at 32 bytes, and ReadingText reads no further than the
  // field.
  EXPECT_EQ(ReadingText(Channel(longName.c_str(), 1), Item(0, "")),
            wxString(std::string(32, 'N')) + ": 0.0");
  // A unit that fills its 12 bytes ends there too.
  EXPECT_EQ(ReadingText(Channel("A", 1), Item(0, "UUUUUUUUUUUUUUUU")), "A: 0.0UUUUUUUUUUUU");
}

TEST(DiagLabels, ChannelsBeyondTheSecondShareTheThirdLabel) {
  // Items hold the values 0 to 4, so each label shows which item it came from; with four channels
  // the third label takes the fourth channel and item.
  std::vector<struct_CQ_Data> items(kReadingItems);
  for (int i = 0; i < 5; ++i) items[i] = Item(static_cast<float>(i), "m");
  LoggerSettings settings;
  settings.Channels = {Channel("A", 1), Channel("B", 1), Channel("C", 1), Channel("D", 1)};
  settings.NumChannel = 4;
  auto texts = ReadingLabelTexts(settings, items.data());
  EXPECT_EQ(texts[0], wxString("A: 0.0m"));
  EXPECT_EQ(texts[1], wxString("B: 1.0m"));
  EXPECT_EQ(texts[2], wxString("D: 3.0m"));

  // Two channels leave the third entry unset rather than holding empty text.
  settings.NumChannel = 2;
  texts = ReadingLabelTexts(settings, items.data());
  EXPECT_TRUE(texts[1].has_value());
  EXPECT_FALSE(texts[2].has_value());

  // A count above the channels held reads only those.
  settings.Channels.resize(1);
  settings.NumChannel = 200;
  texts = ReadingLabelTexts(settings, items.data());
  EXPECT_EQ(texts[0], wxString("A: 0.0m"));
  EXPECT_FALSE(texts[1].has_value());
  EXPECT_FALSE(texts[2].has_value());
}

}  // namespace
