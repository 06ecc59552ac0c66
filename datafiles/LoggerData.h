#pragma once
// The in-memory data set of one log: the samples in time order, with the
// settings records that describe them. The readers fill it and the
// compensation engine works on it.
#include <cstdint>
#include <memory>
#include <vector>

#include "logger/LoggerLog.h"
#include "logger/LoggerSettings.h"

// Owns what it holds: erasing or clearing deletes the samples, and so does
// destroying the array.
using ArrayOfLog = std::vector<std::unique_ptr<LoggerLog>>;

class LoggerData {
 public:
  // The record count comes from files and devices: room is reserved for at
  // most this many samples, and the set grows past it as samples arrive.
  static constexpr uint32_t kMaxReserve = 1048576;

  LoggerData();
  // Reserves room for the settings' record count (no samples are made).
  explicit LoggerData(LoggerSettings* settings);
  ~LoggerData();
  // The set owns its samples; a copy would have to say which of two sets
  // they belong to.
  LoggerData(const LoggerData&) = delete;
  LoggerData& operator=(const LoggerData&) = delete;

  // Sets the settings and the flag, deletes every sample and reserves room
  // for the new record count.
  void SetLoggerSettings(LoggerSettings* settings);
  LoggerSettings* GetLoggerSettings() const { return m_settings; }
  void SetComSettings(LoggerSettings* settings) { m_comSettings = settings; }
  LoggerSettings* GetComSettings() const { return m_comSettings; }
  void SetBaroSettings(LoggerSettings* settings) { m_baroSettings = settings; }
  LoggerSettings* GetBaroSettings() const { return m_baroSettings; }
  // True when the settings' model number begins with "Z1.5", the barometric
  // level logger.
  bool IsGustMarker() const { return m_baroLogger; }

  // Appends a deep copy; the caller keeps its record. A null record adds
  // nothing.
  void AddData(const LoggerLog* log);
  // Room for count samples in all, for a producer that knows how many it
  // adds; the set still grows past it.
  void Reserve(unsigned count);
  unsigned GetNumData() const { return static_cast<unsigned>(m_logs.size()); }
  // The sample at index, still owned by the set; nullptr past the end.
  LoggerLog* GetData(unsigned index) const;

 private:
  void TakeSettings(LoggerSettings* settings);

  LoggerSettings* m_settings;      // not owned
  LoggerSettings* m_comSettings;   // not owned, may be null
  LoggerSettings* m_baroSettings;  // not owned, may be null
  bool m_baroLogger;
  ArrayOfLog m_logs;
};
