#include "datafiles/ChCom.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "logger/CQ_Utility.h"

namespace {

// Hardware revisions from 3 on are the second generation.
constexpr float kSecondGenHardware = 3.0f;
// The rain logger's type code: the water-column parameters mean nothing there.
constexpr uint8_t kRainLoggerType = 30;
// Channel 0 carries the level, channel 1 the temperature of every set.
constexpr unsigned kLevelChannel = 0;
constexpr unsigned kTemperatureChannel = 1;

// Atmospheric head in metres of water at altitude A metres:
// H(A) = 5e-8 A^2 - 0.001213 A + 10.3351.
constexpr double kHeadA2 = 5e-8;
constexpr double kHeadA1 = 0.001213;
constexpr double kSeaLevelHead = 10.3351;
// First-generation loggers report their level over a raw head of 9.5 m, so
// their readings carry 10.3351 - 9.5 of the atmosphere.
constexpr double kFirstGenRawHead = 9.5;
constexpr double kFirstGenHead = kSeaLevelHead - kFirstGenRawHead;  // 0.8351

double AtmosphericHead(double altitude) { return (kHeadA2 * altitude - kHeadA1) * altitude + kSeaLevelHead; }

// Thiesen's density of water relative to its maximum:
// W(T) = 1 - (T - 3.9863)^2 (T + 288.9414) / (508929.2 (T + 68.12963)).
constexpr double kThiesenMaxDensityT = 3.9863;
constexpr double kThiesenA = 288.9414;
constexpr double kThiesenB = 508929.2;
constexpr double kThiesenC = 68.12963;

// A sample this far (ms) or less outside the barometric series is still
// extrapolated; one more millisecond, three hours, is too far.
constexpr int64_t kMaxBaroGapMs = 10799999;

// Ranges of the recorded water-column parameters.
constexpr float kMinAltitudeFt = -1000.0f;
constexpr float kMaxAltitudeFt = 16400.0f;
constexpr float kMinAltitudeM = -300.0f;
constexpr float kMaxAltitudeM = 5000.0f;
constexpr float kMinDensity = 0.89999f;
constexpr float kMaxDensity = 1.10001f;
// Decimal places of the altitude and density parameters the compensations
// add, as in the default level channel.
constexpr uint8_t kWaterColumnParamDp = 2;

// Specific conductance is referred to 25 degrees Celsius; the coefficient is
// recorded in percent.
constexpr double kSpecConReferenceT = 25.0;
constexpr double kPercent = 100.0;

// PSS-78. Conductivity of standard seawater (salinity 35, 15 degrees Celsius,
// zero sea pressure), in mS/cm and in uS/cm.
constexpr double kStandardSeawaterMsCm = 42.914;
constexpr double kStandardSeawaterUsCm = 42914.0;
// rT = c0 + c1 T + c2 T^2 + c3 T^3 + c4 T^4.
constexpr double kC[] = {0.6766097, 2.00564e-2, 1.104259e-4, -6.9698e-7, 1.0031e-9};
// Rp = 1 + p (e1 + e2 p + e3 p^2) / (1 + d1 T + d2 T^2 + (d3 + d4 T) R).
constexpr double kE[] = {2.070e-5, -6.370e-10, 3.989e-15};
constexpr double kD[] = {3.426e-2, 4.464e-4, 4.215e-1, -3.107e-3};
// S = sum a_i Rt^(i/2) + dS, dS = (T - 15) / (1 + k (T - 15)) sum b_i Rt^(i/2).
constexpr double kA[] = {0.0080, -0.1692, 25.3851, 14.0941, -7.0261, 2.7081};
constexpr double kB[] = {0.0005, -0.0056, -0.0066, -0.0375, 0.0636, -0.0144};
constexpr double kK = 0.0162;
constexpr double kSalinityReferenceT = 15.0;
// Metres of water to psi, psi to decibars.
constexpr double kMH2OPerPsi = 0.7030709;
constexpr double kPsiPerDbar = 1.45037738;
constexpr uint8_t kSalinityDp = 3;

// Unit texts as the devices write them (8-bit: B5 is micro).
constexpr char kMilliSiemens[] = "mS/cm";
constexpr char kMicroSiemens[] = "\xB5S/cm";
constexpr char kCelsius[] = "\xB0" "C";

// S of a set: its compensation settings when it has them, else its logger
// settings.
const LoggerSettings* UnitSource(const LoggerData& set) {
  return set.GetComSettings() != nullptr ? set.GetComSettings() : set.GetLoggerSettings();
}

bool HasChannel(const LoggerSettings* settings, unsigned channel) {
  return settings != nullptr && channel < settings->Channels.size();
}

const ChSettings* ChannelOf(const LoggerSettings* settings, unsigned channel) {
  return HasChannel(settings, channel) ? &settings->Channels[channel] : nullptr;
}

// Every one of the first `count` samples holds a value and decimal places
// for the channel.
bool SamplesHold(const LoggerData& set, unsigned channel, unsigned count) {
  count = std::min(count, set.GetNumData());
  for (unsigned i = 0; i < count; ++i) {
    const LoggerLog* log = set.GetData(i);
    if (log == nullptr || channel >= log->Value.size() || channel >= log->Dp.size()) return false;
  }
  return true;
}

bool SamplesHold(const LoggerData& set, unsigned channel) { return SamplesHold(set, channel, set.GetNumData()); }

bool BeginsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The level units whose parameters follow the channel: "m..." (one character
// compared), "cm" and "ft".
bool IsLengthUnit(const char* unit) { return BeginsWith(unit, "m") || BeginsWith(unit, "cm") || BeginsWith(unit, "ft"); }

bool IsExactPressureUnit(const char* unit) {
  return std::strcmp(unit, "psi") == 0 || std::strcmp(unit, "kPa") == 0 || std::strcmp(unit, "bar") == 0 ||
         std::strcmp(unit, "mbar") == 0;
}

// The units of recorded water pressure, three characters compared: "mbar"
// is not among them (the barometric logger's air pressure is no water
// column).
bool BeginsWithPressureUnit(const char* unit) {
  return BeginsWith(unit, "psi") || BeginsWith(unit, "kPa") || BeginsWith(unit, "bar");
}

bool IsPressureUnit(const char* unit) { return BeginsWithPressureUnit(unit) || BeginsWith(unit, "mbar"); }

// Copies at most the field's length less one and always terminates.
template <size_t N>
void SetText(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  std::strncpy(field, text, N - 1);
}

float ToMetres(float value, const char* unit) {
  LevelUnitConToM(&value, unit);
  return value;
}

// A head computed from recorded pressure, h = 10.3351 + (level - K) W(T),
// and the water level it gives, (h - 10.3351) / W(T) + K; K is the head the
// generation's levels carry (10.3351 or 0.8351).
double LevelOfHead(double head, double w, double base) { return (head - kSeaLevelHead) / w + base; }
double HeadOfLevel(double level, double w, double base) { return (level - base) * w + kSeaLevelHead; }

// A temperature in degrees Celsius from the unit it is in; one of neither
// class counts as Celsius, as the first generation's "Deg C" is.
float InCelsius(float value, TempClass unit) {
  TemperatureUnitCon(&value, unit, TempClass::kCelsius);
  return value;
}

// A level parameter's number is always in its own unit. The unit texts are
// compared as the field holds them, so a parameter already in the unit
// keeps its exact number.
bool SameUnitText(const char* field, const char* unit) {
  char text[sizeof(ChParam::Unit)];
  SetText(text, unit);
  return std::strcmp(field, text) == 0;
}

// The parameter into `unit`, its number converted.
void RelabelLevelParam(ChParam* p, const char* unit) {
  if (!SameUnitText(p->Unit, unit)) LevelUnitCon(&p->Value, p->Unit, unit);
  SetText(p->Unit, unit);
}

// The parameter takes `value`, given in `unit`, in the parameter's own unit.
void SetLevelParamValue(ChParam* p, float value, const char* unit) {
  if (!SameUnitText(p->Unit, unit)) LevelUnitCon(&value, unit, p->Unit);
  p->Value = value;
}

void SetWaterColumnParam(ChParam* param, const char* name, const char* unit, float value) {
  SetText(param->Name, name);
  SetText(param->Unit, unit);
  param->Value = value;
  param->Max = 0.0f;
  param->Min = 0.0f;
  param->Dp = kWaterColumnParamDp;
}

// How the compensations read the working values of a level channel: in
// metres of water from the unit they are shown in and, where they are a
// water level made from pressure the logger recorded, as that pressure's
// head again, so a compensation gives the same result whichever unit the
// values are shown in. w is the water's density at the sample's temperature.
struct RecordedColumn {
  const char* unit;   // the unit the values are shown in
  bool shownAsLevel;  // a water level made from recorded pressure
  double base;        // K of the generation

  double Read(float value, double w) const {
    const double metres = ToMetres(value, unit);
    return shownAsLevel ? HeadOfLevel(metres, w, base) : metres;
  }
  float Write(double metres, double w) const {
    float out = static_cast<float>(shownAsLevel ? LevelOfHead(metres, w, base) : metres);
    LevelUnitConFromM(&out, unit);
    return out;
  }
};

// The barometric series in metres, with its times in milliseconds.
struct BaroPoint {
  int64_t t;
  float v;
};

// The line through a and b, taken at t from the anchor (a or b); the slope in
// double precision, the estimate as a float.
float OnLine(const BaroPoint& a, const BaroPoint& b, const BaroPoint& anchor, int64_t t) {
  const double slope = (static_cast<double>(b.v) - a.v) / static_cast<double>(b.t - a.t);
  return static_cast<float>(anchor.v + static_cast<double>(t - anchor.t) * slope);
}

enum class BaroFit { kValue, kNone, kTooEarly, kTooLate };

// The barometric value at t. The interior search looks for the first k with
// t = b_k or b_k < t < b_(k+1); on times that never decrease that k is found
// by bisection, otherwise by a scan.
BaroFit BaroAt(const std::vector<BaroPoint>& baro, bool rising, int64_t t, float* value) {
  const size_t n = baro.size();
  const BaroPoint& first = baro.front();
  const BaroPoint& last = baro.back();
  if (t < first.t) {
    if (first.t - t > kMaxBaroGapMs) return BaroFit::kTooEarly;
    if (n == 1) {
      *value = first.v;
      return BaroFit::kValue;
    }
    if (baro[1].t <= first.t) return BaroFit::kNone;
    *value = OnLine(first, baro[1], first, t);
    return BaroFit::kValue;
  }
  if (t > last.t) {
    if (t - last.t > kMaxBaroGapMs) return BaroFit::kTooLate;
    if (n == 1) {
      *value = last.v;
      return BaroFit::kValue;
    }
    const BaroPoint& before = baro[n - 2];
    if (last.t <= before.t) return BaroFit::kNone;
    *value = OnLine(before, last, last, t);
    return BaroFit::kValue;
  }
  if (rising) {
    // b_0 <= t <= b_(n-1): the first b_k >= t exists; it is the match when
    // equal, else t lies strictly inside (b_(k-1), b_k).
    const auto it = std::lower_bound(baro.begin(), baro.end(), t,
                                     [](const BaroPoint& p, int64_t time) { return p.t < time; });
    const size_t k = static_cast<size_t>(it - baro.begin());
    if (it->t == t) {
      *value = it->v;
    } else {
      *value = OnLine(baro[k - 1], baro[k], baro[k - 1], t);
    }
    return BaroFit::kValue;
  }
  for (size_t k = 0; k < n; ++k) {
    if (baro[k].t == t) {
      *value = baro[k].v;
      return BaroFit::kValue;
    }
    if (k + 1 < n && baro[k].t < t && t < baro[k + 1].t) {
      *value = OnLine(baro[k], baro[k + 1], baro[k], t);
      return BaroFit::kValue;
    }
  }
  return BaroFit::kNone;
}

// What the pressure term of the salinity reads from the level channel, fixed
// for a whole set.
struct SalinityInputs {
  double rDivisor;        // conductivity of standard seawater in the channel's unit
  const char* levelUnit;  // the unit of the level values
  TempClass temperatureUnit;
  double offset;          // channel 0's P0 in metres, plus the first-generation head
  double headA;           // H(A) of channel 0's altitude
  double density;         // channel 0's density
};

// The units of the conductivity, level and temperature values are those of
// the working data (the conversions relabel them); the level parameters come
// from the source's logger settings. A parameter the level channel lacks
// counts as P0 0 m, altitude 0, density 1.
bool MakeSalinityInputs(const ChSettings* conductivity, const ChSettings* levelNow, TempClass temperatureUnit,
                        const LoggerSettings* source, unsigned channel, SalinityInputs* in) {
  if (conductivity == nullptr || levelNow == nullptr || !HasChannel(source, channel)) return false;
  in->rDivisor = BeginsWith(conductivity->Unit, kMilliSiemens) ? kStandardSeawaterMsCm : kStandardSeawaterUsCm;
  const ChSettings& level = source->Channels[kLevelChannel];
  const std::vector<ChParam>& p = level.Params;
  in->levelUnit = levelNow->Unit;
  in->temperatureUnit = temperatureUnit;
  in->offset = (p.empty() ? 0.0 : ToMetres(p[0].Value, p[0].Unit)) + kFirstGenHead;
  double altitude = 0.0;
  in->density = 1.0;
  if (source->Channels[channel].Params.size() >= 2) {
    if (p.size() >= 2) altitude = ToMetres(p[1].Value, p[1].Unit);
    if (p.size() >= 3) in->density = p[2].Value;
  }
  in->headA = AtmosphericHead(altitude);
  return true;
}

struct SalinityTerms {
  float R;
  float rT;
  float Rp;
  float Rt;
  float deltaS;
  float S;
};

SalinityTerms ComputeSalinity(const SalinityInputs& in, const LoggerLog& log, unsigned channel) {
  SalinityTerms out;
  const float temperature = InCelsius(log.Value[kTemperatureChannel], in.temperatureUnit);
  const double t = temperature;
  const double r = log.Value[channel] / in.rDivisor;
  out.R = static_cast<float>(r);
  out.rT = static_cast<float>(kC[0] + t * (kC[1] + t * (kC[2] + t * (kC[3] + t * kC[4]))));

  // Sea pressure from the water column over the logger, the atmosphere
  // included.
  const double level = ToMetres(log.Value[kLevelChannel], in.levelUnit);
  const double head = ChCom::Water_TemperatureCorrection(temperature) * in.density * (level - in.offset) + in.headA;
  const double p = head / kMH2OPerPsi / kPsiPerDbar;
  out.Rp = static_cast<float>(1.0 + p * (kE[0] + p * (kE[1] + p * kE[2])) /
                                        (1.0 + t * (kD[0] + t * kD[1]) + (kD[2] + kD[3] * t) * out.R));

  out.Rt = static_cast<float>(out.R / (static_cast<double>(out.rT) * out.Rp));
  // A conductivity below zero (a sensor in air with a small negative
  // offset) counts as none: its square root would be NaN.
  if (out.Rt < 0.0f) out.Rt = 0.0f;
  const double x = std::sqrt(static_cast<double>(out.Rt));  // Rt^(1/2)
  const double dt = t - kSalinityReferenceT;
  const double sumB = kB[0] + x * (kB[1] + x * (kB[2] + x * (kB[3] + x * (kB[4] + x * kB[5]))));
  const double deltaS = dt / (1.0 + kK * dt) * sumB;
  out.deltaS = static_cast<float>(deltaS);
  const double sumA = kA[0] + x * (kA[1] + x * (kA[2] + x * (kA[3] + x * (kA[4] + x * kA[5]))));
  out.S = static_cast<float>(sumA + deltaS);
  return out;
}

// The terms at one sample of the working data; false when the sample or
// the settings lack what they need.
bool SalinityAt(const LoggerData& data, const ChSettings* conductivity, const ChSettings* levelNow,
                TempClass temperatureUnit, const LoggerSettings* source, unsigned channel, unsigned index,
                SalinityTerms* terms) {
  SalinityInputs in;
  const LoggerLog* log = data.GetData(index);
  if (log == nullptr || !MakeSalinityInputs(conductivity, levelNow, temperatureUnit, source, channel, &in))
    return false;
  if (channel >= log->Value.size() || kTemperatureChannel >= log->Value.size()) return false;
  *terms = ComputeSalinity(in, *log, channel);
  return true;
}

}  // namespace

ChCom::ChCom() : m_source(nullptr), m_channel(0), m_postAltitude{0.0f, 0.0f, 0.0f} {}

ChCom::ChCom(LoggerData* source, unsigned channel) : ChCom() { SetDataSource(source, channel); }

ChCom::~ChCom() = default;

void ChCom::SetDataSource(LoggerData* source, unsigned channel) {
  // The engine's own working data would go with the copies it replaces.
  if (source == nullptr || source == m_data.get() || source->GetLoggerSettings() == nullptr) return;
  auto settings = std::make_unique<LoggerSettings>(*source->GetLoggerSettings());
  std::unique_ptr<LoggerSettings> comCopy;
  if (source->GetComSettings() != nullptr) comCopy = std::make_unique<LoggerSettings>(*source->GetComSettings());
  // The old working data (it points at the old settings) goes before the
  // new is built: the copy takes the memory it leaves, and the engine never
  // holds two copies of a season's samples.
  m_data.reset();
  auto data = std::make_unique<LoggerData>(settings.get());
  data->SetComSettings(comCopy.get());
  const unsigned n = source->GetNumData();
  data->Reserve(n);
  for (unsigned i = 0; i < n; ++i) data->AddData(source->GetData(i));
  m_data = std::move(data);
  m_settings = std::move(settings);
  m_comCopy = std::move(comCopy);
  m_source = source;
  m_channel = channel;
}

void ChCom::SetComChannel(unsigned channel) { m_channel = channel; }

void ChCom::SetPostAltitude(float a, float b, float c) {
  m_postAltitude[0] = a;
  m_postAltitude[1] = b;
  m_postAltitude[2] = c;
}

float ChCom::Water_TemperatureCorrection(float T) {
  const double t = T;
  const double d = t - kThiesenMaxDensityT;
  return static_cast<float>(1.0 - d * d * (t + kThiesenA) / (kThiesenB * (t + kThiesenC)));
}

bool ChCom::Ready() const {
  return m_source != nullptr && m_source->GetLoggerSettings() != nullptr && m_data != nullptr && m_settings != nullptr;
}

bool ChCom::WorkingHolds(unsigned channel) const {
  return HasChannel(m_settings.get(), channel) && SamplesHold(*m_data, channel);
}

// The working data's own unit source: the conversions relabel the working
// settings and the compensation copy alike, so it always names the unit the
// values are in.
const ChSettings* ChCom::WorkingChannel(unsigned channel) const { return ChannelOf(UnitSource(*m_data), channel); }

bool ChCom::WorkingDescribes(unsigned channel) const {
  return WorkingHolds(channel) && WorkingChannel(channel) != nullptr;
}

std::array<ChSettings*, 2> ChCom::ChannelDescriptions(unsigned channel) {
  std::array<ChSettings*, 2> out{nullptr, nullptr};
  size_t n = 0;
  for (LoggerSettings* s : {m_settings.get(), m_comCopy.get()}) {
    if (HasChannel(s, channel)) out[n++] = &s->Channels[channel];
  }
  return out;
}

void ChCom::RelabelChannel(unsigned channel, const char* unit) {
  for (ChSettings* ch : ChannelDescriptions(channel)) {
    if (ch != nullptr) SetText(ch->Unit, unit);
  }
}

bool ChCom::SecondGeneration() const { return m_source->GetLoggerSettings()->HW_Version >= kSecondGenHardware; }

double ChCom::GenerationHead() const { return SecondGeneration() ? kSeaLevelHead : kFirstGenHead; }

// The first generation carries its offset into any unit; the second only
// into a unit of length, where it still means one.
bool ChCom::OffsetFollows(const char* unit) const { return !SecondGeneration() || IsLengthUnit(unit); }

bool ChCom::RecordedPressure() const {
  const LoggerSettings* recorded = UnitSource(*m_source);
  return HasChannel(recorded, m_channel) && BeginsWithPressureUnit(recorded->Channels[m_channel].Unit);
}

bool ChCom::ShownAsLevel(const char* unit) const { return RecordedPressure() && !IsPressureUnit(unit); }

TempClass ChCom::TemperatureUnit() const {
  const ChSettings* temperature = WorkingChannel(kTemperatureChannel);
  return temperature != nullptr ? ClassifyTemperature(temperature->Unit) : TempClass::kNone;
}

double ChCom::WaterDensityAt(unsigned index, TempClass unit) const {
  return Water_TemperatureCorrection(InCelsius(m_data->GetData(index)->Value[kTemperatureChannel], unit));
}

const char* ChCom::ArgumentUnit(unsigned kind) const {
  const ChSettings* now = WorkingChannel(m_channel);
  if (kind == kOffset) return now->Unit;
  if (kind != kAltitude) return nullptr;
  // An altitude is given in the altitude parameter's unit, which the
  // conversions relabel with the channel, when the values are in feet.
  if (!BeginsWith(now->Unit, "ft")) return "m";
  return now->Params.size() >= 2 ? now->Params[1].Unit : now->Unit;
}

// ---- Compensations -------------------------------------------------------

int ChCom::BaroCompensate(LoggerData* baro, unsigned bc, float factor) {
  if (!Ready() || baro == nullptr || !std::isfinite(factor) || !WorkingHolds(m_channel)) return kMisuse;
  const ChSettings* now = WorkingChannel(m_channel);
  const LoggerSettings* baroUnits = UnitSource(*baro);
  if (now == nullptr || !HasChannel(baroUnits, bc) || !SamplesHold(*baro, bc)) return kMisuse;
  const unsigned n = baro->GetNumData();
  if (n == 0) return kOutsideBaroSeries;

  // The barometric set is read into metres here and never written, so the
  // caller gets it back exactly as it was.
  const char* baroUnit = baroUnits->Channels[bc].Unit;
  std::vector<BaroPoint> series(n);
  bool rising = true;
  for (unsigned k = 0; k < n; ++k) {
    const LoggerLog& log = *baro->GetData(k);
    series[k] = {static_cast<int64_t>(log.TS_in_ms()), ToMetres(log.Value[bc], baroUnit)};
    if (k > 0 && series[k].t < series[k - 1].t) rising = false;
  }

  const RecordedColumn column{now->Unit, ShownAsLevel(now->Unit), GenerationHead()};
  if (column.shownAsLevel && !SamplesHold(*m_data, kTemperatureChannel)) return kMisuse;
  const TempClass temperatureUnit = TemperatureUnit();
  int result = 0;
  for (unsigned i = 0; i < m_data->GetNumData(); ++i) {
    LoggerLog& log = *m_data->GetData(i);
    float estimate = 0.0f;
    const BaroFit fit = BaroAt(series, rising, static_cast<int64_t>(log.TS_in_ms()), &estimate);
    if (fit == BaroFit::kTooEarly) {
      result = kOutsideBaroSeries;
      continue;
    }
    if (fit == BaroFit::kTooLate) {
      result = kOutsideBaroSeries;
      break;
    }
    if (fit == BaroFit::kNone) continue;
    // Only the samples that change go to metres and back, so the others
    // keep their exact values.
    const double w = column.shownAsLevel ? WaterDensityAt(i, temperatureUnit) : 1.0;
    log.Value[m_channel] = column.Write(column.Read(log.Value[m_channel], w) - static_cast<double>(factor) * estimate, w);
  }
  return result;
}

int ChCom::ManualCompensate(unsigned index, float value) {
  if (!Ready() || !std::isfinite(value) || !WorkingHolds(m_channel) || index >= m_data->GetNumData())
    return kMisuse;
  const double shift = static_cast<double>(value) - m_data->GetData(index)->Value[m_channel];
  for (unsigned i = 0; i < m_data->GetNumData(); ++i) {
    float& v = m_data->GetData(i)->Value[m_channel];
    v = static_cast<float>(v + shift);
  }
  return 0;
}

int ChCom::ManualCompensate(unsigned count, const unsigned indices[], const float values[]) {
  if (!Ready() || !WorkingHolds(m_channel)) return kMisuse;
  if (count == 0) return 0;
  if (indices == nullptr || values == nullptr) return kMisuse;
  const unsigned n = m_data->GetNumData();
  for (unsigned j = 0; j < count; ++j) {
    if (indices[j] >= n || !std::isfinite(values[j]) || (j > 0 && indices[j] < indices[j - 1])) return kMisuse;
  }
  // Every shift is taken before anything changes.
  std::vector<double> shifts(count);
  for (unsigned j = 0; j < count; ++j)
    shifts[j] = static_cast<double>(values[j]) - m_data->GetData(indices[j])->Value[m_channel];

  unsigned j = 0;
  for (unsigned i = 0; i < n; ++i) {
    if (j < count && indices[j] <= i) ++j;
    if (j == 0) continue;  // before the first reference
    float& v = m_data->GetData(i)->Value[m_channel];
    v = static_cast<float>(v + shifts[j - 1]);
  }
  return 0;
}

// A reading v in metres was made as v = (raw - Hc) / (W(T) D) + off from a
// raw head; the raw head is recovered and v recomputed with the new value.
// What the logger recorded decides the model, so a level is a level and a
// pressure a pressure in whichever unit they are shown; the parameters come
// from the source set, each read in its own unit. The values, their
// temperatures and the new value are read in the units the conversions so
// far gave the working data.
int ChCom::LevParamCompensate(unsigned kind, float value) {
  if (!Ready() || !std::isfinite(value) || !WorkingHolds(m_channel)) return kMisuse;
  const LoggerSettings* params = UnitSource(*m_source);
  const ChSettings* now = WorkingChannel(m_channel);
  if (!HasChannel(params, m_channel) || now == nullptr) return kMisuse;
  const ChSettings& recorded = params->Channels[m_channel];
  const std::vector<ChParam>& p = recorded.Params;

  double offset = p.empty() ? 0.0 : ToMetres(p[0].Value, p[0].Unit);
  float x = value;
  if (const char* given = ArgumentUnit(kind)) LevelUnitConToM(&x, given);

  double head;
  double density = 1.0;
  const double base = GenerationHead();  // what an offset compensation adds besides the new offset
  bool correct;
  const bool second = SecondGeneration();
  if (second) {
    correct = IsLengthUnit(recorded.Unit) && !p.empty();
    offset = correct ? offset + kSeaLevelHead : 0.0;
    head = correct ? kSeaLevelHead : 0.0;
  } else {
    offset += kFirstGenHead;
    head = p.size() >= 2 ? AtmosphericHead(ToMetres(p[1].Value, p[1].Unit)) : kSeaLevelHead;
    correct = !m_source->IsGustMarker();
    if (correct && p.size() >= 3) density = p[2].Value;
  }
  // The model divides by the density: a zero would leave nothing but NaN.
  const double divisor = kind == kOffset || kind == kAltitude ? density : x;
  if (divisor == 0.0 || !std::isfinite(divisor)) return kMisuse;
  const RecordedColumn column{now->Unit, ShownAsLevel(now->Unit), base};
  if (correct || column.shownAsLevel) {
    if (!SamplesHold(*m_data, kTemperatureChannel)) return kMisuse;
    if (second && WorkingChannel(kTemperatureChannel) == nullptr) return kMisuse;
  }
  const TempClass temperatureUnit = TemperatureUnit();

  const double newHead = AtmosphericHead(x);
  for (unsigned i = 0; i < m_data->GetNumData(); ++i) {
    LoggerLog& log = *m_data->GetData(i);
    const double water = correct || column.shownAsLevel ? WaterDensityAt(i, temperatureUnit) : 1.0;
    const double w = correct ? water : 1.0;
    const double raw = (column.Read(log.Value[m_channel], water) - offset) * w * density + head;
    double v;
    if (kind == kOffset) {
      v = (raw - head) / (w * density) + base + x;
    } else if (kind == kAltitude) {
      v = (raw - newHead) / (w * density) + offset;
    } else {
      v = (raw - head) / (w * x) + offset;
    }
    log.Value[m_channel] = column.Write(v, water);
  }
  return 0;
}

// The parameters are recorded in the working settings' channel 0, each in
// its own unit.
bool ChCom::CanRecordWaterColumn() const {
  return Ready() && HasChannel(m_settings.get(), kLevelChannel) && WorkingChannel(kLevelChannel) != nullptr;
}

int ChCom::OffsetCompensate(float offset) {
  if (!CanRecordWaterColumn()) return kMisuse;
  const int result = LevParamCompensate(kOffset, offset);
  if (result != 0) return result;
  ChSettings& level = m_settings->Channels[kLevelChannel];
  if (!level.Params.empty()) {
    // The offset goes into the channel's unit where that unit can carry it,
    // else it stays in its own; either way its number is the new offset
    // converted from the unit it was given in.
    ChParam& p0 = level.Params[0];
    if (OffsetFollows(level.Unit)) SetText(p0.Unit, level.Unit);
    SetLevelParamValue(&p0, offset, ArgumentUnit(kOffset));
  }
  return 0;
}

int ChCom::AltitudeCompensate(float altitude) {
  if (!CanRecordWaterColumn()) return kMisuse;
  const bool feet = BeginsWith(WorkingChannel(kLevelChannel)->Unit, "ft");
  const float low = feet ? kMinAltitudeFt : kMinAltitudeM;
  const float high = feet ? kMaxAltitudeFt : kMaxAltitudeM;
  if (!(altitude >= low && altitude <= high)) return kAltitudeOutOfRange;
  const int result = LevParamCompensate(kAltitude, altitude);
  if (result != 0) return result;
  RecordWaterColumn(kAltitude, altitude, 1.0f);
  return 0;
}

int ChCom::DensityCompensate(float density) {
  if (!CanRecordWaterColumn()) return kMisuse;
  if (!(density >= kMinDensity && density <= kMaxDensity)) return kDensityOutOfRange;
  const int result = LevParamCompensate(kDensity, density);
  if (result != 0) return result;
  RecordWaterColumn(kDensity, 0.0f, density);
  return 0;
}

// Records the new altitude or density in the working settings' channel 0,
// each parameter in its own unit: the altitude is converted from the unit it
// was given in, and the second generation moves the offset into the
// channel's unit only where that unit can carry it. The second generation
// keeps exactly offset, altitude and density; the first changes only the
// one parameter, where the list holds it.
void ChCom::RecordWaterColumn(unsigned kind, float altitude, float density) {
  LoggerSettings& s = *m_settings;
  if (s.HW_ID == kRainLoggerType) return;
  ChSettings& level = s.Channels[kLevelChannel];
  const char* given = ArgumentUnit(kAltitude);
  std::vector<ChParam>& p = level.Params;
  if (s.HW_Version >= kSecondGenHardware) {
    if (p.empty()) return;
    const ChParam offset = p[0];
    level.SetNumParam(3);
    p[0] = offset;
    if (OffsetFollows(level.Unit)) RelabelLevelParam(&p[0], level.Unit);
    SetWaterColumnParam(&p[1], "Altitude", BeginsWith(level.Unit, "ft") ? "ft" : "m", altitude);
    SetLevelParamValue(&p[1], altitude, given);
    SetWaterColumnParam(&p[2], "Density", "%", density);
    return;
  }
  if (kind == kAltitude) {
    if (p.size() >= 2) SetLevelParamValue(&p[1], altitude, given);
  } else if (p.size() >= 3) {
    p[2].Value = density;
    SetText(p[2].Unit, "%");
  }
}

void ChCom::RawWaterColumn() { RawWaterColumn(m_source); }

void ChCom::RawWaterColumn(LoggerData* set) {
  if (!CanConvertLevel(set)) return;
  const char* unit = UnitSource(*set)->Channels[m_channel].Unit;
  for (unsigned i = 0; i < set->GetNumData(); ++i) LevelUnitConToM(&set->GetData(i)->Value[m_channel], unit);
}

void ChCom::RestoreLevParam(LoggerData* first, LoggerData* second) {
  if (!CanConvertLevel(first) || !CanConvertLevel(second)) return;
  for (LoggerData* set : {first, second}) {
    const char* unit = UnitSource(*set)->Channels[m_channel].Unit;
    for (unsigned i = 0; i < set->GetNumData(); ++i) LevelUnitConFromM(&set->GetData(i)->Value[m_channel], unit);
  }
}

bool ChCom::CanConvertLevel(const LoggerData* set) const {
  return Ready() && set != nullptr && HasChannel(UnitSource(*set), m_channel) && SamplesHold(*set, m_channel);
}

// ---- Conductivity --------------------------------------------------------

int ChCom::SpecConConversion(float a) {
  if (!Ready() || !std::isfinite(a) || !WorkingHolds(m_channel) || !SamplesHold(*m_data, kTemperatureChannel))
    return kMisuse;
  const TempClass temperatureUnit = TemperatureUnit();
  for (unsigned i = 0; i < m_data->GetNumData(); ++i) {
    LoggerLog& log = *m_data->GetData(i);
    const double t = InCelsius(log.Value[kTemperatureChannel], temperatureUnit);
    log.Value[m_channel] = static_cast<float>((a * (kSpecConReferenceT - t) + 1.0) * log.Value[m_channel]);
  }
  ChSettings& ch = m_settings->Channels[m_channel];
  SetText(ch.Name, "Spec. Cond");
  if (ch.Params.empty()) ch.SetNumParam(1);
  SetText(ch.Params[0].Name, "Temperature_coefficient");
  ch.Params[0].Value = static_cast<float>(a * kPercent);
  SetText(ch.Params[0].Unit, "%");
  return 0;
}

int ChCom::SalinityConversion() {
  if (!Ready() || !WorkingHolds(m_channel) || !SamplesHold(*m_data, kTemperatureChannel)) return kMisuse;
  SalinityInputs in;
  if (!MakeSalinityInputs(WorkingChannel(m_channel), WorkingChannel(kLevelChannel), TemperatureUnit(),
                          m_source->GetLoggerSettings(), m_channel, &in))
    return kMisuse;
  for (unsigned i = 0; i < m_data->GetNumData(); ++i) {
    LoggerLog& log = *m_data->GetData(i);
    log.Value[m_channel] = ComputeSalinity(in, log, m_channel).S;
    log.Dp[m_channel] = kSalinityDp;
  }
  RelabelChannel(m_channel, "PSU");
  ChSettings& ch = m_settings->Channels[m_channel];
  ch.Dp = kSalinityDp;
  SetText(ch.Name, "Salinity");
  ch.SetNumParam(0);
  return 0;
}

float ChCom::SalinityTerm(unsigned index, SalinityPart part) const {
  SalinityTerms t;
  if (!Ready() || !SalinityAt(*m_data, WorkingChannel(m_channel), WorkingChannel(kLevelChannel), TemperatureUnit(),
                              m_source->GetLoggerSettings(), m_channel, index, &t))
    return 0.0f;
  switch (part) {
    case SalinityPart::kR:
      return t.R;
    case SalinityPart::kRT:
      return t.rT;
    case SalinityPart::kRp:
      return t.Rp;
    case SalinityPart::kRt:
      return t.Rt;
    case SalinityPart::kDeltaS:
      return t.deltaS;
  }
  return 0.0f;
}

float ChCom::Salinity_R(unsigned index) const { return SalinityTerm(index, SalinityPart::kR); }
float ChCom::Salinity_r_sub_t(unsigned index) const { return SalinityTerm(index, SalinityPart::kRT); }
float ChCom::Salinity_R_sub_p(unsigned index) const { return SalinityTerm(index, SalinityPart::kRp); }
float ChCom::Salinity_R_sub_t(unsigned index) const { return SalinityTerm(index, SalinityPart::kRt); }
float ChCom::Salinity_DeltaS(unsigned index) const { return SalinityTerm(index, SalinityPart::kDeltaS); }

// ---- Unit conversions ----------------------------------------------------

int ChCom::LevelUnitConvert(const char* unit, LoggerData* set) {
  if (!Ready() || unit == nullptr || set == nullptr || !SamplesHold(*set, m_channel)) return kMisuse;
  // The working values are in the unit the conversions so far gave them,
  // never the source's. Another set is read in the same unit, except into
  // a pressure unit, where it is read in its own.
  const bool working = set == m_data.get();
  const ChSettings* now =
      working || !IsExactPressureUnit(unit) ? WorkingChannel(m_channel) : ChannelOf(UnitSource(*set), m_channel);
  if (now == nullptr) return kMisuse;
  const char* from = now->Unit;

  // Pressure the logger recorded carries the atmosphere and a water column
  // whose density follows its temperature: in psi, kPa or bar the values
  // are that pressure, in any other unit the water level it gives. Crossing
  // between the two puts the correction in or takes it back out, so it is
  // never applied twice, nor to a level only shown in a pressure unit.
  const bool toLevel = ShownAsLevel(unit);
  const unsigned n = set->GetNumData();
  if (ShownAsLevel(from) == toLevel) {
    for (unsigned i = 0; i < n; ++i) LevelUnitCon(&set->GetData(i)->Value[m_channel], from, unit);
    return 0;
  }
  if (!CanRestoreWaterLevel(set)) return kMisuse;
  for (unsigned i = 0; i < n; ++i) LevelUnitConToM(&set->GetData(i)->Value[m_channel], from);
  CorrectWaterLevel(set, toLevel);
  for (unsigned i = 0; i < n; ++i) LevelUnitConFromM(&set->GetData(i)->Value[m_channel], unit);
  return 0;
}

int ChCom::LevelUnitConvert(const char* unit) {
  if (!Ready() || unit == nullptr || !HasChannel(m_settings.get(), m_channel)) return kMisuse;
  const int result = LevelUnitConvert(unit, m_data.get());
  if (result != 0) return result;
  // The second generation keeps the offset of a pressure channel as it is.
  const bool offsetFollows = OffsetFollows(unit);
  for (ChSettings* ch : ChannelDescriptions(m_channel)) {
    if (ch == nullptr) continue;
    SetText(ch->Unit, unit);
    std::vector<ChParam>& p = ch->Params;
    for (size_t k = offsetFollows ? 0 : 1; k < std::min<size_t>(p.size(), 2); ++k) RelabelLevelParam(&p[k], ch->Unit);
  }
  return 0;
}

bool ChCom::CanRestoreWaterLevel(const LoggerData* set) const {
  if (!Ready() || set == nullptr || set->GetLoggerSettings() == nullptr) return false;
  // The temperatures are the working data's, sample by sample.
  if (set->GetNumData() > m_data->GetNumData()) return false;
  if (!SamplesHold(*set, m_channel) || !SamplesHold(*m_data, kTemperatureChannel, set->GetNumData())) return false;
  const bool second = set->GetLoggerSettings()->HW_Version >= kSecondGenHardware;
  return !second || WorkingChannel(kTemperatureChannel) != nullptr;
}

// A head computed from pressure and the water level it gives, each into the
// other. The temperatures are the working data's, read in the unit they
// are in now.
void ChCom::CorrectWaterLevel(LoggerData* set, bool toLevel) const {
  const bool second = set->GetLoggerSettings()->HW_Version >= kSecondGenHardware;
  const double base = second ? kSeaLevelHead : kFirstGenHead;
  const TempClass temperatureUnit = TemperatureUnit();
  for (unsigned i = 0; i < set->GetNumData(); ++i) {
    const double w = WaterDensityAt(i, temperatureUnit);
    float& v = set->GetData(i)->Value[m_channel];
    v = static_cast<float>(toLevel ? LevelOfHead(v, w, base) : HeadOfLevel(v, w, base));
  }
}

int ChCom::LevWatCompRestore(LoggerData* set) {
  if (!CanRestoreWaterLevel(set)) return kMisuse;
  CorrectWaterLevel(set, true);
  return 0;
}

int ChCom::TemperatureUnitConvert(const char* unit) {
  if (!Ready() || unit == nullptr || !WorkingDescribes(m_channel)) return kMisuse;
  const TempClass from = ClassifyTemperature(WorkingChannel(m_channel)->Unit);
  const TempClass to = ClassifyTemperature(unit);
  if (from != to) {
    for (unsigned i = 0; i < m_data->GetNumData(); ++i)
      TemperatureUnitCon(&m_data->GetData(i)->Value[m_channel], from, to);
  }
  RelabelChannel(m_channel, unit);
  return 0;
}

int ChCom::CondUnitConvert(const char* unit) {
  if (!Ready() || unit == nullptr || !WorkingDescribes(m_channel)) return kMisuse;
  const char* from = WorkingChannel(m_channel)->Unit;
  const bool toMilli = BeginsWith(unit, kMilliSiemens) && BeginsWith(from, kMicroSiemens);
  const bool toMicro = BeginsWith(unit, kMicroSiemens) && BeginsWith(from, kMilliSiemens);
  if (toMilli || toMicro) {
    for (unsigned i = 0; i < m_data->GetNumData(); ++i) CondUnitCon(&m_data->GetData(i)->Value[m_channel], from, unit);
  }
  RelabelChannel(m_channel, unit);
  return 0;
}

// Rain is channel 0 with its calibration constant as the first parameter;
// the rain rate, channel 1, exists only in some loggers' sets.
int ChCom::RainUnitConvert(const char* unit) {
  constexpr unsigned kRainChannel = 0;
  constexpr unsigned kRateChannel = 1;
  if (!Ready() || unit == nullptr || !WorkingDescribes(kRainChannel)) return kMisuse;
  const char* from = WorkingChannel(kRainChannel)->Unit;
  const bool toInches = BeginsWith(unit, "in") && BeginsWith(from, "mm");
  const bool toMillimetres = BeginsWith(unit, "mm") && BeginsWith(from, "in");
  if (!toInches && !toMillimetres) return 0;
  // Inches are the one non-metric rain unit: from and to millimetres.
  const auto convert = [toInches](float* v) {
    if (toInches) {
      LevelUnitConFrom_mm(v, "in");
    } else {
      LevelUnitConTo_mm(v, "in");
    }
  };
  const bool hasRate = HasChannel(m_settings.get(), kRateChannel);
  for (unsigned i = 0; i < m_data->GetNumData(); ++i) {
    LoggerLog& log = *m_data->GetData(i);
    convert(&log.Value[kRainChannel]);
    if (hasRate && log.Value.size() > kRateChannel) convert(&log.Value[kRateChannel]);
  }
  // Each record's constant is in its own unit, which need not be that of
  // the working values: it converts only from the other system, and one of
  // neither keeps its number and unit.
  for (ChSettings* rain : ChannelDescriptions(kRainChannel)) {
    if (rain == nullptr || rain->Params.empty()) continue;
    ChParam& constant = rain->Params[0];
    const bool other = BeginsWith(constant.Unit, toInches ? "mm" : "in");
    const bool already = BeginsWith(constant.Unit, toInches ? "in" : "mm");
    if (other) convert(&constant.Value);
    if (other || already) SetText(constant.Unit, toInches ? "in" : "mm");
  }
  RelabelChannel(kRainChannel, toInches ? "in" : "mm");
  if (hasRate) RelabelChannel(kRateChannel, toInches ? "in/hr" : "mm/hr");
  return 0;
}
