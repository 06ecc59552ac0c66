#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "datafiles/ChCom.h"

namespace {

static_assert(!std::is_copy_constructible<ChCom>::value, "the engine owns its copies");
static_assert(!std::is_copy_assignable<ChCom>::value, "the engine owns its copies");

constexpr uint64_t kT0 = 1700000000000ull;  // ms
constexpr uint64_t kMinute = 60000;
constexpr const char* kCelsius = "\xB0" "C";
constexpr const char* kFahrenheit = "\xB0" "F";
constexpr const char* kMicroSiemens = "\xB5S/cm";

ChParam Param(const char* name, const char* unit, float value, uint8_t dp = 2) {
  ChParam p{};
  std::strncpy(p.Name, name, sizeof p.Name - 1);
  std::strncpy(p.Unit, unit, sizeof p.Unit - 1);
  p.Value = value;
  p.Dp = dp;
  return p;
}

struct Channel {
  const char* name;
  const char* unit;
  std::vector<ChParam> params;
};

// The water-column parameters of a level channel.
std::vector<ChParam> LevelParams(float offset, float altitude = 0.0f, float density = 1.0f, const char* unit = "m") {
  return {Param("Offset", unit, offset), Param("Altitude", unit, altitude), Param("Density", "kg/L", density)};
}

void FillSettings(LoggerSettings* s, float hardware, const std::vector<Channel>& channels) {
  s->HW_Version = hardware;
  s->SetSettingsCh(static_cast<int>(channels.size()));
  for (size_t i = 0; i < channels.size(); ++i) {
    ChSettings& ch = s->Channels[i];
    std::strncpy(ch.Name, channels[i].name, sizeof ch.Name - 1);
    std::memset(ch.Unit, 0, sizeof ch.Unit);
    std::strncpy(ch.Unit, channels[i].unit, sizeof ch.Unit - 1);
    ch.SetNumParam(static_cast<int>(channels[i].params.size()));
    for (size_t k = 0; k < channels[i].params.size(); ++k) ch.Params[k] = channels[i].params[k];
  }
}

// One data set with the settings it points at.
struct Fixture {
  Fixture(float hardware, const std::vector<Channel>& channels) : data(&settings) {
    FillSettings(&settings, hardware, channels);
    data.SetLoggerSettings(&settings);
  }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  void Add(uint64_t ms, std::initializer_list<float> values) {
    LoggerLog log;
    log.SetNumChannel(static_cast<int>(values.size()));
    log.TimeStamp = static_cast<uint32_t>(ms / 1000);
    log.ms = static_cast<uint32_t>(ms % 1000);
    size_t i = 0;
    for (float v : values) log.Value[i++] = v;
    data.AddData(&log);
  }
  // Compensation settings that describe the values in place of the logger
  // settings.
  void SetCom(float hardware, const std::vector<Channel>& channels) {
    com = std::make_unique<LoggerSettings>();
    FillSettings(com.get(), hardware, channels);
    data.SetComSettings(com.get());
  }
  void SetModel(const char* model) {
    std::memcpy(settings.ModelNum, model, std::min(std::strlen(model), sizeof settings.ModelNum));
    data.SetLoggerSettings(&settings);
  }

  LoggerSettings settings;
  std::unique_ptr<LoggerSettings> com;
  LoggerData data;
};

// A level logger's set: channel 0 level with offset, altitude and density,
// channel 1 temperature, channel 2 conductivity.
std::unique_ptr<Fixture> LevelSet(float hardware, const char* temperatureUnit = kCelsius,
                                  std::vector<ChParam> levelParams = LevelParams(0.0f)) {
  return std::make_unique<Fixture>(hardware, std::vector<Channel>{{"Level", "m", std::move(levelParams)},
                                                                  {"Temperature", temperatureUnit, {}},
                                                                  {"Conductivity", "mS/cm", {}}});
}

std::string Hex(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%a", static_cast<double>(v));
  return text;
}

std::string Describe(const LoggerSettings* s) {
  if (s == nullptr) return "none";
  std::string out = "hw " + Hex(s->HW_Version) + " type " + std::to_string(s->HW_ID) + "\n";
  for (const ChSettings& ch : s->Channels) {
    out += std::string(ch.Name, strnlen(ch.Name, sizeof ch.Name)) + " [" +
           std::string(ch.Unit, strnlen(ch.Unit, sizeof ch.Unit)) + "] dp " + std::to_string(ch.Dp) + "\n";
    for (const ChParam& p : ch.Params) {
      out += "  " + std::string(p.Name, strnlen(p.Name, sizeof p.Name)) + " [" +
             std::string(p.Unit, strnlen(p.Unit, sizeof p.Unit)) + "] " + Hex(p.Value) + " " + Hex(p.Max) + " " +
             Hex(p.Min) + " dp " + std::to_string(p.Dp) + "\n";
    }
  }
  return out;
}

// Every bit of a set: times, values (as exact hexadecimal floats), decimal
// places and the settings it points at.
std::string Describe(const LoggerData* set) {
  if (set == nullptr) return "no set";
  std::string out = Describe(set->GetLoggerSettings()) + "com " + Describe(set->GetComSettings());
  for (unsigned i = 0; i < set->GetNumData(); ++i) {
    const LoggerLog& log = *set->GetData(i);
    out += std::to_string(log.TS_in_ms()) + ":";
    for (float v : log.Value) out += " " + Hex(v);
    out += " |";
    for (uint8_t dp : log.Dp) out += " " + std::to_string(dp);
    out += "\n";
  }
  return out;
}

std::string DescribeEngine(const ChCom& engine) {
  return Describe(engine.GetComData()) + "working " + Describe(engine.GetComSettings());
}

float At(const ChCom& engine, unsigned i, unsigned channel) { return engine.GetComData()->GetData(i)->Value[channel]; }

// Checks, as it goes out of scope, that a caller's set (a source or a
// barometric set) holds every bit it held when the check began.
class Unchanged {
 public:
  explicit Unchanged(const Fixture& f) : m_set(&f.data), m_before(Describe(&f.data)) {}
  Unchanged(const Unchanged&) = delete;
  Unchanged& operator=(const Unchanged&) = delete;
  ~Unchanged() { EXPECT_EQ(Describe(m_set), m_before) << "a caller's set changed"; }

 private:
  const LoggerData* m_set;
  std::string m_before;
};

// ---- The water-column model ----------------------------------------------

TEST(ChCom, WaterDensityByTemperature) {
  const struct {
    float t;
    float w;
  } cases[] = {{3.9863f, 1.0f}, {0.0f, 0.9998676f}, {25.0f, 0.9970751f}, {40.0f, 0.9922473f}};
  for (const auto& c : cases) EXPECT_NEAR(ChCom::Water_TemperatureCorrection(c.t), c.w, 1e-6) << c.t;

  // Against the published density of standard mean ocean water (kg/m3):
  // 999.975 at the maximum, 997.047 at 25 and 999.843 at 0 degrees Celsius.
  EXPECT_NEAR(ChCom::Water_TemperatureCorrection(25.0f), 997.047 / 999.975, 1e-5);
  EXPECT_NEAR(ChCom::Water_TemperatureCorrection(0.0f), 999.843 / 999.975, 1e-5);
}

// The atmospheric head H(A), through the altitude compensation of a
// first-generation level channel at the temperature of densest water: the
// reading rises by H(0) - H(A).
TEST(ChCom, AtmosphericHeadByAltitude) {
  const struct {
    float altitude;
    double head;
  } cases[] = {{0.0f, 10.3351}, {1000.0f, 9.1721}, {5000.0f, 5.5201}};
  for (const auto& c : cases) {
    auto src = LevelSet(2.0f, "Deg C");
    src->Add(kT0, {2.0f, 3.9863f, 0.0f});
    const Unchanged keepSrc(*src);
    ChCom engine(&src->data, 0);
    ASSERT_EQ(engine.AltitudeCompensate(c.altitude), 0);
    EXPECT_NEAR(At(engine, 0, 0), 2.0 + 10.3351 - c.head, 1e-5) << c.altitude;
  }
}

// ---- Barometric compensation --------------------------------------------

struct BaroCase {
  const char* name;
  std::vector<std::pair<uint64_t, float>> baro;  // time, metres
  std::vector<uint64_t> samples;                 // times of working values of 20 m
  int result;
  std::vector<float> expected;                   // metres after
};

TEST(ChCom, BarometricCompensation) {
  const uint64_t q = 15 * kMinute;
  const BaroCase cases[] = {
      {"3 hours before the first", {{kT0, 10.0f}, {kT0 + q, 10.2f}}, {kT0 - 10800000}, -520, {20.0f}},
      {"1 ms less than 3 hours before the first is extrapolated",
       {{kT0, 10.0f}, {kT0 + q, 10.2f}},
       {kT0 - 10799999},
       0,
       {12.4f}},
      {"halfway between two", {{kT0, 10.0f}, {kT0 + q, 10.2f}}, {kT0 + q / 2}, 0, {9.9f}},
      {"on a barometric sample", {{kT0, 10.0f}, {kT0 + q, 10.2f}}, {kT0 + q}, 0, {9.8f}},
      {"30 minutes after the last two", {{kT0, 10.0f}, {kT0 + q, 10.2f}}, {kT0 + 3 * q}, 0, {9.4f}},
      {"one barometric sample within 3 hours",
       {{kT0, 10.0f}},
       {kT0 - 179 * kMinute, kT0, kT0 + 179 * kMinute},
       0,
       {10.0f, 10.0f, 10.0f}},
      {"more than 3 hours after the last stops there",
       {{kT0, 10.0f}, {kT0 + q, 10.2f}},
       {kT0, kT0 + q + 10800000, kT0 + q},
       -520,
       {10.0f, 20.0f, 20.0f}},
      {"before the first: that sample stays, the others go on",
       {{kT0, 10.0f}, {kT0 + q, 10.2f}},
       {kT0 - 10800001, kT0 + q},
       -520,
       {20.0f, 9.8f}},
      {"equal first times cannot extrapolate", {{kT0, 10.0f}, {kT0, 10.2f}}, {kT0 - kMinute}, 0, {20.0f}},
      {"an empty series", {}, {kT0}, -520, {20.0f}},
  };
  for (const BaroCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto src = LevelSet(3.0f);
    for (uint64_t t : c.samples) src->Add(t, {20.0f, 10.0f, 0.0f});
    auto baro = LevelSet(3.0f);
    for (const auto& b : c.baro) baro->Add(b.first, {b.second, 10.0f, 0.0f});
    const Unchanged keepSrc(*src);
    const Unchanged keepBaro(*baro);
    ChCom engine(&src->data, 0);
    const std::string before = DescribeEngine(engine);
    EXPECT_EQ(engine.BaroCompensate(&baro->data, 0, 1.0f), c.result);
    bool allStay = true;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_NEAR(At(engine, i, 0), c.expected[i], 1e-5) << i;
      allStay = allStay && c.expected[i] == 20.0f;
    }
    if (allStay) {
      EXPECT_EQ(DescribeEngine(engine), before);
    }
  }
}

TEST(ChCom, BarometricChannelIsReadInItsOwnUnit) {
  // The barometric set's channel 1 is in feet: 32.80839895 ft is 10 m.
  auto src = LevelSet(3.0f);
  src->Add(kT0, {20.0f, 10.0f, 0.0f});
  Fixture baro(3.0f, {{"Level", "m", {}}, {"Pressure", "ft", {}}});
  baro.Add(kT0, {99.0f, 32.80839895f});
  const Unchanged keepSrc(*src);
  const Unchanged keepBaro(baro);
  ChCom engine(&src->data, 0);
  ASSERT_EQ(engine.BaroCompensate(&baro.data, 1, 1.0f), 0);
  EXPECT_NEAR(At(engine, 0, 0), 10.0f, 1e-5);

  // A factor scales the barometric value.
  ChCom half(&src->data, 0);
  ASSERT_EQ(half.BaroCompensate(&baro.data, 1, 0.5f), 0);
  EXPECT_NEAR(At(half, 0, 0), 15.0f, 1e-5);
}

