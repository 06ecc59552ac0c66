/*
 * Formatting helpers for the "Datalogger Information" labels. Fixed gives every number a '.' point
 * through FromCDouble, and DeviceText turns fixed-width device fields into text. ReadingLabelTexts
 * maps the parsed reading items onto the three labels, and FormatDiagTexts builds every diagnostic
 * string together with the flags that say which ones to show, based on logger type and firmware.
 */
#include "apps/sondwell/DiagLabels.h"

#include <algorithm>

#include <wx/intl.h>

#include "ui/DeviceText.h"
#include "logger/CQ_Utility.h"

namespace {

constexpr size_t kModelWidth = sizeof(LoggerSettings::ModelNum);
constexpr size_t kIdentityModelWidth = sizeof(struct_K_cmd_param::Model);
constexpr size_t kChannelNameWidth = sizeof(ChSettings::Name);
constexpr size_t kItemUnitWidth = sizeof(struct_CQ_Data::Unit);
constexpr int kDefaultDecimals = 5;

// Fixed-point with `decimals` places and '.' as the point.
wxString Fixed(double value, int decimals) { return wxString::FromCDouble(value, decimals); }

}  // namespace

wxString SerialNumberText(int32_t serial) {
  return _("Serial Number: ") + wxString::Format("%d", static_cast<int>(serial));
}

wxString ModelNumberText(const LoggerSettings& settings) {
  // A rain logger shows a fixed name instead of its model field.
  const wxString model = settings.HW_ID == kTypeRain ? wxString("Dropmarker")
                                                     : DeviceText(settings.ModelNum, kModelWidth);
  return _("Model Number: ") + model;
}

wxString FirmwareVersionText(const struct_K_cmd_param& identity) {
  // The identity's model text follows the three-decimal version directly, with no separator.
  return _("Firmware Version: ") + Fixed(identity.FW_Version, 3) +
         DeviceText(identity.Model, kIdentityModelWidth);
}

wxString BatteryVoltageText(const struct_K_cmd_param& identity) {
  return _("Battery Voltage: ") + Fixed(identity.Battery_Voltage, 2) + " Volt";
}

wxString ChargeLevelText(const struct_K_cmd_param& identity) {
  return _("Charge Level: ") + Fixed(identity.Battery_Charge, 2) + " mAH";
}

wxString ReadingText(const ChSettings& channel, const struct_CQ_Data& item) {
  // A channel with zero decimal places is shown with 5. For example, Dp 2 gives "1.23", while Dp 0
  // gives "1.23000".
  const int decimals = channel.Dp == 0 ? kDefaultDecimals : channel.Dp;
  return DeviceText(channel.Name, kChannelNameWidth) + ": " + Fixed(item.Value(), decimals) +
         DeviceText(item.Unit, kItemUnitWidth);
}

std::array<std::optional<wxString>, kReadingLabels> ReadingLabelTexts(
    const LoggerSettings& settings, const struct_CQ_Data* items) {
  std::array<std::optional<wxString>, kReadingLabels> texts;
  // The count is the device's; only the channels held and the items parsed
  // into can be read.
  const int channels = std::min({static_cast<int>(settings.NumChannel),
                                 static_cast<int>(settings.Channels.size()), kReadingItems});
  // With five channels, label 2 is written for channels 2, 3 and 4 in turn, so it ends with
  // channel 4's text.
  for (int i = 0; i < channels; ++i) {
    texts[std::min(i, kReadingLabels - 1)] = ReadingText(settings.Channels[i], items[i]);
  }
  return texts;
}

bool ShowsElapsedTime(uint8_t type, float firmware) {
  // Scaling to thousandths and rounding turns the cut-offs into integer compares, so a float such
  // as 2.006 compares as 2006 instead of a value just below it.
  const int r = Round(firmware * 1000.0f);
  switch (type) {
    case kTypeLevel:
    case kTypePetite: return r <= 2006;
    case kTypeConductivity: return r <= 2002;
    case kTypeRain: return r <= 1004;
    // Unknown types never show elapsed time.
    default: return false;
  }
}

DiagTexts FormatDiagTexts(uint8_t type, float firmware, const struct_diag_info& diag) {
  DiagTexts t;
  // Every text is built whatever the type; only the flags decide which ones are displayed.
  t.showExtremes = type != kTypeRain;
  t.maxTemperature = _("Max. Record Temperature: ") + Fixed(diag.MaxTemperature, 3) + " Deg C";
  t.minTemperature = _("Min. Record Temperature: ") + Fixed(diag.MinTemperature, 3) + " Deg C";
  t.maxPressure = _("Max. Record Pressure: ") + Fixed(diag.MaxPressure, 3) + " psi";
  t.showConductivity = type == kTypeConductivity;
  t.maxConductivity = _("Max. Record Conductivity: ") + Fixed(diag.MaxConductivity, 3) + " uS/cm";
  t.elapsed = ShowsElapsedTime(type, firmware);
  t.estimate = _("Estimate of data logs: ") + wxString::Format("%u", diag.EstimatedLogs);
  t.elapsedTime = _("Elapsed Time: ") + wxString::Format("%u second(s)", diag.ElapsedTime);
  return t;
}
