/*
 * Decides each self-test row's visibility and failure from a fixed table: hardware below 3.0
 * counts as first generation, the type code picks the rain and conductivity rows, and each row's
 * byte and bit index into the two result bytes.
 */
#include "apps/sondwell/SelfTestRows.h"

#include <wx/intl.h>

#include "logger/WQ_func.h"

namespace {
const char kSendReport[] = wxTRANSLATE("Send Test Report to IXA");
constexpr float kSecondGeneration = 3.0f;
}  // namespace

// The result word is byte 0 high: byte 1 carries word bits 0-7, byte 0 bits
// 8-11.
const std::array<SelfTestRow, kSelfTestRows> kSelfTestRowTable = {{
    {wxTRANSLATE("Battery Voltage Test........................................."), kSendReport, 1,
     0, RowShown::Always},
    {wxTRANSLATE("Program Memory Test........................................"),
     wxTRANSLATE("Upgrade Firmware to the Latest Version"), 1, 1, RowShown::Always},
    {wxTRANSLATE("Calibration Memory Test....................................."),
     wxTRANSLATE("Contact IXA for instruction to restoring Calibration Data"), 1, 2,
     RowShown::Always},
    {wxTRANSLATE("External FRAM Test.........................................."), kSendReport, 1,
     3, RowShown::FirstGeneration},
    {wxTRANSLATE("EEPROM Test #1............................................."), kSendReport, 1,
     4, RowShown::Always},
    {wxTRANSLATE("EEPROM Test #2............................................."), kSendReport, 1,
     5, RowShown::FirstGeneration},
    {wxTRANSLATE("Temperature Sensor Test..................................."), kSendReport, 1,
     6, RowShown::NotRain},
    {wxTRANSLATE("Pressure Sensor Test........................................"), kSendReport, 1,
     7, RowShown::NotRain},
    {wxTRANSLATE("EEPROM Test #3............................................."), kSendReport, 0,
     0, RowShown::FirstGenerationNotRain},
    {wxTRANSLATE("Conductivity Sensor Test.................................."), kSendReport, 0,
     1, RowShown::Conductivity},
    {wxTRANSLATE("Bootloader Test............................................."), kSendReport, 0,
     2, RowShown::NotRain},
    {wxTRANSLATE("Leak Dectection Test......................................."), kSendReport, 0,
     3, RowShown::Never},
}};

const char kLoggingMemoryLabel[] =
    wxTRANSLATE("Logging Memory Test .......................................");

std::array<RowState, kSelfTestRows> SelfTestRowStates(float hw, uint8_t type,
                                                      const uint8_t result[2]) {
  const bool firstGeneration = hw < kSecondGeneration;
  const bool rain = type == kTypeRain;
  std::array<RowState, kSelfTestRows> states{};
  for (int i = 0; i < kSelfTestRows; ++i) {
    const SelfTestRow& row = kSelfTestRowTable[i];
    bool shown = false;
    // For example, hardware 3.2 with type 30 leaves rows 0, 1, 2 and 4 shown: second generation
    // hides rows 3, 5 and 8, rain hides rows 6, 7 and 10, row 9 needs type 60, and row 11 is never
    // shown.
    switch (row.shown) {
      case RowShown::Always: shown = true; break;
      case RowShown::FirstGeneration: shown = firstGeneration; break;
      case RowShown::NotRain: shown = !rain; break;
      case RowShown::FirstGenerationNotRain: shown = firstGeneration && !rain; break;
      case RowShown::Conductivity: shown = type == kTypeConductivity; break;
      case RowShown::Never: shown = false; break;
    }
    // Hidden rows still get their failure bit in cross; only shown keeps their mark out of view.
    states[i] = {shown, SelfTestRowFailed(i, result)};
  }
  return states;
}

wxString SelfTestRowLabel(int row, float hw) {
  // Row index 4 is EEPROM Test #1, which loggers of the second generation name logging memory
  // instead.
  constexpr int kMemoryRow = 4;
  if (row == kMemoryRow && hw >= kSecondGeneration) return wxGetTranslation(kLoggingMemoryLabel);
  return wxGetTranslation(kSelfTestRowTable[row].label);
}

bool SelfTestRowFailed(int row, const uint8_t result[2]) {
  // A row out of range reports no failure rather than reading past the table.
  if (row < 0 || row >= kSelfTestRows) return false;
  const SelfTestRow& entry = kSelfTestRowTable[row];
  // For example, row 8 reads byte 0 bit 0, so the result {0x01, 0x00} marks only EEPROM Test #3 as
  // failed.
  return ((result[entry.byte] >> entry.bit) & 1) != 0;
}
