#pragma once
// The settings of a logger or of one stored log, with its channels.
#include <cstdint>
#include <vector>

#include "logger/ChSettings.h"

struct ScheduleItem {
  uint32_t Rate;      // units of 10 ms; 0xFFFFFFFF marks a pause
  uint32_t Duration;  // seconds
};

class LoggerSettings {
 public:
  static constexpr int kMaxSchedule = 30;
  static constexpr uint32_t kPauseRate = 0xFFFFFFFFu;

  LoggerSettings();
  LoggerSettings(const LoggerSettings& other);
  LoggerSettings& operator=(const LoggerSettings& other);
  ~LoggerSettings();

  // The defaults, with the two default channels.
  void LoadDefSettings();
  // Replaces the channels by n default channels and sets the count to n
  // (n is kept within 0..255, the range of the count).
  void SetSettingsCh(int n);

  char Location[32];
  int32_t SerialNum;
  uint8_t BatteryLevel;
  // Copied as it stands; Channels governs every loop. A count read from a
  // device goes through SetSettingsCh.
  uint8_t NumChannel;
  uint8_t HW_ID;          // type code of the logger family
  char ModelNum[8];       // not terminated: copy with its length
  char ProjectID[32];
  float Latitude;
  float Longitude;
  uint32_t SampleRate;    // units of 10 ms
  uint8_t SampleMode;
  uint8_t Mode2;
  uint8_t Mode3;
  uint32_t StartTime;     // seconds since 1970-01-01
  uint32_t StopTime;
  uint8_t Flag;
  uint8_t EventCh;
  float EventThreshold;
  uint8_t ScheduleCount;  // items of Schedule in use, at most kMaxSchedule
  uint32_t StartAddress;
  uint32_t EndAddress;
  uint32_t NumLogs;
  ScheduleItem Schedule[kMaxSchedule];
  std::vector<ChSettings> Channels;
  float FW_Version;
  float HW_Version;
  uint32_t LastTime;
};
