/*
 * Implements the sample set: both constructors and SetLoggerSettings go through TakeSettings,
 * which stores the settings pointer, sets the barometric flag from the model number and reserves a
 * capped amount of room. AddData appends deep copies, and GetData bounds-checks.
 */
#include "datafiles/LoggerData.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr char kBaroModel[] = "Z1.5";
constexpr size_t kBaroModelLen = sizeof(kBaroModel) - 1;

bool IsBaroModel(const LoggerSettings* settings) {
  if (settings == nullptr) return false;
  // ModelNum is not terminated: compare within its length.
  static_assert(sizeof(settings->ModelNum) >= kBaroModelLen, "model number field too short");
  // Only the first four bytes are compared, so a model number such as "Z1.5x" also counts as
  // barometric.
  return std::memcmp(settings->ModelNum, kBaroModel, kBaroModelLen) == 0;
}
}  // namespace

LoggerData::LoggerData() : m_settings(nullptr), m_comSettings(nullptr), m_baroSettings(nullptr), m_baroLogger(false) {}

LoggerData::LoggerData(LoggerSettings* settings) : LoggerData() { TakeSettings(settings); }

LoggerData::~LoggerData() = default;

void LoggerData::SetLoggerSettings(LoggerSettings* settings) {
  m_logs.clear();
  TakeSettings(settings);
}

void LoggerData::TakeSettings(LoggerSettings* settings) {
  m_settings = settings;
  m_baroLogger = IsBaroModel(settings);
  // A record count of 5,000,000 reserves only 1,048,576 slots, and a count of 0 reserves nothing.
  if (settings != nullptr && settings->NumLogs != 0)
    m_logs.reserve(std::min<size_t>(settings->NumLogs, kMaxReserve));
}

void LoggerData::AddData(const LoggerLog* log) {
  if (log == nullptr) return;
  m_logs.push_back(std::make_unique<LoggerLog>(*log));
}

void LoggerData::Reserve(unsigned count) { m_logs.reserve(count); }

LoggerLog* LoggerData::GetData(unsigned index) const {
  if (index >= m_logs.size()) return nullptr;
  return m_logs[index].get();
}
