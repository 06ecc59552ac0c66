// The report texts without a window: the calibration record's lines, its
// date for every 32-bit value, the diagnostic report's order and conditions,
// and the contact dialog's check.
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/sondwell/CreateReport.h"
#include "apps/sondwell/DiagReport.h"
#include "logger/CXQ_Cal_Record.h"

namespace {

// Writes the low `bytes` bytes of value, most significant first. For example, 300 with bytes 2
// gives 0x01, 0x2C.
void PutBig(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = uint8_t(value >> (8 * (bytes - 1 - i)));
}

// Layout the record is read with: seconds at 0, three floats at 4, 8 and 12, three 2-byte
// references at 16, 18 and 20, and three 3-byte readings at 24, 27 and 30. The output shows the
// references read as signed (0xFFFF is -1, 0x8000 is -32768) and the readings printed in hex.
TEST(CalReportLines, ARecordPrintsItsDateConstantsReferencesAndReadings) {
  uint8_t block[CXQ_Cal_Record::kBlockLen] = {};
  PutBig(block, 1600000000, 4);
  const float k[3] = {1.2345f, -0.5f, 100.0f};
  for (int i = 0; i < 3; ++i) {
    uint32_t bits;
    // memcpy takes the float's bit pattern without breaking aliasing rules.
    std::memcpy(&bits, &k[i], 4);
    PutBig(block + 4 + 4 * i, bits, 4);
  }
  PutBig(block + 16, 0xFFFF, 2);
  PutBig(block + 18, 300, 2);
  PutBig(block + 20, 0x8000, 2);
  PutBig(block + 24, 255, 3);
  PutBig(block + 27, 0xABCDEF, 3);
  PutBig(block + 30, 0, 3);
  CXQ_Cal_Record record;
  ASSERT_EQ(record.UpdateCalRecord(block), 1);
  // Eight decimals show the float's rounding: 1.2345f prints as 1.23450005.
  const std::vector<std::string> expected = {
      std::string(56, '*'),
      "Calibration Date: September 13, 2020 12:26:40",
      "K1: 1.23450005",
      "K2: -0.50000000",
      "K3: 100.00000000",
      "Reference 1: -1",
      "Reference 2: 300",
      "Reference 3: -32768",
      "Reading 1: 0xff",
      "Reading 2: 0xabcdef",
      "Reading 3: 0x0",
      std::string(56, '*'),
      " ",
  };
  EXPECT_EQ(CalRecordLines(record), expected);
  EXPECT_EQ(CalReportHeading(12345),
            (std::vector<std::string>{std::string(56, '*'), "Logger Serial Number: 12345"}));
}

// The seconds are taken as unsigned: 2147483648 goes one second past 2147483647 instead of
// wrapping, and 0xFFFFFFFF lands in 2106.
TEST(CalReportLines, EveryThirtyTwoBitDateHasItsText) {
  const struct {
    uint32_t seconds;
    const char* text;
  } cases[] = {
      {0, "January 01, 1970 00:00:00"},
      {1600000000, "September 13, 2020 12:26:40"},
      {2147483647, "January 19, 2038 03:14:07"},
      {2147483648u, "January 19, 2038 03:14:08"},
      {0xFFFFFFFFu, "February 07, 2106 06:28:15"},
  };
  for (const auto& c : cases) EXPECT_EQ(CalDateText(c.seconds), c.text) << c.seconds;
}

// The accented letter is one wxString character but two UTF-8 bytes, so nine of them fall short
// and ten pass: the length is counted in characters. The name is checked first and only for
// emptiness, so a lone space passes.
TEST(ContactCheck, NeedsANameAndTenCharactersOfPhone) {
  wxString nineAccents, tenAccents;
  for (int i = 0; i < 9; ++i) nineAccents += wxString::FromUTF8("\xC3\xA9");
  tenAccents = nineAccents + wxString::FromUTF8("\xC3\xA9");
  const struct {
    wxString name, phone;
    ContactCheck result;
  } cases[] = {
      {"", "", ContactCheck::kNoName},
      {"", "1234567890", ContactCheck::kNoName},
      {" ", "1234567890", ContactCheck::kOk},
      {"x", "123456789", ContactCheck::kShortPhone},
      {"x", "12-34 56ab", ContactCheck::kOk},
      {"x", nineAccents, ContactCheck::kShortPhone},
      {"x", tenAccents, ContactCheck::kOk},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CheckContactDetails(c.name, c.phone), c.result)
        << "'" << c.name.utf8_string() << "' '" << c.phone.utf8_string() << "'";
}

// The view before any run: labels with no values, an empty but shown third reading, and every row
// with its mark hidden. A row is {label, mark shown, failed}, as the expectations below bear out.
ReportView ViewBeforeAnyRun() {
  ReportView view;
  view.serialNumber = "Serial Number:";
  view.model = "Model Number:";
  view.firmware = "Firmware Version:";
  view.batteryVoltage = "Battery Voltage:";
  view.chargeLevel = "Charge Level:";
  view.reading3 = {"", true};
  for (ReportRow& row : view.rows) row = {"Test ....", false, false};
  return view;
}

TEST(DiagnosticReportLines, FollowTheLabelsOnScreen) {
  // tm_mon counts from 0 and tm_year from 1900, so this is 2020/09/13.
  std::tm now{};
  now.tm_year = 2020 - 1900;
  now.tm_mon = 8;
  now.tm_mday = 13;
  now.tm_hour = 12;
  now.tm_min = 26;
  now.tm_sec = 40;
  struct_DReport_Hdr contact;
  // CR LF in a field becomes two spaces, so the name cannot add a line of its own, such as an
  // Email= line.
  contact.Name = "Jo\r\nEmail=forged";
  contact.Company = wxString::FromUTF8("M\xC3\xBCller & Co");
  contact.PhoneNo = "12-34 56ab";

  ReportView view = ViewBeforeAnyRun();
  // Before any run: the information lines, no row line.
  std::vector<wxString> lines = DiagnosticReportLines(now, contact, view);
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0], "Date=2020/09/13 12:26:40");
  EXPECT_EQ(lines[1], "Name=Jo  Email=forged");
  EXPECT_EQ(lines[2].utf8_string(), "Company=M\xC3\xBCller & Co");
  EXPECT_EQ(lines[3], "PhoneNo=12-34 56ab");
  EXPECT_EQ(lines[4], "FaxNo=");
  EXPECT_EQ(lines[6], "Serial Number:");
  EXPECT_EQ(lines[13], "");

  // A run: the shown diagnostic labels in their order, then each row whose
  // mark is shown, passed or failed by its bit.
  view.reading2 = wxString::FromUTF8("Temperature: 21.5\xC2\xB0" "C");
  // The labels are set out of order, yet Max (index 0) comes before Min (index 1): the lines
  // follow index order, and the hidden diag[3] is left out.
  view.diag[1] = {"Min", true};
  view.diag[0] = {"Max", true};
  view.diag[3] = {"Cond", false};
  view.diag[5] = {"Elapsed", true};
  view.rows[0] = {"A..", true, true};
  view.rows[4] = {"B..", true, false};
  view.rows[11] = {"Hidden..", false, true};
  lines = DiagnosticReportLines(now, contact, view);
  std::vector<std::string> tail;
  for (size_t i = 12; i < lines.size(); ++i) tail.push_back(lines[i].utf8_string());
  EXPECT_EQ(tail, (std::vector<std::string>{"Temperature: 21.5\xC2\xB0" "C", "", "Max", "Min",
                                            "Elapsed", "A..Failed", "B..Passed"}));
}

}  // namespace
