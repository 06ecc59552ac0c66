#pragma once
// The lines of the two reports for the support desk. The diagnostic report
// repeats what the window shows (the label texts, and the self-test rows
// whose marks are on screen); the calibration-history report prints the
// conductivity logger's stored calibration records. Lines carry no line end.
#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include <wx/string.h>

#include "apps/sondwell/CreateReport.h"
#include "apps/sondwell/SelfTestRows.h"

class CXQ_Cal_Record;

// A label as the window holds it.
struct ShownLabel {
  wxString text;
  bool shown = false;
};

struct ReportRow {
  wxString label;
  bool marked = false;  // the row's result mark is shown: its test ran
  bool failed = false;  // the row's result bit is set
};

// The window's labels at the moment of writing.
struct ReportView {
  wxString serialNumber, model, firmware, batteryVoltage, chargeLevel;
  wxString reading1, reading2;
  ShownLabel reading3;
  // Maximum and minimum temperature, maximum pressure, maximum
  // conductivity, estimate of logs, elapsed time.
  std::array<ShownLabel, 6> diag;
  std::array<ReportRow, kSelfTestRows> rows;
};

// The diagnostic report: the date line ("%Y/%m/%d %H:%M:%S" of `now`, the
// local time of writing), the five contact texts (a CR or LF in them becomes a blank, so a
// pasted line break cannot start a line of its own), the information lines
// and one line per row that ran, its label followed by "Passed" or "Failed".
std::vector<wxString> DiagnosticReportLines(const std::tm& now, const struct_DReport_Hdr& contact,
                                            const ReportView& view);

// "%B %d, %Y %H:%M:%S" of seconds since 1970 in universal time and the C
// locale, for every 32-bit value (those from 2^31 up lie after 2038).
std::string CalDateText(uint32_t seconds);

// The rule and the serial-number line that open the calibration report.
std::vector<std::string> CalReportHeading(int32_t serial);
// One record's block: rule, date, the constants, references and readings,
// rule, a line of one blank.
std::vector<std::string> CalRecordLines(const CXQ_Cal_Record& record);
