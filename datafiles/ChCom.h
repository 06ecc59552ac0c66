#pragma once
// The compensation engine: corrects one channel of a downloaded data set on a
// private copy of it. It subtracts a barometric reference series, shifts the
// series to reference readings, recomputes levels for a new offset, altitude
// or water density with a water-column model (atmospheric head and the
// density of water at the sample's temperature), derives specific
// conductance and practical salinity, and converts level, temperature,
// conductivity and rain units.
//
// Build it on a data set and a channel, call compensations and conversions
// (each builds on the working data the previous one left), then take the
// result from GetComData and GetComSettings. The caller's set is never
// written, except by the operations that take a set and convert it in place
// (RawWaterColumn, RestoreLevParam, the two-argument LevelUnitConvert and
// LevWatCompRestore); without one, RawWaterColumn converts the source itself.
//
// The working values are in the unit of the compensation copy when the
// source has compensation settings, else in that of the working settings.
// Every operation reads a unit of the working data there, and every
// conversion starts from it and relabels both, so compensations and
// conversions may follow each other in any order. What the logger recorded
// (the source's own unit) decides what the values are: a level stays a
// level and a pressure a pressure in whichever unit they are shown, so a
// compensation gives the same result in every unit. The compensations take
// their parameters from the source set, which never changes: make at most
// one compensation of each kind per SetDataSource. A parameter they record
// keeps its number in its own unit.
//
// Every int operation checks its arguments and the sets first; misuse (no
// source, a channel a set or a sample does not hold, an index outside the
// samples, a null array or set) returns -10 and changes nothing.
#include <array>
#include <cstdint>
#include <memory>

#include "datafiles/LoggerData.h"
#include "logger/CQ_Utility.h"
#include "logger/LoggerSettings.h"

class ChCom {
 public:
  static constexpr int kMisuse = -10;
  // A sample 3 hours or more outside the barometric series.
  static constexpr int kOutsideBaroSeries = -520;
  static constexpr int kAltitudeOutOfRange = -523;
  static constexpr int kDensityOutOfRange = -610;

  // What LevParamCompensate recomputes.
  static constexpr unsigned kOffset = 0;
  static constexpr unsigned kAltitude = 1;
  static constexpr unsigned kDensity = 2;

  ChCom();
  ChCom(LoggerData* source, unsigned channel);
  ~ChCom();
  // The engine owns its copies.
  ChCom(const ChCom&) = delete;
  ChCom& operator=(const ChCom&) = delete;

  // Rebuilds the working copies from the source: its logger settings, its
  // compensation settings (when it has them) and every sample. A null source,
  // one without logger settings, or the engine's own working data leaves the
  // engine as it was.
  void SetDataSource(LoggerData* source, unsigned channel);
  void SetComChannel(unsigned channel);

  // Density of pure water at T degrees Celsius relative to its maximum
  // (Thiesen); 1 at 3.9863.
  static float Water_TemperatureCorrection(float T);

  // Subtracts factor x the barometric value at each sample's time (linear
  // between barometric samples, extrapolated up to 3 hours outside them),
  // in metres of water, from channel c. Channel bc of the barometric set is
  // read in that set's own unit and never written. -520 when a sample lies 3
  // hours or more before the first barometric sample (it is left, the others
  // go on) or after the last (it and all later ones are left); also for an
  // empty barometric set, which changes nothing.
  int BaroCompensate(LoggerData* baro, unsigned bc, float factor);
  // Shifts every sample so that sample index reads value.
  int ManualCompensate(unsigned index, float value);
  // Shifts piecewise: each reference (indices rising) applies from its own
  // sample until the next; samples before the first stay.
  int ManualCompensate(unsigned count, const unsigned indices[], const float values[]);
  // Recomputes channel c for a new offset, altitude or density (kOffset,
  // kAltitude, kDensity; any other kind is density).
  int LevParamCompensate(unsigned kind, float value);
  // The three with the new value recorded in the working settings' channel 0.
  int OffsetCompensate(float offset);
  // -523: outside -1000..16400 ft or -300..5000 m, nothing changed.
  int AltitudeCompensate(float altitude);
  // -610: outside 0.89999..1.10001, nothing changed.
  int DensityCompensate(float density);

  // Channel c of the set into metres of water, in place, from the set's
  // unit source; without a set, the source set itself.
  void RawWaterColumn();
  void RawWaterColumn(LoggerData* set);
  // Channel c of both sets back from metres into each set's unit.
  void RestoreLevParam(LoggerData* first, LoggerData* second);
  // Stored; nothing reads them.
  void SetPostAltitude(float a, float b, float c);

