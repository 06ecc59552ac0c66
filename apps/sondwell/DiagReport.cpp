/*
 * Builds the text lines of the diagnostic and calibration reports. DiagnosticReportLines writes a
 * timestamp, the six contact lines, the fixed identity labels, and then only the shown labels and
 * marked test rows. FormatTime and the Printf overloads keep dates and numbers in the C locale
 * through a single lazily created C locale object.
 */
#include "apps/sondwell/DiagReport.h"

#include <clocale>
#include <cstdio>
#include <ctime>
#include <locale.h>

#include <wx/intl.h>

#include "logger/CXQ_Cal_Record.h"

namespace {

constexpr size_t kRuleLength = 56;

// CR and LF are each replaced by a space, so a typed "\r\n" becomes two spaces and each field
// stays on its own "Key=value" line.
wxString OneLine(const wxString& text) {
  wxString line = text;
  line.Replace("\r", " ");
  line.Replace("\n", " ");
  return line;
}

// strftime in the C locale, whatever locale the toolkit set up.
std::string FormatTime(const char* format, const struct tm& parts) {
  // Created once on first use and kept for the life of the process.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  char text[64];
  // strftime_l returns 0 when the result would not fit in 64 bytes, which yields an empty string.
  const size_t n = strftime_l(text, sizeof text, format, &parts, c);
  return std::string(text, n);
}

std::string Printf(const char* format, double value) {
  char text[64];
  // Output longer than 63 characters is cut off by snprintf.
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Printf(const char* format, long value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Printf(const char* format, unsigned long value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

std::vector<wxString> DiagnosticReportLines(const std::tm& now, const struct_DReport_Hdr& contact,
                                            const ReportView& view) {
  std::vector<wxString> lines;
  // An upper bound: 6 header lines, 7 fixed labels plus reading3, and every diag label and row.
  lines.reserve(6 + 8 + view.diag.size() + view.rows.size());
  lines.push_back("Date=" + wxString(FormatTime("%Y/%m/%d %H:%M:%S", now)));
  lines.push_back("Name=" + OneLine(contact.Name));
  lines.push_back("Company=" + OneLine(contact.Company));
  lines.push_back("PhoneNo=" + OneLine(contact.PhoneNo));
  lines.push_back("FaxNo=" + OneLine(contact.FaxNo));
  lines.push_back("Email=" + OneLine(contact.Email));
  // These seven labels are always written, whatever their shown state.
  for (const wxString* text : {&view.serialNumber, &view.model, &view.firmware,
                               &view.batteryVoltage, &view.chargeLevel, &view.reading1,
                               &view.reading2})
    lines.push_back(*text);
  if (view.reading3.shown) lines.push_back(view.reading3.text);
  for (const ShownLabel& label : view.diag)
    if (label.shown) lines.push_back(label.text);
  for (const ReportRow& row : view.rows)
    if (row.marked) lines.push_back(row.label + (row.failed ? "Failed" : "Passed"));
  return lines;
}

std::string CalDateText(uint32_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm utc {};
  // The time is read as UTC; if it cannot be broken down, the raw seconds are printed in decimal.
  if (gmtime_r(&t, &utc) == nullptr) return std::to_string(seconds);
  // %B gives the English month name because the C locale is used.
  return FormatTime("%B %d, %Y %H:%M:%S", utc);
}

std::vector<std::string> CalReportHeading(int32_t serial) {
  return {std::string(kRuleLength, '*'), Printf("Logger Serial Number: %ld", long{serial})};
}

// A record block of 13 lines: a rule, the date, the three K values to 8 decimals, the references
// in decimal, the readings in hex, a closing rule and a one-space spacer line.
std::vector<std::string> CalRecordLines(const CXQ_Cal_Record& r) {
  return {
      std::string(kRuleLength, '*'),
      "Calibration Date: " + CalDateText(r.GetCalDateTime()),
      Printf("K1: %8.8f", double{r.GetK1()}),
      Printf("K2: %8.8f", double{r.GetK2()}),
      Printf("K3: %8.8f", double{r.GetK3()}),
      Printf("Reference 1: %ld", long{r.GetRef1()}),
      Printf("Reference 2: %ld", long{r.GetRef2()}),
      Printf("Reference 3: %ld", long{r.GetRef3()}),
      Printf("Reading 1: 0x%lx", static_cast<unsigned long>(r.GetReading1())),
      Printf("Reading 2: 0x%lx", static_cast<unsigned long>(r.GetReading2())),
      Printf("Reading 3: 0x%lx", static_cast<unsigned long>(r.GetReading3())),
      std::string(kRuleLength, '*'),
      " ",
  };
}