TEST(ChCom, BarometricUnitsComeFromTheCompensationSettings) {
  // The logger settings say "m", the compensation settings "ft": the values
  // are feet. 32.80839895 ft less 10 m is 0.
  auto src = LevelSet(3.0f);
  src->SetCom(3.0f, {{"Level", "ft", LevelParams(0.0f)}, {"Temperature", kCelsius, {}}, {"Conductivity", "mS/cm", {}}});
  src->Add(kT0, {32.80839895f, 10.0f, 0.0f});
  auto baro = LevelSet(3.0f);
  baro->Add(kT0, {10.0f, 10.0f, 0.0f});
  const Unchanged keepSrc(*src);
  const Unchanged keepBaro(*baro);
  ChCom engine(&src->data, 0);
  ASSERT_EQ(engine.BaroCompensate(&baro->data, 0, 1.0f), 0);
  EXPECT_NEAR(At(engine, 0, 0), 0.0f, 1e-5);

  ASSERT_NE(engine.GetOrigComSettings(), nullptr);
  EXPECT_NE(engine.GetOrigComSettings(), src->com.get());
  EXPECT_EQ(Describe(engine.GetOrigComSettings()), Describe(src->com.get()));
  EXPECT_EQ(engine.GetComData()->GetComSettings(), engine.GetOrigComSettings());
  EXPECT_NE(engine.GetComSettings(), &src->settings);
  EXPECT_EQ(Describe(engine.GetComSettings()), Describe(&src->settings));

  ChCom plain(&baro->data, 0);
  EXPECT_EQ(plain.GetOrigComSettings(), nullptr);
}

// The interior search bisects a series whose times never fall and scans any
// other; both find the same first sample, duplicates of a time included.
TEST(ChCom, BarometricSearchAgreesOnSortedAndUnsortedSeries) {
  std::mt19937 random(17);
  std::uniform_int_distribution<int> step(0, 3);
  std::uniform_real_distribution<float> level(9.8f, 10.4f);
  auto sorted = LevelSet(3.0f);
  auto unsorted = LevelSet(3.0f);
  uint64_t t = kT0;
  const int n = 300;
  for (int k = 0; k < n; ++k) {
    t += static_cast<uint64_t>(step(random)) * kMinute;  // 0 repeats a time
    const float b = level(random);
    sorted->Add(t, {b, 0.0f, 0.0f});
    // One early time just before the last breaks the order of the copy; the
    // samples below stay before it.
    if (k == n - 1) unsorted->Add(kT0 - kMinute, {50.0f, 0.0f, 0.0f});
    unsorted->Add(t, {b, 0.0f, 0.0f});
  }
  const uint64_t end = sorted->data.GetData(n - 2)->TS_in_ms();
  auto src = LevelSet(3.0f);
  for (uint64_t s = kT0; s <= end; s += 30000) src->Add(s, {20.0f, 0.0f, 0.0f});
  const Unchanged keepSrc(*src);
  const Unchanged keepSorted(*sorted);
  const Unchanged keepUnsorted(*unsorted);

  ChCom bisected(&src->data, 0);
  ChCom scanned(&src->data, 0);
  ASSERT_EQ(bisected.BaroCompensate(&sorted->data, 0, 1.0f), 0);
  ASSERT_EQ(scanned.BaroCompensate(&unsorted->data, 0, 1.0f), 0);
  EXPECT_EQ(Describe(bisected.GetComData()), Describe(scanned.GetComData()));
  // And the compensation did something.
  EXPECT_NE(Describe(bisected.GetComData()), Describe(&src->data));
}

// ---- Offset, altitude and density ----------------------------------------

TEST(ChCom, OffsetCompensation) {
  const struct {
    const char* name;
    float hardware;
    float oldOffset;
    float newOffset;
  } cases[] = {{"second generation", 3.0f, 0.5f, 1.0f}, {"first generation", 2.0f, 0.2f, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto src = LevelSet(c.hardware, kCelsius, LevelParams(c.oldOffset));
    src->Add(kT0, {2.5f, 12.0f, 0.0f});
    src->Add(kT0 + kMinute, {3.75f, 25.0f, 0.0f});
    const Unchanged keepSrc(*src);
    ChCom engine(&src->data, 0);
    ASSERT_EQ(engine.OffsetCompensate(c.newOffset), 0);
    EXPECT_NEAR(At(engine, 0, 0), 2.5f - c.oldOffset + c.newOffset, 1e-5);
    EXPECT_NEAR(At(engine, 1, 0), 3.75f - c.oldOffset + c.newOffset, 1e-5);
    const ChParam& p0 = engine.GetComSettings()->Channels[0].Params[0];
    EXPECT_EQ(p0.Value, c.newOffset);
    EXPECT_STREQ(p0.Unit, "m");
  }
}

TEST(ChCom, AltitudeAndDensityOnTheFirstGeneration) {
  auto src = LevelSet(2.0f, "Deg C");
  src->Add(kT0, {2.0f, 3.9863f, 0.0f});
  src->Add(kT0 + kMinute, {4.0f, 3.9863f, 0.0f});
  const Unchanged keepSrc(*src);

  ChCom altitude(&src->data, 0);
  ASSERT_EQ(altitude.AltitudeCompensate(1000.0f), 0);
  EXPECT_NEAR(At(altitude, 0, 0), 2.0 + 1.1630, 1e-5);
  EXPECT_NEAR(At(altitude, 1, 0), 4.0 + 1.1630, 1e-5);
  EXPECT_EQ(altitude.GetComSettings()->Channels[0].Params[1].Value, 1000.0f);

  ChCom density(&src->data, 0);
  ASSERT_EQ(density.DensityCompensate(1.02f), 0);
  EXPECT_NEAR(At(density, 0, 0), (2.0 - 0.8351) / 1.02 + 0.8351, 1e-5);
  EXPECT_NEAR(At(density, 1, 0), (4.0 - 0.8351) / 1.02 + 0.8351, 1e-5);
  const ChParam& p2 = density.GetComSettings()->Channels[0].Params[2];
  EXPECT_EQ(p2.Value, 1.02f);
  EXPECT_STREQ(p2.Unit, "%");

  // The barometric logger's readings carry no temperature correction: at
  // 25 degrees Celsius the result is the same as at the densest point.
  auto baro = LevelSet(2.0f, "Deg C");
  baro->SetModel("Z1.5");
  baro->Add(kT0, {2.0f, 25.0f, 0.0f});
  const Unchanged keepBaro(*baro);
  ChCom gust(&baro->data, 0);
  ASSERT_EQ(gust.AltitudeCompensate(1000.0f), 0);
  EXPECT_NEAR(At(gust, 0, 0), 2.0 + 1.1630, 1e-5);
}

TEST(ChCom, TemperatureCorrectionOfTheSecondGenerationReadsCelsius) {
  // The same water at 25 degrees Celsius and at 77 degrees Fahrenheit gives
  // the same altitude result: the head's change over W(25).
  auto celsius = LevelSet(3.0f, kCelsius);
  celsius->Add(kT0, {2.0f, 25.0f, 0.0f});
  auto fahrenheit = LevelSet(3.0f, kFahrenheit);
  fahrenheit->Add(kT0, {2.0f, 77.0f, 0.0f});
  const Unchanged keepCelsius(*celsius);
  const Unchanged keepFahrenheit(*fahrenheit);
  ChCom c(&celsius->data, 0);
  ChCom f(&fahrenheit->data, 0);
  ASSERT_EQ(c.AltitudeCompensate(1000.0f), 0);
  ASSERT_EQ(f.AltitudeCompensate(1000.0f), 0);
  EXPECT_NEAR(At(c, 0, 0), At(f, 0, 0), 1e-5);
  EXPECT_NEAR(At(c, 0, 0), 2.0 + 1.1630 / 0.9970751, 1e-5);
}

TEST(ChCom, SecondGenerationRecordsOffsetAltitudeAndDensity) {
  const struct {
    const char* name;
    std::vector<ChParam> params;
    uint8_t type;
    bool recorded;
  } cases[] = {
      {"a list of one grows to three", {Param("Offset", "m", 0.25f)}, 0, true},
      {"a list of five becomes three", {Param("Offset", "m", 0.25f), Param("A", "m", 7), Param("B", "m", 8),
                                        Param("C", "m", 9), Param("D", "m", 10)}, 0, true},
      {"an empty list stays empty", {}, 0, false},
      {"the rain logger records nothing", {Param("Offset", "m", 0.25f)}, 30, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool isAltitude : {true, false}) {
      auto src = LevelSet(3.0f, kCelsius, c.params);
      src->settings.HW_ID = c.type;
      src->Add(kT0, {2.0f, 10.0f, 0.0f});
      const Unchanged keepSrc(*src);
      ChCom engine(&src->data, 0);
      ASSERT_EQ(isAltitude ? engine.AltitudeCompensate(250.0f) : engine.DensityCompensate(1.05f), 0);
      const ChSettings& level = engine.GetComSettings()->Channels[0];
      if (!c.recorded) {
        EXPECT_EQ(Describe(engine.GetComSettings()), Describe(&src->settings));
        continue;
      }
      ASSERT_EQ(level.Params.size(), 3u);
      EXPECT_EQ(level.NumParam, 3);
      EXPECT_STREQ(level.Params[0].Name, "Offset");
      EXPECT_EQ(level.Params[0].Value, 0.25f);
      const struct {
        const char* name;
        const char* unit;
        float value;
      } expected[] = {{"Altitude", "m", isAltitude ? 250.0f : 0.0f}, {"Density", "%", isAltitude ? 1.0f : 1.05f}};
      for (int k = 0; k < 2; ++k) {
        const ChParam& p = level.Params[k + 1];
        EXPECT_STREQ(p.Name, expected[k].name);
        EXPECT_STREQ(p.Unit, expected[k].unit);
        EXPECT_EQ(p.Value, expected[k].value);
        EXPECT_EQ(p.Dp, 2);
        EXPECT_EQ(p.Max, 0.0f);
        EXPECT_EQ(p.Min, 0.0f);
      }
    }
  }
}

TEST(ChCom, AltitudeAndDensityRanges) {
  const struct {
    const char* unit;
    bool altitude;
    float value;
    int result;
  } cases[] = {
      {"ft", true, 16400.0f, 0},      {"ft", true, 16401.0f, -523},  {"ft", true, -1000.0f, 0},
      {"ft", true, -1001.0f, -523},   {"m", true, 5000.0f, 0},       {"m", true, -300.0f, 0},
      {"m", true, 5001.0f, -523},     {"m", true, -301.0f, -523},    {"m", false, 0.89999f, 0},
      {"m", false, 1.10001f, 0},      {"m", false, 0.89998f, -610},  {"m", false, 1.10002f, -610},
      {"m", true, NAN, -523},         {"m", false, NAN, -610},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.unit) + (c.altitude ? " altitude " : " density ") + std::to_string(c.value));
    auto src = std::make_unique<Fixture>(
        3.0f, std::vector<Channel>{{"Level", c.unit, LevelParams(0.0f, 0.0f, 1.0f, c.unit)}, {"T", kCelsius, {}}});
    src->Add(kT0, {2.0f, 10.0f});
    const Unchanged keepSrc(*src);
    ChCom engine(&src->data, 0);
    const std::string before = DescribeEngine(engine);
    EXPECT_EQ(c.altitude ? engine.AltitudeCompensate(c.value) : engine.DensityCompensate(c.value), c.result);
    if (c.result != 0) {
      EXPECT_EQ(DescribeEngine(engine), before);
    }
  }
}