  LoggerData* GetComData() const { return m_data.get(); }
  LoggerSettings* GetComSettings() const { return m_settings.get(); }
  // Null when the source has no compensation settings. The conversions
  // relabel it with the working settings.
  LoggerSettings* GetOrigComSettings() const { return m_comCopy.get(); }

  // Conductivity (channel c) referred to 25 degrees Celsius:
  // C x (1 + a (25 - T)); a is recorded in percent as the channel's first
  // parameter and the channel is named "Spec. Cond".
  int SpecConConversion(float a);
  // Practical salinity (PSS-78) in "PSU" in place of the conductivity, with
  // the pressure from the level channel 0 and temperature channel 1.
  int SalinityConversion();
  // The salinity terms at one working sample; 0 for an index outside the
  // samples or when the engine cannot compute them.
  float Salinity_R(unsigned index) const;
  float Salinity_r_sub_t(unsigned index) const;
  float Salinity_R_sub_p(unsigned index) const;
  float Salinity_R_sub_t(unsigned index) const;
  float Salinity_DeltaS(unsigned index) const;

  // Channel c of the set into unit. The set's values are read in the unit
  // of the working values; only into psi, kPa, bar or mbar is a set other
  // than the working data read in its own unit source's. Where the source's
  // own unit is psi, kPa or bar, the logger recorded pressure: values in a
  // pressure unit are that pressure and a level made from them gets the
  // water-temperature correction (LevWatCompRestore), taken back out on the
  // way into a pressure unit again. A level of any other source only
  // changes unit. The set's channel 1 temperatures are those of the working
  // data.
  int LevelUnitConvert(const char* unit, LoggerData* set);
  // The same on the working data, with channel c and its offset and
  // altitude parameters relabelled in the working settings and in the
  // compensation copy.
  int LevelUnitConvert(const char* unit);
  // Heads computed from pressure into water levels, with the temperature of
  // the working sample of the same index. -10 for a set longer than the
  // working data.
  int LevWatCompRestore(LoggerData* set);
  // Between Celsius and Fahrenheit; a unit of neither class only relabels.
  int TemperatureUnitConvert(const char* unit);
  // Between "mS/cm" and "\xB5S/cm"; any other unit only relabels.
  int CondUnitConvert(const char* unit);
  // The rain logger's rain (channel 0), rain rate (channel 1, when there is
  // one) and calibration constant between "mm" and "in".
  int RainUnitConvert(const char* unit);

 private:
  enum class SalinityPart { kR, kRT, kRp, kRt, kDeltaS };

  bool Ready() const;
  // The working settings and every working sample hold the channel.
  bool WorkingHolds(unsigned channel) const;
  // What the working values of a channel are: the compensation copy's
  // channel when there is a copy, else the working settings'; null when
  // that settings record lacks the channel.
  const ChSettings* WorkingChannel(unsigned channel) const;
  // WorkingHolds, and the unit of the working values is known.
  bool WorkingDescribes(unsigned channel) const;
  // The working settings' and the compensation copy's channel, each where
  // it is held: what a conversion relabels.
  std::array<ChSettings*, 2> ChannelDescriptions(unsigned channel);
  void RelabelChannel(unsigned channel, const char* unit);
  bool SecondGeneration() const;
  // The head the generation's levels carry over the water column: 10.3351
  // in the second generation, 0.8351 in the first.
  double GenerationHead() const;
  // A unit the offset moves into with the channel.
  bool OffsetFollows(const char* unit) const;
  // The source's own unit of channel c (psi, kPa or bar) says the logger
  // recorded pressure.
  bool RecordedPressure() const;
  // Values in this unit are a water level made from recorded pressure.
  bool ShownAsLevel(const char* unit) const;
  // The class of the unit the working temperatures are in now.
  TempClass TemperatureUnit() const;
  // W(T) at the temperature of a working sample.
  double WaterDensityAt(unsigned index, TempClass unit) const;
  // The unit a compensation's new value is given in: an offset in the unit
  // of the working values, an altitude in feet when they are in feet and
  // else in metres; null for a density.
  const char* ArgumentUnit(unsigned kind) const;
  bool CanRecordWaterColumn() const;
  void RecordWaterColumn(unsigned kind, float altitude, float density);
  bool CanConvertLevel(const LoggerData* set) const;
  bool CanRestoreWaterLevel(const LoggerData* set) const;
  // Heads computed from pressure into water levels, or (toLevel false) back.
  void CorrectWaterLevel(LoggerData* set, bool toLevel) const;
  float SalinityTerm(unsigned index, SalinityPart part) const;

  LoggerData* m_source;
  unsigned m_channel;
  // Declared before the working data, which points at them, so they outlive it.
  std::unique_ptr<LoggerSettings> m_settings;
  std::unique_ptr<LoggerSettings> m_comCopy;
  std::unique_ptr<LoggerData> m_data;
  float m_postAltitude[3];
};
