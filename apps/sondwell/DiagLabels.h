#pragma once
// The texts of the "Datalogger Information" labels, from the records an
// attach and the diagnostic reads fill. Numbers are written with '.' as the
// decimal point whatever the locale; device texts go through DeviceText.
#include <array>
#include <cstdint>
#include <optional>

#include <wx/string.h>

#include "logger/LoggerSettings.h"
#include "logger/WQ_func.h"

wxString SerialNumberText(int32_t serial);
// "Dropmarker" for a rain logger, else the 8-byte model field.
wxString ModelNumberText(const LoggerSettings& settings);
wxString FirmwareVersionText(const struct_K_cmd_param& identity);
wxString BatteryVoltageText(const struct_K_cmd_param& identity);
wxString ChargeLevelText(const struct_K_cmd_param& identity);

// Items a real-time reading is parsed into: more than any reply holds (a
// 128-byte payload has at most 127 tokens).
constexpr int kReadingItems = 128;
constexpr int kReadingLabels = 3;

// One channel's reading: its name, ": ", the value with the channel's decimal
// places (5 when it has none), then the unit.
wxString ReadingText(const ChSettings& channel, const struct_CQ_Data& item);

// The texts of the three reading labels after a reading into `items`
// (kReadingItems of them): channel 0 goes to label 0, channel 1 to label 1,
// every further channel to label 2. A label no channel reaches has no value
// and keeps its text.
std::array<std::optional<wxString>, kReadingLabels> ReadingLabelTexts(
    const LoggerSettings& settings, const struct_CQ_Data* items);

// True when the logger's firmware is old enough for its type that its
// counter is an elapsed time rather than an estimate of logs.
bool ShowsElapsedTime(uint8_t type, float firmware);

struct DiagTexts {
  bool showExtremes;  // temperature and pressure; not on a rain logger
  wxString maxTemperature;
  wxString minTemperature;
  wxString maxPressure;
  bool showConductivity;  // conductivity loggers only
  wxString maxConductivity;
  bool elapsed;  // show the elapsed time in place of the estimate
  wxString estimate;
  wxString elapsedTime;
};

DiagTexts FormatDiagTexts(uint8_t type, float firmware, const struct_diag_info& diag);
