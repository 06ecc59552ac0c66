// Units, decimal places, channel parameters and readings of the
// first-generation level loggers, and the Petite and OEM differences.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>

#include "FirstGenRig.h"
#include "logger/WQ_func.h"
#include "logger/models/firstgen/QZRI.h"
#include "logger/models/firstgen/TQP.h"
#include "logger/models/common/ModelVariant.h"
#include "logger/models/newgen/TQ_NG.h"
#include "support/LevelSettings.h"

namespace {


// Level places depend on the model, the range text and the unit, and temperature places on the
// model alone: TQ 3, TQP 2, QZRI 1.
TEST(FirstGenChannels, DecimalPlacesByModelAndUnit) {
  FirstGenRig rig;
  auto tq = rig.Make<TQ>();
  auto tqp = rig.Make<TQP>();
  auto qzri = rig.Make<QZRI>();
  struct Case {
    Logger* model;
    const char* name;
    const char* range;
    const char* unit;
    int level, levelDiagnostic, temp;
  } cases[] = {
      {tq.get(), "TQ", "Z10", "mm", 4, 4, 3},  {tq.get(), "TQ", "Z100", "m", 3, 3, 3},
      {tq.get(), "TQ", "Z1.5", "m", 4, 4, 3},  {tq.get(), "TQ", "Z200", "cm", 1, 1, 3},
      {tq.get(), "TQ", "Z10", "psi", 3, 7, 3}, {tqp.get(), "TQP", "Z10", "cm", 1, 1, 2},
      {tqp.get(), "TQP", "Z10", "ft", 3, 3, 2}, {tqp.get(), "TQP", "Z10", "psi", 7, 7, 2},
      {qzri.get(), "QZRI", "Z10", "ft", 7, 7, 1}, {qzri.get(), "QZRI", "Z10", "cm", 1, 1, 1},
  };
  for (bool diagnostic : {false, true}) {
    // The diagnostic variant changes only TQ's Z10 "psi", from 3 places to 7.
    ModelVariant::SetDiagnostic(diagnostic);
    for (const Case& c : cases) {
      LoggerSettings s = LevelSettings(c.range, c.unit, 7);
      c.model->SetChDp(s);
      EXPECT_EQ(diagnostic ? c.levelDiagnostic : c.level, s.Channels[0].Dp) << c.name << " " << c.range << " " << c.unit;
      EXPECT_EQ(c.temp, s.Channels[1].Dp) << c.name;
    }
  }
  // The variant is process-wide; it is set back so later tests see the standard one.
  ModelVariant::SetDiagnostic(false);
}

TEST(FirstGenChannels, UnitLists) {
  FirstGenRig rig;
  auto tq = rig.Make<TQ>();
  auto qzri = rig.Make<QZRI>();
  std::vector<std::string> list;
  int count = 0;
  tq->GetChUnitList(list, count, 0);
  EXPECT_EQ((std::vector<std::string>{"m", "cm", "ft"}), list);
  tq->GetChUnitList(list, count, 1);
  EXPECT_EQ((std::vector<std::string>{"Deg C"}), list);
  tq->GetChUnitList(list, count, 2);
  // There is no third channel, so the count comes back 0.
  EXPECT_EQ(0, count);
  qzri->GetChUnitList(list, count, 0);
  // QZRI offers no "ft".
  EXPECT_EQ((std::vector<std::string>{"m", "cm"}), list);
}

// A model whose current settings came from a block, parameters and all.
std::unique_ptr<TQ> Loaded(FirstGenRig& rig) {
  auto tq = rig.Make<TQ>();
  tq->GetSettings(FirstGenImage::EncodeBlock(FgBlock{}).data());
  return tq;
}

TEST(FirstGenChannels, ParameterLimits) {
  FirstGenRig rig;
  auto tq = Loaded(rig);
  LoggerSettings& s = tq->CurrentSettings;
  // The offset's limits are in its own unit; with "cm" they are 500000 and -30000.
  std::strcpy(s.Channels[0].Params[0].Unit, "cm");
  struct Case {
    int channel, parameter;
    float value;
    int result;
  } cases[] = {
      {0, 0, 500000.0f, 1}, {0, 0, 500001.0f, 0}, {0, 1, 5000.0f, 1}, {0, 1, -301.0f, 0},
      {0, 2, 1.101f, 1},    {0, 2, 1.2f, 0},      {0, 3, 1.0f, 0},    {1, 0, 1.0f, 0},
      {2, 0, 1.0f, 0},
  };
  // SetChParam returns 1 when it stores the value and 0 when it refuses: out of range, parameter 3
  // that does not exist, the temperature channel with no parameters, or channel 2 beyond the two.
  for (const Case& c : cases)
    EXPECT_EQ(c.result, tq->SetChParam(c.channel, c.parameter, c.value)) << c.channel << c.parameter << c.value;
  EXPECT_EQ(500000.0f, s.Channels[0].Params[0].Max);
  EXPECT_EQ(-30000.0f, s.Channels[0].Params[0].Min);
}

TEST(FirstGenChannels, UnitConversionMovesTheParameters) {
  FirstGenRig rig;
  auto tq = Loaded(rig);
  LoggerSettings& s = tq->CurrentSettings;
  s.Channels[0].Params[0].Value = 1.0f;  // offset 1 m
  s.Channels[0].Params[1].Value = 100.0f;
  ASSERT_EQ(0, tq->ChUnitConversion(0, "ft"));
  EXPECT_STREQ("ft", s.Channels[0].Unit);
  // 1 m becomes 3.2808 ft and the 100 m altitude 328.08 ft; both parameters take the new unit.
  EXPECT_NEAR(3.2808, s.Channels[0].Params[0].Value, 1e-3);
  EXPECT_STREQ("ft", s.Channels[0].Params[0].Unit);
  EXPECT_NEAR(328.08, s.Channels[0].Params[1].Value, 1e-2);
  EXPECT_EQ(4, s.Channels[0].Dp);  // "ft" on the default model text
  ASSERT_EQ(0, tq->ChUnitConversion(0, "cm"));
  EXPECT_NEAR(100.0, s.Channels[0].Params[0].Value, 1e-2);
  EXPECT_NEAR(100.0, s.Channels[0].Params[1].Value, 1e-2);
  // For "cm" the offset follows (100 cm) but the altitude goes back to metres, so it reads 100 m
  // again.
  EXPECT_STREQ("m", s.Channels[0].Params[1].Unit);

  EXPECT_EQ(-10, tq->ChUnitConversion(2, "m"));
  ASSERT_EQ(0, tq->ChUnitConversion(1, "Deg Celsius"));
  // A unit longer than the six-character field is cut, not refused.
  EXPECT_STREQ("Deg Ce", s.Channels[1].Unit);  // cut to the field
}

TEST(FirstGenChannels, ReadingsPutTheLevelFirst) {
  FirstGenRig rig;
  auto tq = rig.Make<TQ>();
  struct_CQ_Data items[4];
  // The reply lists temperature before level; the parser swaps them so item 0 is the level.
  EXPECT_EQ(2, tq->ParseRTReadings("+21.50Deg C+1.2345m\r", items, 4));
  EXPECT_STREQ("m", items[0].Unit);
  EXPECT_STREQ("Deg C", items[1].Unit);
  // A reply with temperature alone gives one item, with nothing to swap.
  EXPECT_EQ(1, tq->ParseRTReadings("+21.50Deg C\r", items, 4));
  EXPECT_STREQ("Deg C", items[0].Unit);
  // The raw parser swaps each pair in place: a, b, c, d come out as b, a, d, c.
  EXPECT_EQ(4, tq->ParseRT_RawReadings("+1.0a+2.0b+3.0c+4.0d\r", items, 4));
  EXPECT_STREQ("b", items[0].Unit);
  EXPECT_STREQ("a", items[1].Unit);
  EXPECT_STREQ("d", items[2].Unit);
  EXPECT_STREQ("c", items[3].Unit);
}

// Both generations: a unit given to the temperature channel is its text
// alone; the level keeps its places, whatever its own unit would preset.
TEST(FirstGenChannels, ConvertingTheTemperatureChannelLeavesTheLevelAlone) {
  FirstGenRig rig;
  std::unique_ptr<Logger> models[] = {rig.Make<TQ>(), rig.Make<TQ_NG>()};
  for (const std::unique_ptr<Logger>& model : models) {
    LoggerSettings& s = model->CurrentSettings;
    ASSERT_GE(s.Channels.size(), 2u);
    std::strcpy(s.Channels[0].Unit, "in");
    s.Channels[0].Dp = 5;
    s.Channels[1].Dp = 4;
    ASSERT_EQ(0, model->ChUnitConversion(1, "Deg C"));
    EXPECT_STREQ("Deg C", s.Channels[1].Unit);
    EXPECT_STREQ("in", s.Channels[0].Unit);
    EXPECT_EQ(5, s.Channels[0].Dp);
    EXPECT_EQ(4, s.Channels[1].Dp);
  }
}

TEST(FirstGenChannels, PetiteAndOemFigures) {
  FirstGenRig rig;
  auto tq = rig.Make<TQ>();
  auto tqp = rig.Make<TQP>();
  auto qzri = rig.Make<QZRI>();
  tqp->DataHeader.SampleMode = 1;
  tqp->DataHeader.NumLogs = 2000;
  EXPECT_EQ(30000, tqp->FreeMem());
  // TQP event records take 6 bytes: 2000 use 12000 bytes and leave 30000 of 32000, which truncates
  // to 93%.
  EXPECT_EQ(93, tqp->FreeMemPercent());
  EXPECT_EQ(12000, tqp->UsedMemInBytes());
  qzri->DataHeader.SampleMode = 1;
  qzri->DataHeader.NumLogs = 1000;
  // QZRI keeps the 25000-record event capacity of the standard model.
  EXPECT_EQ(24000, qzri->FreeMem());
  EXPECT_FLOAT_EQ(100.0f, tqp->BatteryPercent(1000.0f));
  // TQP and QZRI share a battery scale on which 466.6666 is half and 1000 full; the standard model
  // reaches half at 700.
  EXPECT_NEAR(50.0, tqp->BatteryPercent(466.6666f), 1e-3);
  EXPECT_NEAR(50.0, qzri->BatteryPercent(466.6666f), 1e-3);
  EXPECT_FLOAT_EQ(50.0f, tq->BatteryPercent(700.0f));
}

TEST(FirstGenChannels, PetiteParameterBlockReset) {
  // The root's sequence with the Petite's own first word.
  auto run = [](bool petite) {
    FirstGenRig rig;
    std::vector<uint8_t> block(28);
    uint32_t sum = 0;
    // Writes bytes 1 to 28 as the parameter block and their sum, 406, as a four-byte checksum with
    // the high byte first.
    for (int i = 0; i < 28; ++i) sum += block[i] = static_cast<uint8_t>(i + 1);
    rig.img.Put(Logger::kParamBlockAddr, block);
    rig.img.Put(Logger::kParamBlockSumAddr, {static_cast<uint8_t>(sum >> 24), static_cast<uint8_t>(sum >> 16),
                                             static_cast<uint8_t>(sum >> 8), static_cast<uint8_t>(sum)});
    rig.Sync();
    // Only the model differs between the two runs; the rig and image are the same.
    std::unique_ptr<TQ> m = petite ? std::unique_ptr<TQ>(rig.Make<TQP>()) : rig.Make<TQ>();
    EXPECT_EQ(0, m->ResetFRAMParam());
    return rig.link.Commands();
  };
  const auto root = run(false);
  const auto petite = run(true);
  ASSERT_EQ(root.size(), petite.size());
  bool sawWord = false;
  for (size_t i = 0; i < root.size(); ++i) {
    EXPECT_EQ(root[i].letter, petite[i].letter);
    EXPECT_EQ(root[i].Address24(), petite[i].Address24());
    // Apart from the parameter-block write, the two sequences must match letter for letter and
    // address for address.
    if (petite[i].Upper() == 'D' && petite[i].Address24() == Logger::kParamBlockAddr) {
      const std::vector<uint8_t> d = petite[i].Data();
      const std::vector<uint8_t> r = root[i].Data();
      ASSERT_EQ(28u, d.size());
      ASSERT_EQ(28u, r.size());
      EXPECT_EQ((std::vector<uint8_t>{0x1E, 0x25, 0xE5, 0x40}), std::vector<uint8_t>(r.begin(), r.begin() + 4));
      EXPECT_EQ((std::vector<uint8_t>{0x14, 0x19, 0x43, 0x80}), std::vector<uint8_t>(d.begin(), d.begin() + 4));
      // Only the first four bytes of the written block differ between the models.
      EXPECT_EQ(std::vector<uint8_t>(r.begin() + 4, r.end()), std::vector<uint8_t>(d.begin() + 4, d.end()));
      sawWord = true;
    }
  }
  EXPECT_TRUE(sawWord);
}

}  // namespace