TEST(ChCom, AltitudeWithoutItsParameterIsTakenInTheChannelsUnit) {
  // A channel in feet converts the altitude from P1's unit; without P1, from
  // the channel's own: both give the same levels.
  auto withP1 = std::make_unique<Fixture>(
      3.0f, std::vector<Channel>{{"Level", "ft", {Param("Offset", "ft", 0), Param("Altitude", "ft", 0)}},
                                 {"T", kCelsius, {}}});
  auto withoutP1 = std::make_unique<Fixture>(
      3.0f, std::vector<Channel>{{"Level", "ft", {Param("Offset", "ft", 0)}}, {"T", kCelsius, {}}});
  for (Fixture* f : {withP1.get(), withoutP1.get()}) f->Add(kT0, {6.5f, 8.0f});
  const Unchanged keepWithP1(*withP1);
  const Unchanged keepWithoutP1(*withoutP1);
  ChCom a(&withP1->data, 0);
  ChCom b(&withoutP1->data, 0);
  ASSERT_EQ(a.AltitudeCompensate(3280.839895f), 0);
  ASSERT_EQ(b.AltitudeCompensate(3280.839895f), 0);
  EXPECT_FLOAT_EQ(At(a, 0, 0), At(b, 0, 0));
  // 1000 m: the head falls by H(0) - H(1000) over W(8).
  EXPECT_NEAR(At(a, 0, 0), 6.5 + 1.1630 / ChCom::Water_TemperatureCorrection(8.0f) * 3.280839895, 1e-4);
}

// ---- Manual compensation -------------------------------------------------

TEST(ChCom, ManualCompensation) {
  auto src = LevelSet(3.0f);
  const float values[] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
  for (int i = 0; i < 5; ++i) src->Add(kT0 + i * kMinute, {values[i], 10.0f, 0.0f});
  const Unchanged keepSrc(*src);

  ChCom single(&src->data, 0);
  ASSERT_EQ(single.ManualCompensate(2, 5.0f), 0);
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(At(single, i, 0), values[i] + 2.0f);

  ChCom piecewise(&src->data, 0);
  const unsigned indices[] = {1, 3};
  const float refs[] = {12.0f, 0.0f};
  ASSERT_EQ(piecewise.ManualCompensate(2, indices, refs), 0);
  const float expected[] = {1.0f, 12.0f, 13.0f, 0.0f, 1.0f};
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(At(piecewise, i, 0), expected[i]) << i;
}

// ---- Misuse: -10 and nothing changed --------------------------------------

struct Sets {
  Fixture* source;
  Fixture* baro;
  Fixture* longer;
};

struct MisuseCase {
  using Source = std::function<std::unique_ptr<Fixture>()>;
  using Op = std::function<int(ChCom&, Sets&)>;
  using Prepare = std::function<int(ChCom&)>;
  MisuseCase(const char* n, Source s, unsigned c, Op o, Prepare p = nullptr)
      : name(n), source(std::move(s)), channel(c), op(std::move(o)), prepare(std::move(p)) {}

  const char* name;
  std::function<std::unique_ptr<Fixture>()> source;
  unsigned channel;
  std::function<int(ChCom&, Sets&)> op;
  // A step taken first; what it leaves is what the refusal must keep.
  std::function<int(ChCom&)> prepare;
};

std::unique_ptr<Fixture> Standard() {
  auto f = LevelSet(3.0f);
  f->Add(kT0, {2.0f, 10.0f, 42.914f});
  f->Add(kT0 + kMinute, {2.5f, 11.0f, 40.0f});
  return f;
}

// The standard set as the logger recorded it in kPa: a level from it is
// corrected for the water's temperature.
std::unique_ptr<Fixture> RecordedPressure() {
  auto f = std::make_unique<Fixture>(3.0f, std::vector<Channel>{{"Level", "kPa", LevelParams(0.0f, 0.0f, 1.0f, "kPa")},
                                                                {"Temperature", kCelsius, {}},
                                                                {"Conductivity", "mS/cm", {}}});
  f->Add(kT0, {120.0f, 10.0f, 42.914f});
  f->Add(kT0 + kMinute, {125.0f, 11.0f, 40.0f});
  return f;
}

// One channel only, in "m" with parameters: the temperature correction is
// on and channel 1 is missing.
std::unique_ptr<Fixture> LevelOnly() {
  auto f = std::make_unique<Fixture>(3.0f, std::vector<Channel>{{"Level", "m", LevelParams(0.5f)}});
  f->Add(kT0, {2.0f});
  return f;
}

std::unique_ptr<Fixture> ShortSample() {
  auto f = Standard();
  f->data.GetData(1)->SetNumChannel(2);
  return f;
}

// The compensation settings describe two channels only.
std::unique_ptr<Fixture> NarrowCom() {
  auto f = Standard();
  f->SetCom(3.0f, {{"Level", "m", LevelParams(0.0f)}, {"Temperature", kCelsius, {}}});
  return f;
}

TEST(ChCom, MisuseChangesNothing) {
  const unsigned rising[] = {1, 1};
  const unsigned falling[] = {1, 0};
  const unsigned outside[] = {0, 2};
  const float refs[] = {1.0f, 2.0f};
  const MisuseCase cases[] = {
      {"channel beyond the settings: compensation", Standard, 3, [](ChCom& e, Sets&) { return e.LevParamCompensate(0, 1.0f); }},
      {"channel beyond the settings: offset", Standard, 3, [](ChCom& e, Sets&) { return e.OffsetCompensate(1.0f); }},
      {"channel beyond the settings: barometric", Standard, 3,
       [](ChCom& e, Sets& s) { return e.BaroCompensate(&s.baro->data, 0, 1.0f); }},
      {"channel beyond the settings: manual", Standard, 3, [](ChCom& e, Sets&) { return e.ManualCompensate(0, 1.0f); }},
      {"channel beyond the settings: specific conductance", Standard, 3,
       [](ChCom& e, Sets&) { return e.SpecConConversion(0.02f); }},
      {"channel beyond the settings: salinity", Standard, 3, [](ChCom& e, Sets&) { return e.SalinityConversion(); }},
      {"channel beyond the settings: level unit", Standard, 3, [](ChCom& e, Sets&) { return e.LevelUnitConvert("ft"); }},
      {"channel beyond the settings: temperature unit", Standard, 3,
       [](ChCom& e, Sets&) { return e.TemperatureUnitConvert(kFahrenheit); }},
      {"channel beyond the settings: conductivity unit", Standard, 3,
       [](ChCom& e, Sets&) { return e.CondUnitConvert(kMicroSiemens); }},
      {"channel beyond the compensation settings", NarrowCom, 2,
       [](ChCom& e, Sets&) { return e.LevParamCompensate(2, 1.0f); }},
      {"channel beyond the compensation settings: barometric", NarrowCom, 2,
       [](ChCom& e, Sets& s) { return e.BaroCompensate(&s.baro->data, 0, 1.0f); }},
      {"channel beyond the compensation settings: conductivity unit", NarrowCom, 2,
       [](ChCom& e, Sets&) { return e.CondUnitConvert(kMicroSiemens); }},
      {"channel beyond a sample: compensation", ShortSample, 2,
       [](ChCom& e, Sets&) { return e.LevParamCompensate(2, 1.0f); }},
      {"channel beyond a sample: manual", ShortSample, 2, [](ChCom& e, Sets&) { return e.ManualCompensate(0, 1.0f); }},
      {"channel beyond a sample: salinity", ShortSample, 2, [](ChCom& e, Sets&) { return e.SalinityConversion(); }},
      {"channel beyond a sample: temperature unit", ShortSample, 2,
       [](ChCom& e, Sets&) { return e.TemperatureUnitConvert(kFahrenheit); }},
      {"channel beyond a sample: level unit", ShortSample, 2, [](ChCom& e, Sets&) { return e.LevelUnitConvert("ft"); }},
      {"no channel 1 with the temperature correction on", LevelOnly, 0,
       [](ChCom& e, Sets&) { return e.OffsetCompensate(1.0f); }},
      {"no channel 1: density", LevelOnly, 0, [](ChCom& e, Sets&) { return e.DensityCompensate(1.0f); }},
      {"no channel 1: specific conductance", LevelOnly, 0, [](ChCom& e, Sets&) { return e.SpecConConversion(0.02f); }},
      {"no channel 1: salinity", LevelOnly, 0, [](ChCom& e, Sets&) { return e.SalinityConversion(); }},
      {"no channel 1: water level of a pressure head", LevelOnly, 0,
       [](ChCom& e, Sets& s) { return e.LevWatCompRestore(&s.source->data); }},
      {"null barometric set", Standard, 0, [](ChCom& e, Sets&) { return e.BaroCompensate(nullptr, 0, 1.0f); }},
      {"barometric channel beyond its set", Standard, 0,
       [](ChCom& e, Sets& s) { return e.BaroCompensate(&s.baro->data, 3, 1.0f); }},
      {"a non-finite factor", Standard, 0,
       [](ChCom& e, Sets& s) { return e.BaroCompensate(&s.baro->data, 0, NAN); }},
      {"manual index at the sample count", Standard, 0, [](ChCom& e, Sets&) { return e.ManualCompensate(2, 1.0f); }},
      {"piecewise null indices", Standard, 0, [&](ChCom& e, Sets&) { return e.ManualCompensate(2, nullptr, refs); }},
      {"piecewise null values", Standard, 0, [&](ChCom& e, Sets&) { return e.ManualCompensate(2, rising, nullptr); }},
      {"piecewise falling indices", Standard, 0, [&](ChCom& e, Sets&) { return e.ManualCompensate(2, falling, refs); }},
      {"piecewise index outside", Standard, 0, [&](ChCom& e, Sets&) { return e.ManualCompensate(2, outside, refs); }},
      {"density 0 divides by zero", Standard, 0, [](ChCom& e, Sets&) { return e.LevParamCompensate(2, 0.0f); }},
      {"a non-finite offset", Standard, 0, [](ChCom& e, Sets&) { return e.OffsetCompensate(INFINITY); }},
      {"a null unit", Standard, 0, [](ChCom& e, Sets&) { return e.LevelUnitConvert(nullptr); }},
      {"a null set", Standard, 0, [](ChCom& e, Sets&) { return e.LevelUnitConvert("m", nullptr); }},
      {"a null temperature unit", Standard, 1, [](ChCom& e, Sets&) { return e.TemperatureUnitConvert(nullptr); }},
      {"a null conductivity unit", Standard, 2, [](ChCom& e, Sets&) { return e.CondUnitConvert(nullptr); }},
      {"a null rain unit", Standard, 0, [](ChCom& e, Sets&) { return e.RainUnitConvert(nullptr); }},
      {"water level of a set longer than the working data", Standard, 0,
       [](ChCom& e, Sets& s) { return e.LevWatCompRestore(&s.longer->data); }},
      {"pressure to level of a set longer than the working data", RecordedPressure, 0,
       [](ChCom& e, Sets& s) { return e.LevelUnitConvert("m", &s.longer->data); }},
      {"level back to pressure of a set longer than the working data", RecordedPressure, 0,
       [](ChCom& e, Sets& s) { return e.LevelUnitConvert("kPa", &s.longer->data); },
       [](ChCom& e) { return e.LevelUnitConvert("m"); }},
  };
  for (const MisuseCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = c.source();
    auto baro = LevelSet(3.0f);
    baro->Add(kT0, {10.0f, 10.0f, 0.0f});
    auto longer = Standard();
    longer->Add(kT0 + 2 * kMinute, {3.0f, 12.0f, 0.0f});
    const Unchanged keepSource(*source);
    const Unchanged keepBaro(*baro);
    const Unchanged keepLonger(*longer);
    Sets sets{source.get(), baro.get(), longer.get()};
    ChCom engine(&source->data, c.channel);
    if (c.prepare) {
      ASSERT_EQ(c.prepare(engine), 0);
    }
    const std::string before = DescribeEngine(engine);
    EXPECT_EQ(c.op(engine, sets), -10);
    EXPECT_EQ(DescribeEngine(engine), before);
  }
}

