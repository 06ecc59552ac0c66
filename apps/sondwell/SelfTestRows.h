#pragma once
// The rows of the "Self-Test Results" group: which test each row shows, where
// its result bit lies, and when the row is shown after a run.
#include <array>
#include <cstdint>

#include <wx/string.h>

constexpr int kSelfTestRows = 12;

enum class RowShown {
  Always,
  FirstGeneration,          // hardware version below 3.0
  NotRain,                  // type code other than 30
  FirstGenerationNotRain,
  Conductivity,             // type code 60
  Never,                    // its bit reaches only the report
};

struct SelfTestRow {
  const char* label;  // padded with dots so the marks line up
  const char* hint;   // never shown
  int byte;           // result byte holding the row's bit
  int bit;            // set = the test failed
  RowShown shown;
};

// The twelve rows, in the order they stand in the window.
extern const std::array<SelfTestRow, kSelfTestRows> kSelfTestRowTable;

// Row 5 on loggers of hardware 3.0 and above, which have logging memory in
// place of the first EEPROM.
extern const char kLoggingMemoryLabel[];

struct RowState {
  bool shown;
  bool cross;  // shown with the cross mark: the test failed
};

// Each row's state after a successful run on a logger of hardware version
// `hw` and type `type` that answered the two result bytes.
std::array<RowState, kSelfTestRows> SelfTestRowStates(float hw, uint8_t type,
                                                      const uint8_t result[2]);

// Whether row `row`'s (0-based) result bit is set: its test failed.
bool SelfTestRowFailed(int row, const uint8_t result[2]);

// The label of row `row` (0-based) for hardware version `hw`, translated.
wxString SelfTestRowLabel(int row, float hw);
