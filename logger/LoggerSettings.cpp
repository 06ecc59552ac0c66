/*
 * Holds a logger's configuration: LoadDefSettings fills every scalar and text field with fixed
 * defaults and builds a level and a temperature channel, and the default constructor runs it. The
 * copy constructor builds those defaults and then assigns over them, so every member starts from a
 * defined value even though assignment leaves Schedule entries beyond the copied count untouched.
 * Channel storage is rebuilt only through SetSettingsCh, which the destructor also calls with
 * zero.
 */
#include "logger/LoggerSettings.h"

#include <cstring>

namespace {

constexpr int kMaxCount = 255;  // the count field is 8-bit
// Eight characters with no NUL, the full width of ModelNum; it is copied with memcpy, never as a
// string.
const char kDefaultModel[8] = {'Z', 'X', 'X', 'X', 'X', 'X', 'X', 'X'};

// Zero-fills the field, then copies at most size - 1 characters, so the result is always
// terminated and longer text is cut; size must be at least 1.
void SetText(char* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  std::strncpy(field, text, size - 1);
}

ChParam MakeParam(const char* name, const char* unit, float value, uint8_t dp) {
  ChParam p{};
  SetText(p.Name, sizeof p.Name, name);
  SetText(p.Unit, sizeof p.Unit, unit);
  p.Value = value;
  p.Dp = dp;
  return p;
}

}  // namespace

LoggerSettings::LoggerSettings() { LoadDefSettings(); }

LoggerSettings::LoggerSettings(const LoggerSettings& other) : LoggerSettings() { *this = other; }

LoggerSettings::~LoggerSettings() { SetSettingsCh(0); }

void LoggerSettings::LoadDefSettings() {
  std::memset(Location, 0, sizeof Location);
  SerialNum = -1;
  BatteryLevel = 0;
  HW_ID = 0;
  std::memcpy(ModelNum, kDefaultModel, sizeof ModelNum);
  std::memset(ProjectID, 0, sizeof ProjectID);
  Latitude = 43.0f;
  Longitude = 79.0f;
  SampleRate = 6000;
  SampleMode = 0;
  Mode2 = 7;
  Mode3 = 1;
  StartTime = 0;
  StopTime = 0;
  Flag = 0;
  EventCh = 1;
  EventThreshold = 0.0f;
  ScheduleCount = 0;
  StartAddress = 0;
  EndAddress = 0;
  NumLogs = 0;
  std::memset(Schedule, 0, sizeof Schedule);
  FW_Version = 0.0f;
  HW_Version = 0.0f;
  LastTime = 0;

  // Must come before the Channels[0] and Channels[1] references below, which index the freshly
  // built vector.
  SetSettingsCh(2);
  ChSettings& level = Channels[0];
  SetText(level.Name, sizeof level.Name, "Level");
  SetText(level.Unit, sizeof level.Unit, "m");
  level.Dp = 0;
  // Sized before Params[0..2] are written; the temperature channel gets no parameters here.
  level.SetNumParam(3);
  level.Params[0] = MakeParam("Offset", "m", 0.0f, 2);
  level.Params[1] = MakeParam("Altitude", "m", 0.0f, 2);
  level.Params[2] = MakeParam("Density", "kg/L", 1.0f, 2);
  ChSettings& temperature = Channels[1];
  SetText(temperature.Name, sizeof temperature.Name, "Temperature");
  SetText(temperature.Unit, sizeof temperature.Unit, "Deg C");
  temperature.Dp = 3;
}

void LoggerSettings::SetSettingsCh(int n) {
  if (n < 0) n = 0;
  if (n > kMaxCount) n = kMaxCount;
  Channels.clear();
  // shrink_to_fit releases the old storage before resize builds n default channels; for example, n
  // = 300 gives 255 channels and n = -1 gives none.
  Channels.shrink_to_fit();
  Channels.resize(static_cast<size_t>(n));
  NumChannel = static_cast<uint8_t>(n);
}

LoggerSettings& LoggerSettings::operator=(const LoggerSettings& other) {
  if (this == &other) return *this;
  std::memcpy(Location, other.Location, sizeof Location);
  SerialNum = other.SerialNum;
  BatteryLevel = other.BatteryLevel;
  NumChannel = other.NumChannel;
  HW_ID = other.HW_ID;
  std::memcpy(ModelNum, other.ModelNum, sizeof ModelNum);
  std::memcpy(ProjectID, other.ProjectID, sizeof ProjectID);
  Latitude = other.Latitude;
  Longitude = other.Longitude;
  SampleRate = other.SampleRate;
  SampleMode = other.SampleMode;
  Mode2 = other.Mode2;
  Mode3 = other.Mode3;
  StartTime = other.StartTime;
  StopTime = other.StopTime;
  Flag = other.Flag;
  EventCh = other.EventCh;
  EventThreshold = other.EventThreshold;
  StartAddress = other.StartAddress;
  EndAddress = other.EndAddress;
  NumLogs = other.NumLogs;
  // The count comes from device memory and may exceed the array.
  const int items = other.ScheduleCount < kMaxSchedule ? other.ScheduleCount : kMaxSchedule;
  // With a stored count of 40, 30 items are copied and ScheduleCount becomes 30; entries of this
  // object beyond the copied count keep their previous contents.
  std::memcpy(Schedule, other.Schedule, sizeof(ScheduleItem) * static_cast<size_t>(items));
  ScheduleCount = static_cast<uint8_t>(items);
  Channels = other.Channels;
  FW_Version = other.FW_Version;
  HW_Version = other.HW_Version;
  LastTime = other.LastTime;
  return *this;
}