TEST(ChCom, SalinityTermsOfASampleWithoutTheChannelAreZero) {
  auto shortSample = ShortSample();
  const Unchanged keepShortSample(*shortSample);
  ChCom engine(&shortSample->data, 2);
  EXPECT_GT(engine.Salinity_R(0), 0.0f);
  EXPECT_EQ(engine.Salinity_R(1), 0.0f);
  EXPECT_EQ(engine.Salinity_DeltaS(1), 0.0f);
  EXPECT_EQ(engine.Salinity_R_sub_t(2), 0.0f);
}

TEST(ChCom, AnEngineWithoutASourceRefusesEverything) {
  ChCom defaulted;
  ChCom nullSource(nullptr, 0);
  auto baro = Standard();
  const Unchanged keepBaro(*baro);
  for (ChCom* e : {&defaulted, &nullSource}) {
    EXPECT_EQ(e->GetComData(), nullptr);
    EXPECT_EQ(e->GetComSettings(), nullptr);
    EXPECT_EQ(e->GetOrigComSettings(), nullptr);
    const unsigned idx[] = {0};
    const float val[] = {1.0f};
    EXPECT_EQ(e->BaroCompensate(&baro->data, 0, 1.0f), -10);
    EXPECT_EQ(e->ManualCompensate(0, 1.0f), -10);
    EXPECT_EQ(e->ManualCompensate(1, idx, val), -10);
    EXPECT_EQ(e->LevParamCompensate(0, 1.0f), -10);
    EXPECT_EQ(e->OffsetCompensate(1.0f), -10);
    EXPECT_EQ(e->AltitudeCompensate(1.0f), -10);
    EXPECT_EQ(e->DensityCompensate(1.0f), -10);
    EXPECT_EQ(e->SpecConConversion(0.02f), -10);
    EXPECT_EQ(e->SalinityConversion(), -10);
    EXPECT_EQ(e->LevelUnitConvert("ft"), -10);
    EXPECT_EQ(e->LevelUnitConvert("ft", &baro->data), -10);
    EXPECT_EQ(e->LevWatCompRestore(&baro->data), -10);
    EXPECT_EQ(e->TemperatureUnitConvert(kFahrenheit), -10);
    EXPECT_EQ(e->CondUnitConvert(kMicroSiemens), -10);
    EXPECT_EQ(e->RainUnitConvert("in"), -10);
    EXPECT_EQ(e->Salinity_R(0), 0.0f);
    EXPECT_EQ(e->Salinity_DeltaS(0), 0.0f);
    e->RawWaterColumn();
    e->RawWaterColumn(&baro->data);
    e->RestoreLevParam(&baro->data, &baro->data);
    e->SetDataSource(nullptr, 0);
    EXPECT_EQ(e->GetComData(), nullptr);
  }
}

TEST(ChCom, SetDataSourceStartsOverAndNullKeepsTheCopies) {
  auto first = Standard();
  auto second = LevelSet(2.0f, "Deg C");
  second->Add(kT0, {7.0f, 4.0f, 1.0f});
  const Unchanged keepFirst(*first);
  const Unchanged keepSecond(*second);
  ChCom engine(&first->data, 0);
  ASSERT_EQ(engine.ManualCompensate(0, 9.0f), 0);
  engine.SetDataSource(&second->data, 0);
  EXPECT_EQ(Describe(engine.GetComData()), Describe(&second->data));
  engine.SetDataSource(nullptr, 0);
  EXPECT_EQ(Describe(engine.GetComData()), Describe(&second->data));
  ASSERT_EQ(engine.ManualCompensate(0, 1.0f), 0);
  EXPECT_EQ(At(engine, 0, 0), 1.0f);

  // The engine's own working data cannot be its source: it would go with
  // the copies it is to replace. The engine stays as it was and goes on
  // with the source it had.
  const std::string result = DescribeEngine(engine);
  engine.SetDataSource(engine.GetComData(), 1);
  EXPECT_EQ(DescribeEngine(engine), result);
  ASSERT_EQ(engine.ManualCompensate(0, 2.0f), 0);
  EXPECT_EQ(At(engine, 0, 0), 2.0f);
  ASSERT_EQ(engine.LevelUnitConvert("cm"), 0);
  EXPECT_FLOAT_EQ(At(engine, 0, 0), 200.0f);
}

// ---- Conductivity --------------------------------------------------------

// A conductivity logger's set: level in "m" (offset, altitude, density),
// temperature, conductivity with one parameter (so the pressure term takes
// altitude 0 and density 1).
std::unique_ptr<Fixture> CondSet(const char* unit = "mS/cm", std::vector<ChParam> levelParams = LevelParams(0.0f),
                                 std::vector<ChParam> condParams = {Param("Cell", "", 1.0f)}) {
  return std::make_unique<Fixture>(3.0f, std::vector<Channel>{{"Level", "m", std::move(levelParams)},
                                                              {"Temperature", kCelsius, {}},
                                                              {"Conductivity", unit, std::move(condParams)}});
}

TEST(ChCom, SalinityAgainstTheScalesCheckValues) {
  const struct {
    const char* name;
    float c;
    float t;
    float level;
    double s;
  } cases[] = {
      // R = 1.888091 at 40 degrees Celsius and 10000 dbar gives 40.0000.
      {"check value", 81.025537f, 40.0f, 10267.2737f, 40.0000},
      // Standard seawater at 15 degrees Celsius and no sea pressure.
      {"definition point", 42.914f, 15.0f, -9.509014f, 35.0000},
      {"Rt = 1 at 25 degrees Celsius", 53.064766f, 25.0f, -9.530318f, 35.0000},
      // The atmospheric head alone, 10.1353 dbar.
      {"pressure of the atmosphere", 42.914f, 15.0f, 0.8351f, 34.9959},
      // A sensor in air with a negative offset: Rt counts as 0.
      {"conductivity below zero", -1.0f, 20.0f, 0.0f, 0.0103127},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto src = CondSet();
    src->Add(kT0, {c.level, c.t, c.c});
    const Unchanged keepSrc(*src);
    ChCom engine(&src->data, 2);
    ASSERT_EQ(engine.SalinityConversion(), 0);
    EXPECT_NEAR(At(engine, 0, 2), c.s, 1e-4);
    EXPECT_TRUE(std::isfinite(At(engine, 0, 2)));
  }

  auto src = CondSet();
  src->Add(kT0, {10267.2737f, 40.0f, 81.025537f});
  src->Add(kT0 + kMinute, {-9.509014f, 15.0f, 42.914f});
  const Unchanged keepSrc(*src);
  ChCom engine(&src->data, 2);
  EXPECT_NEAR(engine.Salinity_R(0), 1.888091, 1e-6);
  EXPECT_NEAR(engine.Salinity_r_sub_t(0), 1.6135084, 1e-6);
  EXPECT_NEAR(engine.Salinity_R_sub_p(0), 1.0403994, 1e-6);
  EXPECT_NEAR(engine.Salinity_R_sub_t(0), 1.1247386, 1e-6);
  EXPECT_NEAR(engine.Salinity_DeltaS(0), 0.0630561, 1e-6);
  EXPECT_NEAR(engine.Salinity_r_sub_t(1), 1.0, 1e-7);
  EXPECT_EQ(engine.Salinity_R(2), 0.0f);

  ASSERT_EQ(engine.SalinityConversion(), 0);
  for (unsigned i = 0; i < 2; ++i) EXPECT_EQ(engine.GetComData()->GetData(i)->Dp[2], 3);
  const ChSettings& ch = engine.GetComSettings()->Channels[2];
  EXPECT_STREQ(ch.Name, "Salinity");
  EXPECT_STREQ(ch.Unit, "PSU");
  EXPECT_EQ(ch.Dp, 3);
  EXPECT_TRUE(ch.Params.empty());
}

