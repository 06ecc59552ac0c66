/*
 * Checks the self-test rows: which of the twelve rows show, and whether each shows a check or a
 * cross, for a given hardware version, logger type and pair of result bytes. It also checks each
 * row's dot-padded label. Render flattens the states from SelfTestRowStates into one character per
 * row, so a whole layout compares as one string.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/sondwell/SelfTestRows.h"

namespace {

// 's' = shown with a check, 'x' = shown with a cross, '-' = hidden; rows 1-12.
std::string Render(const std::array<RowState, kSelfTestRows>& states) {
  std::string out;
  // A hidden row gives '-' even when its cross is set.
  for (const RowState& s : states) out += !s.shown ? '-' : (s.cross ? 'x' : 's');
  return out;
}

TEST(SelfTestRows, ShownRowsAndMarksFollowHardwareTypeAndResultBits) {
  const struct {
    float hw;
    uint8_t type;
    uint8_t b0, b1;
    std::string rows;
  } table[] = {
      {2.0f, 0, 0x00, 0x00, "sssssssss-s-"},
      {2.0f, 0, 0x00, 0x80, "sssssssxs-s-"},
      {3.0f, 0, 0x00, 0x00, "sss-s-ss--s-"},
      {3.0f, 0, 0x0F, 0xFF, "xxx-x-xx--x-"},
      {2.0f, 60, 0x02, 0x00, "sssssssssxs-"},
      {2.0f, 30, 0x00, 0x00, "ssssss------"},
      {3.0f, 30, 0x00, 0x00, "sss-s-------"},
      {2.0f, 50, 0x00, 0x00, "sssssssss-s-"},
      // Bit 11 (leak detection) reaches only the report.
      {2.0f, 0, 0x08, 0x00, "sssssssss-s-"},
      {2.999f, 0, 0x01, 0x01, "xsssssssx-s-"},
  };
  // The cases show that b1 holds result bits 0-7 for rows 1-8, and b0 holds bits 8-11 for rows
  // 9-12. For example, b1 0x80 crosses row 8 and b0 0x02 crosses row 10. Hardware 2.999 still gets
  // the hardware-2 layout.
  for (const auto& c : table) {
    SCOPED_TRACE(testing::Message() << "hw " << c.hw << " type " << int(c.type));
    const uint8_t result[2] = {c.b0, c.b1};
    EXPECT_EQ(Render(SelfTestRowStates(c.hw, c.type, result)), c.rows);
  }
}

TEST(SelfTestRows, LabelsArePaddedWithExactlyTheirDots) {
  const struct {
    const char* name;
    size_t dots;
  } table[] = {
      {"Battery Voltage Test", 41}, {"Program Memory Test", 40}, {"Calibration Memory Test", 37},
      {"External FRAM Test", 42},   {"EEPROM Test #1", 45},      {"EEPROM Test #2", 45},
      {"Temperature Sensor Test", 35}, {"Pressure Sensor Test", 40}, {"EEPROM Test #3", 45},
      {"Conductivity Sensor Test", 34}, {"Bootloader Test", 45},  {"Leak Dectection Test", 39},
  };
  for (int row = 0; row < kSelfTestRows; ++row) {
    SCOPED_TRACE(row + 1);
    const wxString expected = wxString(table[row].name) + wxString('.', table[row].dots);
    EXPECT_EQ(SelfTestRowLabel(row, 2.0f), expected);
    // Only the fifth row (index 4) changes its name from hardware 3.0 on, so the two expectations
    // after the loop check it on its own.
    if (row != 4) {
      EXPECT_EQ(SelfTestRowLabel(row, 3.0f), expected);
    }
  }
  EXPECT_EQ(SelfTestRowLabel(4, 3.0f), "Logging Memory Test " + wxString('.', 39));
  EXPECT_EQ(SelfTestRowLabel(4, 2.999f), "EEPROM Test #1" + wxString('.', 45));
}

}  // namespace