TEST(ChCom, SalinityReadsTheConductivityUnit) {
  const struct {
    const char* name;
    std::unique_ptr<Fixture> src;
    float c;
    bool toMicro;
  } cases[] = {
      {"micro-siemens", CondSet(kMicroSiemens), 42914.0f, false},
      {"converted to micro-siemens first", CondSet(), 42.914f, true},
      // Channel 0 without parameters and channel c with two: the offset
      // counts 0 m, altitude 0 and density 1.
      {"level parameters missing", CondSet("mS/cm", {}, {Param("A", "", 1), Param("B", "", 2)}), 42.914f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.src->Add(kT0, {-9.509014f, 15.0f, c.c});
    const Unchanged keepSrc(*c.src);
    ChCom engine(&c.src->data, 2);
    if (c.toMicro) {
      ASSERT_EQ(engine.CondUnitConvert(kMicroSiemens), 0);
    }
    EXPECT_NEAR(engine.Salinity_R(0), 1.0, 1e-6);
    ASSERT_EQ(engine.SalinityConversion(), 0);
    EXPECT_NEAR(At(engine, 0, 2), 35.0, 1e-4);
  }
}

TEST(ChCom, SpecificConductance) {
  auto src = CondSet("mS/cm", LevelParams(0.0f), {});
  src->Add(kT0, {1.0f, 25.0f, 10.0f});
  src->Add(kT0 + kMinute, {1.0f, 15.0f, 10.0f});
  src->Add(kT0 + 2 * kMinute, {1.0f, 35.0f, 10.0f});
  const Unchanged keepSrc(*src);
  ChCom engine(&src->data, 2);
  ASSERT_EQ(engine.SpecConConversion(0.02f), 0);
  EXPECT_FLOAT_EQ(At(engine, 0, 2), 10.0f);
  EXPECT_FLOAT_EQ(At(engine, 1, 2), 12.0f);
  EXPECT_FLOAT_EQ(At(engine, 2, 2), 8.0f);
  const ChSettings& ch = engine.GetComSettings()->Channels[2];
  EXPECT_STREQ(ch.Name, "Spec. Cond");
  EXPECT_STREQ(ch.Unit, "mS/cm");
  ASSERT_EQ(ch.Params.size(), 1u);
  EXPECT_STREQ(ch.Params[0].Name, "Temperature_coefficient");
  EXPECT_FLOAT_EQ(ch.Params[0].Value, 2.0f);
  EXPECT_STREQ(ch.Params[0].Unit, "%");

  // A channel with parameters keeps their number; the first is replaced.
  auto withParams = CondSet("mS/cm", LevelParams(0.0f), {Param("Cell", "", 1.0f), Param("K", "", 3.0f)});
  withParams->Add(kT0, {1.0f, 25.0f, 10.0f});
  const Unchanged keepWithParams(*withParams);
  ChCom other(&withParams->data, 2);
  ASSERT_EQ(other.SpecConConversion(0.019f), 0);
  const ChSettings& ch2 = other.GetComSettings()->Channels[2];
  ASSERT_EQ(ch2.Params.size(), 2u);
  EXPECT_STREQ(ch2.Params[0].Name, "Temperature_coefficient");
  EXPECT_FLOAT_EQ(ch2.Params[0].Value, 1.9f);
  EXPECT_STREQ(ch2.Params[1].Name, "K");
}

// ---- Unit conversions ----------------------------------------------------

TEST(ChCom, LevelUnitRoundTripOnTheSecondGeneration) {
  auto src = LevelSet(3.0f, kCelsius, LevelParams(0.5f, 100.0f));
  src->Add(kT0, {2.5f, 10.0f, 0.0f});
  const Unchanged keepSrc(*src);
  ChCom engine(&src->data, 0);
  ASSERT_EQ(engine.LevelUnitConvert("ft"), 0);
  const ChSettings& ch = engine.GetComSettings()->Channels[0];
  EXPECT_NEAR(At(engine, 0, 0), 8.2020997, 1e-5);
  EXPECT_NEAR(ch.Params[0].Value, 1.6404199, 1e-6);
  EXPECT_NEAR(ch.Params[1].Value, 328.08399, 1e-4);
  EXPECT_STREQ(ch.Unit, "ft");
  EXPECT_STREQ(ch.Params[0].Unit, "ft");
  EXPECT_STREQ(ch.Params[1].Unit, "ft");
  EXPECT_STREQ(ch.Params[2].Unit, "kg/L");

  ASSERT_EQ(engine.LevelUnitConvert("m"), 0);
  EXPECT_NEAR(At(engine, 0, 0), 2.5, 2.5e-6);
  EXPECT_NEAR(ch.Params[0].Value, 0.5, 0.5e-6);
  EXPECT_NEAR(ch.Params[1].Value, 100.0, 100e-6);
  EXPECT_STREQ(ch.Unit, "m");
  EXPECT_STREQ(ch.Params[0].Unit, "m");
}

TEST(ChCom, LevelUnitOnTheFirstGenerationConvertsTheOffsetToAnyUnit) {
  auto src = LevelSet(2.0f, "Deg C", LevelParams(0.5f, 100.0f));
  src->Add(kT0, {2.5f, 10.0f, 0.0f});
  const Unchanged keepSrc(*src);
  ChCom cm(&src->data, 0);
  ASSERT_EQ(cm.LevelUnitConvert("cm"), 0);
  EXPECT_FLOAT_EQ(At(cm, 0, 0), 250.0f);
  EXPECT_FLOAT_EQ(cm.GetComSettings()->Channels[0].Params[0].Value, 50.0f);

  // To a pressure unit the first generation converts the offset; the second
  // keeps it, and converts the altitude in both.
  for (float hw : {2.0f, 3.0f}) {
    auto s = LevelSet(hw, kCelsius, LevelParams(0.5f, 100.0f));
    s->Add(kT0, {2.5f, 10.0f, 0.0f});
    const Unchanged keepS(*s);
    ChCom e(&s->data, 0);
    ASSERT_EQ(e.LevelUnitConvert("psi"), 0);
    const ChSettings& ch = e.GetComSettings()->Channels[0];
    EXPECT_NEAR(At(e, 0, 0), 2.5 / 0.7030709, 1e-5);
    EXPECT_NEAR(ch.Params[0].Value, hw < 3.0f ? 0.5 / 0.7030709 : 0.5, 1e-6) << hw;
    EXPECT_STREQ(ch.Params[0].Unit, hw < 3.0f ? "psi" : "m");
    EXPECT_NEAR(ch.Params[1].Value, 100.0 / 0.7030709, 1e-4);
  }
}

TEST(ChCom, PressureToLevelCorrectsForWaterTemperature) {
  const struct {
    const char* name;
    float hardware;
    const char* unit;
    float value;
    double metres;
  } cases[] = {
      {"kPa, second generation", 3.0f, "kPa", 100.0f, 10.196777},
      {"kPa, first generation", 2.0f, "kPa", 100.0f, 0.696777},
      {"mbar: no correction", 3.0f, "mbar", 1000.0f, 10.197181},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto src = std::make_unique<Fixture>(
        c.hardware, std::vector<Channel>{{"Level", c.unit, LevelParams(0.0f, 0.0f, 1.0f, c.unit)},
                                         {"Temperature", c.hardware < 3.0f ? "Deg C" : kCelsius, {}}});
    src->Add(kT0, {c.value, 25.0f});
    const Unchanged keepSrc(*src);
    ChCom engine(&src->data, 0);
    ASSERT_EQ(engine.LevelUnitConvert("m"), 0);
    EXPECT_NEAR(At(engine, 0, 0), c.metres, 1e-5);
  }

  // The second generation's temperature is read in Celsius from any unit.
  auto f = std::make_unique<Fixture>(
      3.0f, std::vector<Channel>{{"Level", "kPa", {}}, {"Temperature", kFahrenheit, {}}});
  f->Add(kT0, {100.0f, 77.0f});
  const Unchanged keepF(*f);
  ChCom engine(&f->data, 0);
  ASSERT_EQ(engine.LevelUnitConvert("m"), 0);
  EXPECT_NEAR(At(engine, 0, 0), 10.196777, 1e-5);
}

// A level converted into a pressure unit is the same water column in
// another unit: every way back to metres gives the level again, and so the
// offset and the altitude. Values at 20 degrees, where the water's density
// would show as soon as a correction for it crept in.
TEST(ChCom, LevelRoundTripsThroughPressureAndFeetRestoreTheLevel) {
  const std::vector<std::vector<const char*>> paths = {
      {"psi", "m"}, {"kPa", "m"}, {"bar", "m"}, {"mbar", "m"}, {"ft", "m"}, {"ft", "psi", "kPa", "bar", "ft", "m"}};
  for (float hw : {2.0f, 3.0f}) {
    for (bool withCom : {false, true}) {
      for (const auto& path : paths) {
        std::string name = std::string(hw < 3.0f ? "first" : "second") + " generation" +
                           (withCom ? ", compensation settings" : "") + ":";
        for (const char* unit : path) name += std::string(" ") + unit;
        SCOPED_TRACE(name);
        const char* temperature = hw < 3.0f ? "Deg C" : kCelsius;
        auto src = LevelSet(hw, temperature, LevelParams(0.5f, 100.0f));
        if (withCom) src->SetCom(hw, {{"Level", "m", LevelParams(0.5f, 100.0f)}, {"Temperature", temperature, {}}});
        src->Add(kT0, {5.0f, 20.0f, 0.0f});
        src->Add(kT0 + kMinute, {0.25f, 20.0f, 0.0f});
        const Unchanged keepSrc(*src);
        ChCom engine(&src->data, 0);
        for (const char* unit : path) ASSERT_EQ(engine.LevelUnitConvert(unit), 0) << unit;
        EXPECT_NEAR(At(engine, 0, 0), 5.0, 5.0 * 2e-6);
        EXPECT_NEAR(At(engine, 1, 0), 0.25, 0.25 * 2e-6);
        EXPECT_EQ(At(engine, 0, 1), 20.0f);
        const ChSettings& ch = engine.GetComSettings()->Channels[0];
        EXPECT_STREQ(ch.Unit, "m");
        EXPECT_NEAR(ch.Params[0].Value, 0.5, 0.5 * 2e-6);
        EXPECT_STREQ(ch.Params[0].Unit, "m");
        EXPECT_NEAR(ch.Params[1].Value, 100.0, 100.0 * 2e-6);
        EXPECT_STREQ(ch.Params[1].Unit, "m");
      }
    }
  }
}

// Pressure the logger recorded becomes a water level once, with the water's
// density at the sample's temperature; back in a pressure unit it is the
// recorded pressure again, so every way between them agrees.
TEST(ChCom, RecordedPressureRoundTripsKeepTheCorrectionOnce) {
  const struct {
    float hardware;
    const char* temperatureUnit;
    double level;  // metres, from 100 kPa at 25 degrees
  } generations[] = {{3.0f, kCelsius, 10.196777}, {2.0f, "Deg C", 0.696777}};
  const std::vector<std::vector<const char*>> paths = {
      {"m"},          {"m", "kPa"},   {"m", "kPa", "m"},           {"m", "psi", "m"}, {"ft", "bar", "m"},
      {"psi", "mbar", "kPa"}, {"mbar", "m"}, {"m", "mbar", "bar", "kPa"}, {"cm", "ft", "m"}};
  for (const auto& g : generations) {
    for (const auto& path : paths) {
      std::string name = std::string(g.hardware < 3.0f ? "first" : "second") + " generation:";
      for (const char* unit : path) name += std::string(" ") + unit;
      SCOPED_TRACE(name);
      auto src = std::make_unique<Fixture>(
          g.hardware, std::vector<Channel>{{"Level", "kPa", LevelParams(0.0f, 0.0f, 1.0f, "kPa")},
                                           {"Temperature", g.temperatureUnit, {}}});
      src->Add(kT0, {100.0f, 25.0f});
      const Unchanged keepSrc(*src);
      ChCom engine(&src->data, 0);
      for (const char* unit : path) ASSERT_EQ(engine.LevelUnitConvert(unit), 0) << unit;
      const double expected = std::strcmp(path.back(), "kPa") == 0 ? 100.0 : g.level;
      EXPECT_NEAR(At(engine, 0, 0), expected, expected * 2e-6);
    }
  }
}

// A level set whose compensation settings describe its values in another
// unit than its logger settings: offset 0, altitude 0, density 1, each
// parameter in the channel's unit.
std::unique_ptr<Fixture> LevelWithCom(const char* loggerUnit, const char* comUnit) {
  const auto channels = [](const char* unit) {
    return std::vector<Channel>{{"Level", unit, LevelParams(0.0f, 0.0f, 1.0f, unit)},
                                {"Temperature", kCelsius, {}},
                                {"Conductivity", "mS/cm", {}}};
  };
  auto f = std::make_unique<Fixture>(3.0f, channels(loggerUnit));
  f->SetCom(3.0f, channels(comUnit));
  return f;
}

// The first working value and the unit both settings records give channel 0.
void ExpectLevel(const ChCom& engine, const char* unit, double value) {
  EXPECT_NEAR(At(engine, 0, 0), value, value * 2e-6) << unit;
  EXPECT_STREQ(engine.GetComSettings()->Channels[0].Unit, unit);
  if (engine.GetOrigComSettings() != nullptr) {
    EXPECT_STREQ(engine.GetOrigComSettings()->Channels[0].Unit, unit);
  }
}

// Where the compensation settings give the values another unit than the
// logger settings, the values are in theirs: every conversion starts from
// it and relabels both records, so a conversion, its way back and a chain
// through every level and pressure unit all hold 10 m of water.
TEST(ChCom, ConversionsStartFromTheUnitOfTheCompensationSettings) {
  const struct {
    const char* name;
    const char* loggerUnit;
    const char* comUnit;
    float value;  // 10 m in the compensation settings' unit
  } sets[] = {{"logger settings m, compensation settings ft", "m", "ft", 32.80839895f},
              {"logger settings kPa, compensation settings m", "kPa", "m", 10.0f}};
  // 10 m of water: / 0.7030709 m per psi, x 6.89475729 kPa per psi,
  // x 100 cm and x 3.280839895 ft per m.
  const struct {
    const char* unit;
    double value;
  } targets[] = {{"psi", 14.2233166}, {"kPa", 98.0663158}, {"m", 10.0}, {"cm", 1000.0}, {"ft", 32.8083990}};
  for (const auto& s : sets) {
    const auto make = [&s] {
      auto f = LevelWithCom(s.loggerUnit, s.comUnit);
      f->Add(kT0, {s.value, 20.0f, 0.0f});
      return f;
    };
    for (const auto& t : targets) {
      SCOPED_TRACE(std::string(s.name) + ": to " + t.unit + " and back");
      auto src = make();
      const Unchanged keepSrc(*src);
      ChCom engine(&src->data, 0);
      ASSERT_EQ(engine.LevelUnitConvert(t.unit), 0);
      ExpectLevel(engine, t.unit, t.value);
      ASSERT_EQ(engine.LevelUnitConvert(s.comUnit), 0);
      ExpectLevel(engine, s.comUnit, s.value);
    }
    SCOPED_TRACE(std::string(s.name) + ": through every unit and back");
    auto src = make();
    const Unchanged keepSrc(*src);
    ChCom engine(&src->data, 0);
    for (const auto& t : targets) {
      ASSERT_EQ(engine.LevelUnitConvert(t.unit), 0);
      ExpectLevel(engine, t.unit, t.value);
    }
    ASSERT_EQ(engine.LevelUnitConvert(s.comUnit), 0);
    ExpectLevel(engine, s.comUnit, s.value);
  }
}

using Step = std::function<int(ChCom&)>;

Step ToLevelUnit(const char* unit) {
  return [unit](ChCom& e) { return e.LevelUnitConvert(unit); };
}

// An operation on another channel, the engine back on channel 0 after it.
Step OnChannel(unsigned channel, Step op) {
  return [channel, op](ChCom& e) {
    e.SetComChannel(channel);
    const int result = op(e);
    e.SetComChannel(0);
    return result;
  };
}

Step TemperatureTo(const char* unit) {
  return OnChannel(1, [unit](ChCom& e) { return e.TemperatureUnitConvert(unit); });
}

// The compensations after a conversion read the values, their temperatures
// and the new value in the units the conversion gave them; the same
// operations before any conversion give what they always gave. Second
// generation; every figure in metres of water unless the unit says feet
// (3.280839895 ft per m).
TEST(ChCom, CompensationsReadTheUnitsTheConversionsGave) {
  // 1 m of barometric head at the time of every sample.
  auto baro = LevelSet(3.0f);
  baro->Add(kT0, {1.0f, 10.0f, 0.0f});
  const Unchanged keepBaro(*baro);
  const Step offset = [](ChCom& e) { return e.OffsetCompensate(1.0f); };
  const Step lessBaro = [&baro](ChCom& e) { return e.BaroCompensate(&baro->data, 0, 1.0f); };
  const Step altitude = [](ChCom& e) { return e.AltitudeCompensate(1000.0f); };
  const Step altitudeFt = [](ChCom& e) { return e.AltitudeCompensate(3280.839895f); };
  const Step density = [](ChCom& e) { return e.DensityCompensate(1.02f); };

  // 5 m with offset 0.5; 10 m; 2 m at 8 degrees, with or without
  // compensation settings that say the same.
  const auto fiveMetres = [] {
    auto f = LevelSet(3.0f, kCelsius, LevelParams(0.5f));
    f->Add(kT0, {5.0f, 20.0f, 0.0f});
    return f;
  };
  const auto tenMetres = [] {
    auto f = LevelWithCom("m", "m");
    f->Add(kT0, {10.0f, 20.0f, 0.0f});
    return f;
  };
  const auto twoMetres = [](bool withCom) {
    return [withCom] {
      auto f = withCom ? LevelWithCom("m", "m") : LevelSet(3.0f, kCelsius, LevelParams(0.0f));
      f->Add(kT0, {2.0f, 8.0f, 0.0f});
      return f;
    };
  };
  // The offset moves the level by new - old offset. The barometric head is
  // subtracted. Altitude 1000 m raises it by (H(0) - H(1000)) / W(8) =
  // 1.1630 / 0.99987653; density 1.02 makes it (2 - 10.3351) / 1.02 + 10.3351.
  const double raised = 2.0 + 1.1630 / 0.99987653;
  const double denser = (2.0 - 10.3351) / 1.02 + 10.3351;
  const struct {
    const char* name;
    std::function<std::unique_ptr<Fixture>()> source;
    std::vector<Step> steps;
    const char* unit;
    double expected;
  } cases[] = {
      {"offset 0.5 to 1.0", fiveMetres, {offset}, "m", 5.5},
      {"offset 0.5 to 1.0, then in feet", fiveMetres, {offset, ToLevelUnit("ft")}, "ft", 5.5 * 3.280839895},
      // 16.404 ft less the old offset of 1.6404 ft plus the new of 1.0 ft.
      {"in feet, then offset 0.5 m to 1.0 ft", fiveMetres, {ToLevelUnit("ft"), offset}, "ft",
       4.8048 * 3.280839895},
      {"less 1 m of barometric head", tenMetres, {lessBaro}, "m", 9.0},
      {"less 1 m of barometric head, then in feet", tenMetres, {lessBaro, ToLevelUnit("ft")}, "ft",
       9.0 * 3.280839895},
      {"in feet, then less 1 m of barometric head", tenMetres, {ToLevelUnit("ft"), lessBaro}, "ft",
       9.0 * 3.280839895},
      {"altitude 1000 m", twoMetres(false), {altitude}, "m", raised},
      {"in feet, then altitude 3280.84 ft", twoMetres(false), {ToLevelUnit("ft"), altitudeFt}, "ft",
       raised * 3.280839895},
      {"compensation settings: in feet, then altitude 3280.84 ft", twoMetres(true),
       {ToLevelUnit("ft"), altitudeFt}, "ft", raised * 3.280839895},
      {"temperature in Fahrenheit, then altitude 1000 m", twoMetres(false), {TemperatureTo(kFahrenheit), altitude},
       "m", raised},
      {"compensation settings: temperature in Fahrenheit, then altitude 1000 m", twoMetres(true),
       {TemperatureTo(kFahrenheit), altitude}, "m", raised},
      {"density 1.02", twoMetres(false), {density}, "m", denser},
      {"in feet, then density 1.02", twoMetres(false), {ToLevelUnit("ft"), density}, "ft", denser * 3.280839895},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto src = c.source();
    const Unchanged keepSrc(*src);
    ChCom engine(&src->data, 0);
    for (const Step& step : c.steps) ASSERT_EQ(step(engine), 0);
    ExpectLevel(engine, c.unit, c.expected);
  }
}

// The pressure term reads the level in the unit it was converted to.
TEST(ChCom, SalinityReadsTheLevelInTheUnitOfTheWorkingValues) {
  auto src = CondSet();
  src->Add(kT0, {10267.2737f, 40.0f, 81.025537f});
  const Unchanged keepSrc(*src);
  ChCom engine(&src->data, 0);
  ASSERT_EQ(engine.LevelUnitConvert("ft"), 0);
  engine.SetComChannel(2);
  EXPECT_NEAR(engine.Salinity_R_sub_p(0), 1.0403994, 1e-6);
  ASSERT_EQ(engine.SalinityConversion(), 0);
  EXPECT_NEAR(At(engine, 0, 2), 40.0000, 1e-4);
}

TEST(ChCom, TemperatureUnit) {
  const struct {
    const char* name;
    const char* unit;
    float value;
    std::vector<const char*> targets;
    float expected;
  } cases[] = {
      {"Celsius to Fahrenheit, twice", kCelsius, 20.0f, {kFahrenheit, kFahrenheit}, 68.0f},
      {"the record default's Celsius", "Deg C", 20.0f, {kFahrenheit}, 68.0f},
      {"Fahrenheit to the record default", kFahrenheit, 68.0f, {"Deg C"}, 20.0f},
      {"a unit of neither class only relabels", kCelsius, 20.0f, {"xyz"}, 20.0f},
      {"and from it nothing converts", "xyz", 20.0f, {kFahrenheit}, 20.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto src = LevelSet(3.0f, c.unit);
    src->Add(kT0, {1.0f, c.value, 0.0f});
    const Unchanged keepSrc(*src);
    ChCom engine(&src->data, 1);
    for (const char* target : c.targets) ASSERT_EQ(engine.TemperatureUnitConvert(target), 0);
    EXPECT_FLOAT_EQ(At(engine, 0, 1), c.expected);
    EXPECT_STREQ(engine.GetComSettings()->Channels[1].Unit, c.targets.back());
  }
}

TEST(ChCom, ConductivityUnit) {
  auto src = CondSet();
  src->Add(kT0, {1.0f, 10.0f, 1.5f});
  const Unchanged keepSrc(*src);
  ChCom engine(&src->data, 2);
  const struct {
    const char* unit;
    float expected;
  } steps[] = {{kMicroSiemens, 1500.0f}, {kMicroSiemens, 1500.0f}, {"mS/cm", 1.5f}, {"xyz", 1.5f}, {kMicroSiemens, 1.5f}};
  for (const auto& s : steps) {
    ASSERT_EQ(engine.CondUnitConvert(s.unit), 0);
    EXPECT_FLOAT_EQ(At(engine, 0, 2), s.expected) << s.unit;
    EXPECT_STREQ(engine.GetComSettings()->Channels[2].Unit, s.unit);
  }
}

std::unique_ptr<Fixture> RainSet(int channels, const char* unit) {
  std::vector<Channel> ch = {{"Rain", unit, {Param("Cal", unit, 25.4f)}}};
  if (channels > 1) ch.push_back({"Rate", "mm/hr", {}});
  auto f = std::make_unique<Fixture>(3.0f, ch);
  f->settings.HW_ID = 30;
  if (channels > 1) {
    f->Add(kT0, {25.4f, 50.8f});
  } else {
    f->Add(kT0, {25.4f});
  }
  return f;
}

TEST(ChCom, RainUnit) {
  auto two = RainSet(2, "mm");
  const Unchanged keepTwo(*two);
  ChCom engine(&two->data, 0);
  ASSERT_EQ(engine.RainUnitConvert("in"), 0);
  EXPECT_FLOAT_EQ(At(engine, 0, 0), 1.0f);
  EXPECT_FLOAT_EQ(At(engine, 0, 1), 2.0f);
  const LoggerSettings& s = *engine.GetComSettings();
  EXPECT_FLOAT_EQ(s.Channels[0].Params[0].Value, 1.0f);
  EXPECT_STREQ(s.Channels[0].Unit, "in");
  EXPECT_STREQ(s.Channels[1].Unit, "in/hr");
  EXPECT_STREQ(s.Channels[0].Params[0].Unit, "in");

  // Already in inches: nothing changes.
  const std::string inches = DescribeEngine(engine);
  ASSERT_EQ(engine.RainUnitConvert("in"), 0);
  EXPECT_EQ(DescribeEngine(engine), inches);

  ASSERT_EQ(engine.RainUnitConvert("mm"), 0);
  EXPECT_FLOAT_EQ(At(engine, 0, 0), 25.4f);
  EXPECT_STREQ(s.Channels[1].Unit, "mm/hr");

  // A set of one channel converts channel 0 and its constant only, also
  // where a sample carries a second value.
  auto one = RainSet(1, "mm");
  one->Add(kT0 + kMinute, {50.8f, 7.0f});
  const Unchanged keepOne(*one);
  ChCom single(&one->data, 0);
  ASSERT_EQ(single.RainUnitConvert("in"), 0);
  EXPECT_FLOAT_EQ(At(single, 0, 0), 1.0f);
  EXPECT_EQ(single.GetComData()->GetData(0)->Value.size(), 1u);
  EXPECT_FLOAT_EQ(At(single, 1, 0), 2.0f);
  EXPECT_EQ(At(single, 1, 1), 7.0f);
  EXPECT_FLOAT_EQ(single.GetComSettings()->Channels[0].Params[0].Value, 1.0f);
}

TEST(ChCom, LongUnitTextsAreCutToTheField) {
  auto src = LevelSet(3.0f, kCelsius, LevelParams(0.5f));
  src->Add(kT0, {1.0f, 20.0f, 0.0f});
  const Unchanged keepSrc(*src);
  ChCom engine(&src->data, 0);
  ASSERT_EQ(engine.LevelUnitConvert("ft (water)"), 0);
  const ChSettings& ch = engine.GetComSettings()->Channels[0];
  EXPECT_STREQ(ch.Unit, "ft (wa");
  EXPECT_STREQ(ch.Params[0].Unit, "ft (wa");
  EXPECT_NEAR(At(engine, 0, 0), 3.2808399, 1e-6);
}

// ---- The same result in whichever unit the values are shown ----------------

double Metres(float value, const char* unit) {
  LevelUnitConToM(&value, unit);
  return value;
}

float FromMetres(double metres, const char* unit) {
  float value = static_cast<float>(metres);
  LevelUnitConFromM(&value, unit);
  return value;
}

// A compensation's new value as it is given for values shown in `unit`.
using Compensation = std::function<int(ChCom&, const char* unit)>;

int Offset(ChCom& e, const char* unit) { return e.OffsetCompensate(FromMetres(1.0, unit)); }
int Altitude(ChCom& e, const char* unit) {
  return e.AltitudeCompensate(std::strncmp(unit, "ft", 2) == 0 ? 3280.839895f : 1000.0f);
}
int Density(ChCom& e, const char*) { return e.DensityCompensate(1.05f); }

// A second-generation level recorded in "m" and shown in a pressure unit is
// still a level: the water-column model follows what the logger recorded.
// A level recorded in kPa stays a pressure in any unit: its offset adds
// 10.3351 m and the new offset to the pressure's head.
TEST(ChCom, TheModelFollowsWhatTheLoggerRecorded) {
  const struct {
    const char* name;
    Compensation compensate;
    double expected;  // metres of water, from 5 m at 4 degrees Celsius
  } levels[] = {
      {"offset 0.5 to 1 m", Offset, 5.5},
      {"altitude 0 to 1000 m", Altitude, 6.1630},
      {"density 1.05", Density, 5.2779},
  };
  for (const auto& c : levels) {
    for (const char* shown : {"m", "psi", "kPa"}) {
      SCOPED_TRACE(std::string(c.name) + ", shown in " + shown);
      auto src = LevelSet(3.0f, kCelsius, LevelParams(0.5f));
      src->Add(kT0, {5.0f, 4.0f, 0.0f});
      const Unchanged keepSrc(*src);
      ChCom engine(&src->data, 0);
      ASSERT_EQ(engine.LevelUnitConvert(shown), 0);
      ASSERT_EQ(c.compensate(engine, shown), 0);
      ASSERT_EQ(engine.LevelUnitConvert("m"), 0);
      EXPECT_NEAR(At(engine, 0, 0), c.expected, 1e-4);
    }
  }

  // 120 kPa is 12.23667 m of head; the offset makes it 23.57177 m, 192.6203 kPa.
  for (const char* shown : {"kPa", "m", "ft"}) {
    SCOPED_TRACE(std::string("recorded in kPa, shown in ") + shown);
    auto src = std::make_unique<Fixture>(3.0f, std::vector<Channel>{{"Level", "kPa", LevelParams(0.0f, 0.0f, 1.0f, "kPa")},
                                                                    {"Temperature", kCelsius, {}}});
    src->Add(kT0, {120.0f, 20.0f});
    const Unchanged keepSrc(*src);
    ChCom engine(&src->data, 0);
    ASSERT_EQ(engine.LevelUnitConvert(shown), 0);
    ASSERT_EQ(Offset(engine, shown), 0);
    ASSERT_EQ(engine.LevelUnitConvert("kPa"), 0);
    EXPECT_NEAR(At(engine, 0, 0), 120.0 + (10.3351 + 1.0) * 6.89475729 / 0.7030709, 1e-3);
  }
}

// Each recorded parameter, read in its own unit, is what was given, however
// the values were shown when it was given.
TEST(ChCom, RecordedParametersKeepTheirNumberInTheirOwnUnit) {
  // The logger settings in "m" with an offset of 0.5 m; the compensation
  // settings show the values in feet.
  const auto inFeet = [](float hardware) {
    auto f = std::make_unique<Fixture>(hardware, std::vector<Channel>{{"Level", "m", LevelParams(0.5f)},
                                                                      {"Temperature", "Deg C", {}}});
    f->SetCom(hardware, {{"Level", "ft", LevelParams(1.64041995f, 0.0f, 1.0f, "ft")}, {"Temperature", "Deg C", {}}});
    f->Add(kT0, {16.4041995f, 10.0f});
    return f;
  };
  const auto shownInPsi = [] {
    auto f = std::make_unique<Fixture>(3.0f, std::vector<Channel>{{"Level", "m", LevelParams(0.5f)},
                                                                  {"Temperature", kCelsius, {}}});
    f->Add(kT0, {5.0f, 10.0f});
    return f;
  };
  const Step toPsi = ToLevelUnit("psi");
  const struct {
    const char* name;
    std::function<std::unique_ptr<Fixture>()> source;
    std::vector<Step> steps;
    double offset;    // metres, or NAN where the operation leaves it
    double altitude;  // metres, or NAN
  } cases[] = {
      {"second generation in feet: altitude 328.084 ft", [&] { return inFeet(3.0f); },
       {[](ChCom& e) { return e.AltitudeCompensate(328.0839895f); }}, 0.5, 100.0},
      {"second generation in feet: density", [&] { return inFeet(3.0f); },
       {[](ChCom& e) { return e.DensityCompensate(1.02f); }}, 0.5, 0.0},
      {"second generation in feet: offset 3.28084 ft", [&] { return inFeet(3.0f); },
       {[](ChCom& e) { return e.OffsetCompensate(3.280839895f); }}, 1.0, NAN},
      {"second generation in psi: density", shownInPsi, {toPsi, [](ChCom& e) { return e.DensityCompensate(1.0f); }},
       0.5, 0.0},
      {"second generation in psi: offset 1.42233 psi", shownInPsi,
       {toPsi, [](ChCom& e) { return e.OffsetCompensate(1.42233166f); }}, 1.0, NAN},
      {"first generation in feet: altitude 1000 ft", [&] { return inFeet(2.0f); },
       {[](ChCom& e) { return e.AltitudeCompensate(1000.0f); }}, 0.5, 304.8},
      {"first generation in feet: offset 3.28084 ft", [&] { return inFeet(2.0f); },
       {[](ChCom& e) { return e.OffsetCompensate(3.280839895f); }}, 1.0, NAN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto src = c.source();
    const Unchanged keepSrc(*src);
    ChCom engine(&src->data, 0);
    for (const Step& step : c.steps) ASSERT_EQ(step(engine), 0);
    const std::vector<ChParam>& p = engine.GetComSettings()->Channels[0].Params;
    ASSERT_GE(p.size(), 2u);
    EXPECT_NEAR(Metres(p[0].Value, p[0].Unit), c.offset, 1e-5) << p[0].Unit;
    // An offset stays in a unit of length.
    EXPECT_TRUE(std::strcmp(p[0].Unit, "m") == 0 || std::strcmp(p[0].Unit, "ft") == 0) << p[0].Unit;
    if (!std::isnan(c.altitude)) {
      EXPECT_NEAR(Metres(p[1].Value, p[1].Unit), c.altitude, 1e-3) << p[1].Unit;
    }
  }
}

// A temperature shown in Fahrenheit is brought to Celsius wherever a
// compensation reads it, in both generations.
TEST(ChCom, TemperaturesInFahrenheitAreReadInCelsius) {
  const auto firstGen = [](float level) {
    auto f = std::make_unique<Fixture>(
        2.0f, std::vector<Channel>{{"Level", "m", LevelParams(0.0f)}, {"Temperature", "Deg C", {}}});
    f->Add(kT0, {level, 20.0f});
    return f;
  };
  const auto firstGenKPa = [] {
    auto f = std::make_unique<Fixture>(2.0f, std::vector<Channel>{{"Level", "kPa", LevelParams(0.0f, 0.0f, 1.0f, "kPa")},
                                                                  {"Temperature", "Deg C", {}}});
    f->Add(kT0, {150.0f, 20.0f});
    return f;
  };
  // Standard seawater at 15 degrees Celsius under the atmosphere alone.
  const auto seawater = [] {
    auto f = CondSet();
    f->Add(kT0, {0.8351f, 15.0f, 42.914f});
    return f;
  };
  const struct {
    const char* name;
    std::function<std::unique_ptr<Fixture>()> source;
    unsigned channel;
    Step step;
    double expected;
  } cases[] = {
      {"first-generation altitude 1000 m on 5 m at 20 degrees", [&] { return firstGen(5.0f); }, 0,
       [](ChCom& e) { return e.AltitudeCompensate(1000.0f); }, 6.1651},
      {"first-generation 150 kPa to m", firstGenKPa, 0, ToLevelUnit("m"), 5.8046},
      {"salinity of 42.914 mS/cm at 15 degrees", seawater, 2, [](ChCom& e) { return e.SalinityConversion(); }, 34.996},
      {"specific conductance, a = 0.02", seawater, 2, [](ChCom& e) { return e.SpecConConversion(0.02f); }, 51.497},
  };
  for (const auto& c : cases) {
    for (bool fahrenheit : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (fahrenheit ? ", shown in Fahrenheit" : ""));
      auto src = c.source();
      const Unchanged keepSrc(*src);
      ChCom engine(&src->data, c.channel);
      if (fahrenheit) {
        ASSERT_EQ(TemperatureTo(kFahrenheit)(engine), 0);
        engine.SetComChannel(c.channel);
      }
      ASSERT_EQ(c.step(engine), 0);
      EXPECT_NEAR(At(engine, 0, c.channel), c.expected, 1e-3);
    }
  }
}

// Each record's rain constant converts from its own unit: the logger
// settings in millimetres, the compensation settings (and the values) in
// inches.
TEST(ChCom, RainConstantsConvertFromTheirOwnUnit) {
  auto src = std::make_unique<Fixture>(
      3.0f, std::vector<Channel>{{"Rain", "mm", {Param("Cal", "mm", 0.254f)}}, {"Rate", "mm/hr", {}}});
  src->settings.HW_ID = 30;
  src->SetCom(3.0f, {{"Rain", "in", {Param("Cal", "in", 0.01f)}}, {"Rate", "in/hr", {}}});
  src->Add(kT0, {1.0f, 2.0f});
  const Unchanged keepSrc(*src);
  ChCom engine(&src->data, 0);

  // Already in inches: nothing changes.
  const std::string inches = DescribeEngine(engine);
  ASSERT_EQ(engine.RainUnitConvert("in"), 0);
  EXPECT_EQ(DescribeEngine(engine), inches);

  ASSERT_EQ(engine.RainUnitConvert("mm"), 0);
  EXPECT_FLOAT_EQ(At(engine, 0, 0), 25.4f);
  EXPECT_FLOAT_EQ(At(engine, 0, 1), 50.8f);
  for (const LoggerSettings* s : {engine.GetComSettings(), engine.GetOrigComSettings()}) {
    const ChParam& cal = s->Channels[0].Params[0];
    EXPECT_STREQ(cal.Unit, "mm");
    EXPECT_FLOAT_EQ(cal.Value, 0.254f);
    EXPECT_STREQ(s->Channels[0].Unit, "mm");
    EXPECT_STREQ(s->Channels[1].Unit, "mm/hr");
  }
}

// The record that gives the units of the working values.
const LoggerSettings* ValuesRecord(const ChCom& e) {
  return e.GetOrigComSettings() != nullptr ? e.GetOrigComSettings() : e.GetComSettings();
}

// How a set is shown for a while: the steps there and the steps back to
// the units it was recorded in.
struct Showing {
  std::string name;
  Step there;
  Step back;
};


// Back to `unit` unless an operation has left the channel in another unit
// than `shown` (salinity leaves the conductivity in "PSU").
Step BackUnless(unsigned channel, const char* shown, Step back) {
  return OnChannel(channel, [channel, shown, back](ChCom& e) {
    return std::strcmp(e.GetComSettings()->Channels[channel].Unit, shown) == 0 ? back(e) : 0;
  });
}

// The share of a result's size (at least 1) two results may differ by and
// still be the same. Float rounding through the conversions there and back
// stays below 1e-6 of it; a salinity of 35 PSU 2e-3 off, what a temperature
// read in the wrong unit in the pressure term alone makes of a sample 500 m
// deep, is 6e-5.
constexpr double kSameResult = 1e-5;

double SameWithin(double a) { return kSameResult * std::max(1.0, std::fabs(a)); }

// A value of the level channel's first two parameters is the metres of
// water it names; every other number is compared as it stands. A record
// that does not describe the values (the logger settings beside
// compensation settings) takes the units of the conversions, so its
// channels' units are not compared.
void ExpectSameRecord(const LoggerSettings* a, const LoggerSettings* b, bool describesValues) {
  ASSERT_EQ(a == nullptr, b == nullptr);
  if (a == nullptr) return;
  ASSERT_EQ(a->Channels.size(), b->Channels.size());
  for (size_t c = 0; c < a->Channels.size(); ++c) {
    const ChSettings& x = a->Channels[c];
    const ChSettings& y = b->Channels[c];
    EXPECT_STREQ(x.Name, y.Name) << c;
    if (describesValues) {
      EXPECT_STREQ(x.Unit, y.Unit) << c;
    }
    ASSERT_EQ(x.Params.size(), y.Params.size()) << c;
    for (size_t k = 0; k < x.Params.size(); ++k) {
      const ChParam& p = x.Params[k];
      const ChParam& q = y.Params[k];
      EXPECT_STREQ(p.Name, q.Name);
      const bool level = c == 0 && k < 2;
      const double u = level ? Metres(p.Value, p.Unit) : p.Value;
      const double v = level ? Metres(q.Value, q.Unit) : q.Value;
      EXPECT_NEAR(u, v, SameWithin(u)) << "channel " << c << " parameter " << k << ": " << p.Unit << " and " << q.Unit;
      if (!level) {
        EXPECT_STREQ(p.Unit, q.Unit);
      }
    }
  }
}

// The steps one after another; the first that fails ends them.
Step Steps(std::vector<Step> steps) {
  return [steps](ChCom& e) {
    for (const Step& step : steps) {
      const int result = step(e);
      if (result != 0) return result;
    }
    return 0;
  };
}

// Every value of every sample, settings aside.
std::vector<std::vector<float>> ValuesOf(const LoggerData& set) {
  std::vector<std::vector<float>> out;
  for (unsigned i = 0; i < set.GetNumData(); ++i) out.push_back(set.GetData(i)->Value);
  return out;
}

float InTemperatureUnit(float celsius, const char* unit) {
  TemperatureUnitCon(&celsius, kCelsius, unit);
  return celsius;
}

// The engine's invariant: a compensation gives the same values and records
// the same parameters on a set as it was recorded and on the same set shown
// in other units for the compensation and converted back, in both
// generations, with and without compensation settings, for a level and for
// a pressure the logger recorded. Every showing changes the values, so no
// row compares a result with itself.
TEST(ChCom, CompensationsGiveTheSameResultInEveryUnit) {
  struct Recorded {
    const char* name;
    std::function<std::unique_ptr<Fixture>()> make;
    bool conductivity;
  };
  // Samples at 4, 20 and 12 degrees, where the water's density differs.
  const auto level = [](float hardware, const char* temperature, const char* comUnit) {
    return [=] {
      auto f = std::make_unique<Fixture>(hardware, std::vector<Channel>{{"Level", "m", LevelParams(0.5f, 0.0f, 1.0f)},
                                                                        {"Temperature", temperature, {}}});
      double scale = 1.0;
      if (comUnit != nullptr) {
        scale = Metres(1.0f, comUnit) == 1.0 ? 1.0 : 1.0 / Metres(1.0f, comUnit);
        f->SetCom(hardware, {{"Level", comUnit, LevelParams(FromMetres(0.5, comUnit), 0.0f, 1.0f, comUnit)},
                             {"Temperature", temperature, {}}});
      }
      f->Add(kT0, {static_cast<float>(5.0 * scale), 4.0f});
      f->Add(kT0 + kMinute, {static_cast<float>(2.0 * scale), 20.0f});
      f->Add(kT0 + 2 * kMinute, {static_cast<float>(0.25 * scale), 12.0f});
      return f;
    };
  };
  // 12 m of head at 4 degrees Celsius and 15.5 m at 20, in the temperature
  // unit given.
  const auto pressure = [](float hardware, const char* temperature, const char* comUnit) {
    return [=] {
      auto f = std::make_unique<Fixture>(
          hardware, std::vector<Channel>{{"Level", "kPa", LevelParams(0.0f, 0.0f, 1.0f, "kPa")},
                                         {"Temperature", temperature, {}}});
      const char* unit = comUnit != nullptr ? comUnit : "kPa";
      if (comUnit != nullptr) {
        f->SetCom(hardware,
                  {{"Level", comUnit, LevelParams(0.0f, 0.0f, 1.0f, comUnit)}, {"Temperature", temperature, {}}});
      }
      f->Add(kT0, {FromMetres(12.0, unit), InTemperatureUnit(4.0f, temperature)});
      f->Add(kT0 + kMinute, {FromMetres(15.5, unit), InTemperatureUnit(20.0f, temperature)});
      return f;
    };
  };
  // Near the surface, at 12 m and 500 m deep, where the pressure term of
  // the salinity counts.
  const auto conductivity = [](bool withCom) {
    return [=] {
      auto f = CondSet("mS/cm", LevelParams(0.5f, 0.0f, 1.0f));
      if (withCom) {
        f->SetCom(3.0f, {{"Level", "m", LevelParams(0.5f, 0.0f, 1.0f)},
                         {"Temperature", kCelsius, {}},
                         {"Conductivity", "mS/cm", {Param("Cell", "", 1.0f)}}});
      }
      f->Add(kT0, {0.8351f, 15.0f, 42.914f});
      f->Add(kT0 + kMinute, {12.0f, 25.0f, 30.0f});
      f->Add(kT0 + 2 * kMinute, {500.0f, 25.0f, 53.0f});
      return f;
    };
  };
  const Recorded sets[] = {
      {"second generation", level(3.0f, kCelsius, nullptr), false},
      {"second generation, compensation settings in ft", level(3.0f, kCelsius, "ft"), false},
      {"first generation", level(2.0f, "Deg C", nullptr), false},
      {"first generation, compensation settings in ft", level(2.0f, "Deg C", "ft"), false},
      {"second generation recorded in kPa", pressure(3.0f, kCelsius, nullptr), false},
      {"second generation recorded in kPa, compensation settings in psi", pressure(3.0f, kCelsius, "psi"), false},
      {"second generation recorded in kPa, temperatures in Fahrenheit", pressure(3.0f, kFahrenheit, nullptr), false},
      {"first generation recorded in kPa", pressure(2.0f, "Deg C", nullptr), false},
      {"conductivity", conductivity(false), true},
      {"conductivity, compensation settings", conductivity(true), true},
  };

  // 1 m of barometric head throughout.
  auto baro = LevelSet(3.0f);
  baro->Add(kT0, {1.0f, 10.0f, 0.0f});
  const Unchanged keepBaro(*baro);
  const struct {
    const char* name;
    Compensation compensate;
    bool conductivityOnly;
  } compensations[] = {
      {"offset", Offset, false},
      {"altitude", Altitude, false},
      {"density", Density, false},
      {"barometric", [&baro](ChCom& e, const char*) { return e.BaroCompensate(&baro->data, 0, 1.0f); }, false},
      {"salinity", [](ChCom& e, const char*) { return OnChannel(2, [](ChCom& c) { return c.SalinityConversion(); })(e); },
       true},
      {"specific conductance",
       [](ChCom& e, const char*) { return OnChannel(2, [](ChCom& c) { return c.SpecConConversion(0.02f); })(e); }, true},
  };

  for (const Recorded& set : sets) {
    // The units the set is recorded in, as its engine first sees them.
    auto probe = set.make();
    ChCom first(&probe->data, 0);
    const std::string levelUnit = ValuesRecord(first)->Channels[0].Unit;
    const std::string temperatureUnit = ValuesRecord(first)->Channels[1].Unit;
    const Step levelBack = [levelUnit](ChCom& e) { return e.LevelUnitConvert(levelUnit.c_str()); };
    std::vector<Showing> showings;
    // The level in every other unit.
    for (const char* unit : {"m", "cm", "ft", "psi", "kPa", "bar", "mbar"}) {
      if (levelUnit != unit) showings.push_back({std::string("level in ") + unit, ToLevelUnit(unit), levelBack});
    }
    // The temperatures in the other class.
    const bool fahrenheit = ClassifyTemperature(temperatureUnit.c_str()) == TempClass::kFahrenheit;
    const char* otherTemperature = fahrenheit ? kCelsius : kFahrenheit;
    const Step temperatureThere = TemperatureTo(otherTemperature);
    const Step temperatureBack = OnChannel(
        1, [temperatureUnit](ChCom& e) { return e.TemperatureUnitConvert(temperatureUnit.c_str()); });
    const std::string temperatureName = std::string("temperature in ") + (fahrenheit ? "Celsius" : "Fahrenheit");
    showings.push_back({temperatureName, temperatureThere, temperatureBack});
    // Both at once: a level made from recorded pressure reads the water's
    // density from the temperatures in the unit they are shown in.
    const char* length = levelUnit == "ft" ? "m" : "ft";
    showings.push_back({temperatureName + ", level in " + length, Steps({temperatureThere, ToLevelUnit(length)}),
                        Steps({levelBack, temperatureBack})});
    if (set.conductivity) {
      showings.push_back({"conductivity in micro-siemens",
                          OnChannel(2, [](ChCom& e) { return e.CondUnitConvert(kMicroSiemens); }),
                          BackUnless(2, kMicroSiemens, [](ChCom& e) { return e.CondUnitConvert("mS/cm"); })});
    }

    for (const auto& comp : compensations) {
      if (comp.conductivityOnly && !set.conductivity) continue;
      auto asRecorded = set.make();
      const Unchanged keepAsRecorded(*asRecorded);
      ChCom reference(&asRecorded->data, 0);
      ASSERT_EQ(comp.compensate(reference, levelUnit.c_str()), 0) << set.name << ": " << comp.name;

      for (const Showing& showing : showings) {
        SCOPED_TRACE(std::string(set.name) + ": " + comp.name + ", " + showing.name);
        auto src = set.make();
        const Unchanged keepSrc(*src);
        ChCom engine(&src->data, 0);
        ASSERT_EQ(showing.there(engine), 0);
        ASSERT_NE(ValuesOf(*engine.GetComData()), ValuesOf(src->data)) << "the showing changes no value";
        ASSERT_EQ(comp.compensate(engine, ValuesRecord(engine)->Channels[0].Unit), 0);
        ASSERT_EQ(showing.back(engine), 0);

        const LoggerData& a = *reference.GetComData();
        const LoggerData& b = *engine.GetComData();
        ASSERT_EQ(a.GetNumData(), b.GetNumData());
        for (unsigned i = 0; i < a.GetNumData(); ++i) {
          const LoggerLog& x = *a.GetData(i);
          const LoggerLog& y = *b.GetData(i);
          ASSERT_EQ(x.Value.size(), y.Value.size());
          for (size_t c = 0; c < x.Value.size(); ++c) {
            EXPECT_NEAR(x.Value[c], y.Value[c], SameWithin(x.Value[c])) << "sample " << i << " channel " << c;
          }
          EXPECT_EQ(x.Dp, y.Dp);
        }
        ExpectSameRecord(reference.GetComSettings(), engine.GetComSettings(), engine.GetOrigComSettings() == nullptr);
        ExpectSameRecord(reference.GetOrigComSettings(), engine.GetOrigComSettings(), true);
      }
    }
  }
}

}  // namespace
