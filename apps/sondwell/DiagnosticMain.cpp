#include "apps/sondwell/DiagnosticMain.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/hyperlink.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "apps/sondwell/DiagLabels.h"
#include "apps/sondwell/DiagReport.h"
#include "apps/sondwell/DumpFileList.h"
#include "apps/sondwell/DumpNames.h"
#include "apps/sondwell/HexDumpSplit.h"
#include "apps/sondwell/ImageFolder.h"
#include "apps/sondwell/MAPIMail.h"
#include "apps/sondwell/SelfTestRows.h"
#include "communication/serial/SERIAL.h"
#include "datafiles/AtomicFileWrite.h"
#include "datafiles/DataFileClock.h"
#include "datafiles/hex_file_handler.h"
#include "logger/CXQ_Cal_Record.h"
#include "platform/MailClient.h"
#include "platform/SettingsStore.h"
#include "platform/Time.h"
#include "ui/CQ_error_UI.h"
#include "ui/DeviceFailure.h"
#include "ui/PortLabel.h"
#include "ui/UserPrompts.h"
#include "ui/waitdialog.h"

wxIMPLEMENT_DYNAMIC_CLASS(DiagnosticMain, wxFrame);

wxBEGIN_EVENT_TABLE(DiagnosticMain, wxFrame)
  EVT_CLOSE(DiagnosticMain::OnCloseWindow)
  EVT_BUTTON(DiagnosticMain::ID_READ_INFO, DiagnosticMain::OnDiagButtonClick)
  EVT_BUTTON(DiagnosticMain::ID_RUN_DIAGNOSTICS, DiagnosticMain::OnDiagButton1Click)
  EVT_BUTTON(DiagnosticMain::ID_READ_DUMP, DiagnosticMain::OnDiagButton2Click)
  EVT_BUTTON(DiagnosticMain::ID_CREATE_REPORT, DiagnosticMain::OnDiagButton3Click)
  EVT_BUTTON(DiagnosticMain::ID_HEX_TO_XTQ, DiagnosticMain::OnDiagButton7Click)
  EVT_BUTTON(DiagnosticMain::ID_EMAIL_REPORT, DiagnosticMain::OnDiagButton10Click)
  EVT_BUTTON(DiagnosticMain::ID_CAL_REPORT, DiagnosticMain::OnDiagButton5Click)
  EVT_TIMER(DiagnosticMain::ID_TIMER, DiagnosticMain::OntmrTimer)
wxEND_EVENT_TABLE()

namespace {

const wxColour kPanelColour(219, 242, 255);
constexpr int kDiagLabelWidth = 250;
constexpr int kResultMarkSize = 16;
constexpr int kGaugeHeight = 20;
constexpr int kGroupBorder = 1;
constexpr int kButtonBorder = 2;
constexpr int kWideButtonBorder = 5;
constexpr int kSettingsFontPoints = 9;
constexpr int kScrollStep = 10;
constexpr uint32_t kSelfTestStepMs = 1000;
// A loop stopped because the window is closing; ShowErr shows nothing for it.
constexpr int kCancelled = -20;
// A check found another logger on the port than the one the labels name.
// The window's own result, like kCancelled: no device or file answers it,
// and it is shown as the refusal, never passed to ShowErr.
constexpr int kOtherLogger = -30;
// File results: the box every file failure shows, a write that failed, a
// file that could not be created or opened.
constexpr int kFileError = -400;
constexpr int kWriteFailed = -410;
constexpr int kCannotCreate = -430;
constexpr char kImageMagic[4] = {'Q', 'H', 'E', 'X'};
constexpr uint32_t kDumpBlockSize = 256;
// The first generation's 1056 blocks; the first block moves no step.
constexpr int kDumpGaugeRange = 1055;
// Names a dump tries for its partial image before it gives up as on a file
// that cannot be created: far more failed dumps than a folder ever keeps.
constexpr int kPartialImageNames = 1000;
constexpr char kReportSuffix[] = "_Report.txt";
constexpr char kCalReportSuffix[] = "_CalReport.txt";
constexpr long kReportDialogStyle =
    wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL;
// The calibration ring: a slot read answers 20 when it holds no record.
constexpr int kEmptyCalSlot = 20;
constexpr unsigned kCalSlots = 16;
// The self-test request: every test the result word reports.
constexpr uint8_t kSelfTestRequest[4] = {0x0F, 0xFF, 0x00, 0x00};
// The stepwise result's reply: ack, the two result bytes, the CRC.
constexpr unsigned kSelfTestReplyLength = 5;
constexpr float kOneCallSelfTestHardware = 3.0f;

// The right column's labels as the window opens them, before any read:
// maximum and minimum temperature, maximum pressure, maximum conductivity,
// estimate of logs, elapsed time.
const char* const kDiagLabelTexts[] = {
    wxTRANSLATE("Max. Record Temperature"),  wxTRANSLATE("Min. Record Temperature"),
    wxTRANSLATE("Max. Record Pressure"),     wxTRANSLATE("Max. Record Conductivity"),
    wxTRANSLATE("Estimate of data logs"),    wxTRANSLATE("Elapsed Time:"),
};

// The right column is 250 pixels wide, but grows to hold the longest of its
// texts: with a wider font than the layout was drawn for, a fixed width would
// cut off the units at the ends. All six keep one width, so they stay a column.
void FitDiagColumn(std::initializer_list<wxStaticText*> labels) {
  int width = kDiagLabelWidth;
  for (wxStaticText* label : labels) {
    label->InvalidateBestSize();
    width = std::max(width, label->GetBestSize().x);
  }
  for (wxStaticText* label : labels) label->SetMinSize(wxSize(width, -1));
}

// The support desk's address, from the settings. Anything but one plain
// address is refused here: the mail command would take it for an option or
// a URL of its own.
wxString SupportAddress() {
  std::string address;
  SettingsStore::Instance().GetText("settings", "support_email", &address);
  if (!IsPlainMailAddress(address)) {
    std::fprintf(stderr, "settings: support_email is not one plain mail address\n");
    return wxString();
  }
  return wxString::FromUTF8(address);
}

// The maker's download page, from the settings.
wxString DownloadPage() {
  std::string page;
  SettingsStore::Instance().GetText("settings", "download_page", &page);
  return wxString::FromUTF8(page);
}

// Creates the partial image of a dump to `path` under the first of its names
// that nothing holds, so the blocks an earlier dump kept stay where its
// message said: 0 with `part` naming it, or -430.
int CreatePartialImage(hex_file_handler& image, const wxString& path, wxString& part) {
  for (int n = 1; n <= kPartialImageNames; ++n) {
    part = PartialImagePath(path, n);
    if (image.CreateNewhexFile(part) == 0) return 0;
    // A create that failed with the name free fails under any other.
    if (!wxFileName::Exists(part, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW)) break;
  }
  part.clear();
  return kCannotCreate;
}

}  // namespace

DiagnosticMain::DiagnosticMain() { Init(); }

DiagnosticMain::DiagnosticMain(wxWindow* parent, wxWindowID id, const wxString& caption,
                               const wxPoint& pos, const wxSize& size, long style) {
  Init();
  Create(parent, id, caption, pos, size, style);
}

DiagnosticMain::~DiagnosticMain() = default;

bool DiagnosticMain::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                            const wxPoint& pos, const wxSize& size, long style) {
  wxFrame::Create(parent, id, caption, pos, size, style, "frame");
  CreateControls();
  SetIcon(GetIconResource("IXAIcon.ico"));
  RefreshPort();
  // The size asked for is the least: with a wider theme, a wider font or
  // longer port names the window starts at its contents' size. Centred
  // at that size.
  FitContents();
  Centre(wxBOTH | wxCENTRE_ON_SCREEN);
  return true;
}

void DiagnosticMain::Init() {
  ScrollArea = nullptr;
  Panel = nullptr;
  PortChoice = nullptr;
  SerialNumberLabel = MaxTemperatureLabel = ModelLabel = MinTemperatureLabel = nullptr;
  FirmwareLabel = MaxPressureLabel = BatteryVoltageLabel = MaxConductivityLabel = nullptr;
  ChargeLevelLabel = EstimateLabel = Reading1Label = ElapsedTimeLabel = nullptr;
  Reading2Label = Reading3Label = nullptr;
  SelfTestSizer = nullptr;
  for (SelfTestRowControls& row : SelfTestRowsUi) row = {nullptr, nullptr, nullptr};
  ReadInfoButton = RunDiagnosticsButton = ReadDumpButton = nullptr;
  CreateReportButton = EmailReportButton = CalReportButton = nullptr;
  Gauge = nullptr;
  SelfTestResult[0] = SelfTestResult[1] = 0;
  SoftwareLink = FirmwareLink = nullptr;
  DumpRunning = false;
  SelfTestRunning = false;
  m_activeLoops = 0;
  m_closePending = false;
  m_loggerAttached = false;
  m_calReportReady = false;
  const LoggerSettings initial;
  m_shownLogger = {initial.SerialNum, initial.HW_ID, initial.HW_Version};
  m_rowsLogger.reset();
  m_labelsNameLogger = false;
}

void DiagnosticMain::CreateControls() {
  // The contents scroll on a screen too small for them. They lie on a panel
  // of their own inside the scrolling window, never straight in it: when a
  // window scrolls, the toolkit moves each of its children, and it logs a
  // critical for every hidden one (the hints, the hidden button, the right
  // column before a run). The one panel is never hidden.
  ScrollArea = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxHSCROLL | wxVSCROLL);
  ScrollArea->SetScrollRate(kScrollStep, kScrollStep);
  ScrollArea->SetBackgroundColour(kPanelColour);
  Panel = new wxPanel(ScrollArea, ID_PANEL, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  Panel->SetBackgroundColour(kPanelColour);
  auto* area = new wxBoxSizer(wxVERTICAL);
  area->Add(Panel, 1, wxEXPAND);
  ScrollArea->SetSizer(area);
  auto* top = new wxBoxSizer(wxVERTICAL);
  Panel->SetSizer(top);

  // Settings: the port choice and the two update links.
  auto* settingsBox = new wxStaticBox(Panel, wxID_ANY, _("Settings"));
  settingsBox->SetForegroundColour(*wxBLACK);
  settingsBox->SetFont(wxFont(wxFontInfo(kSettingsFontPoints).FaceName("Tahoma")));
  auto* settings = new wxStaticBoxSizer(settingsBox, wxHORIZONTAL);
  top->Add(settings, 0, wxEXPAND | wxALL, kGroupBorder);
  settings->Add(new wxStaticText(Panel, wxID_STATIC, _("COM Port:")), 0,
                wxALIGN_CENTER_VERTICAL | wxALL, kWideButtonBorder);
  PortChoice = new wxChoice(Panel, ID_PORT_CHOICE);
  settings->Add(PortChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, kWideButtonBorder);
  const wxString page = DownloadPage();
  SoftwareLink = new wxHyperlinkCtrl(Panel, ID_SOFTWARE_LINK, _("Software Update Available"), page);
  settings->Add(SoftwareLink, 0, wxALIGN_CENTER_VERTICAL | wxALL, kWideButtonBorder);
  FirmwareLink = new wxHyperlinkCtrl(Panel, ID_FIRMWARE_LINK, _("Firmware Update Available"), page);
  settings->Add(FirmwareLink, 0, wxALIGN_CENTER_VERTICAL | wxALL, kWideButtonBorder);
  SoftwareLink->Show(false);
  FirmwareLink->Show(false);

  // Datalogger Information: eight rows, a label on the left and, in the first
  // six, a diagnostic label on the right.
  auto* info = new wxStaticBoxSizer(wxVERTICAL, Panel, _("Datalogger Information"));
  top->Add(info, 0, wxEXPAND | wxALL, kGroupBorder);
  struct InfoRow {
    wxStaticText** left;
    const char* leftText;
    wxStaticText** right;
    const char* rightText;
  };
  const InfoRow rows[] = {
      {&SerialNumberLabel, wxTRANSLATE("Serial Number:"), &MaxTemperatureLabel, kDiagLabelTexts[0]},
      {&ModelLabel, wxTRANSLATE("Model Number:"), &MinTemperatureLabel, kDiagLabelTexts[1]},
      {&FirmwareLabel, wxTRANSLATE("Firmware Version:"), &MaxPressureLabel, kDiagLabelTexts[2]},
      {&BatteryVoltageLabel, wxTRANSLATE("Battery Voltage:"), &MaxConductivityLabel,
       kDiagLabelTexts[3]},
      {&ChargeLevelLabel, wxTRANSLATE("Charge Level:"), &EstimateLabel, kDiagLabelTexts[4]},
      {&Reading1Label, "", &ElapsedTimeLabel, kDiagLabelTexts[5]},
      {&Reading2Label, "", nullptr, nullptr},
      {&Reading3Label, "", nullptr, nullptr},
  };
  for (const InfoRow& row : rows) {
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    info->Add(line, 0, wxEXPAND | wxALL, kGroupBorder);
    const wxString leftText = *row.leftText ? wxGetTranslation(row.leftText) : wxString();
    *row.left = new wxStaticText(Panel, wxID_STATIC, leftText);
    line->Add(*row.left, 0, wxALIGN_CENTER_VERTICAL | wxALL, kButtonBorder);
    line->AddStretchSpacer();
    if (row.right != nullptr) {
      *row.right = new wxStaticText(Panel, wxID_STATIC, wxGetTranslation(row.rightText),
                                    wxDefaultPosition, wxSize(kDiagLabelWidth, -1));
      line->Add(*row.right, 0, wxALIGN_CENTER_VERTICAL | wxALL, kButtonBorder);
      (*row.right)->Show(false);
    }
  }

  // Self-Test Results: a label, its mark (hidden until a run), a hint that
  // is never shown.
  SelfTestSizer = new wxStaticBoxSizer(wxVERTICAL, Panel, _("Self-Test Results"));
  top->Add(SelfTestSizer, 0, wxEXPAND | wxALL, kGroupBorder);
  const wxBitmap check = GetBitmapResource("Check.bmp");
  for (size_t i = 0; i < SelfTestRowsUi.size(); ++i) {
    const SelfTestRow& entry = kSelfTestRowTable[i];
    SelfTestRowControls& row = SelfTestRowsUi[i];
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    SelfTestSizer->Add(line, 0, wxEXPAND | wxALL, kGroupBorder);
    row.Label = new wxStaticText(Panel, wxID_STATIC, wxGetTranslation(entry.label));
    line->Add(row.Label, 1, wxALIGN_CENTER_VERTICAL | wxALL, kButtonBorder);
    row.Result = new wxStaticBitmap(Panel, wxID_STATIC, check, wxDefaultPosition,
                                    wxSize(kResultMarkSize, kResultMarkSize));
    line->Add(row.Result, 0, wxALIGN_CENTER_VERTICAL | wxALL, kButtonBorder);
    row.Result->Show(false);
    line->AddStretchSpacer();
    row.Hint = new wxStaticText(Panel, wxID_STATIC, wxGetTranslation(entry.hint));
    line->Add(row.Hint, 0, wxALIGN_CENTER_VERTICAL | wxALL, kButtonBorder);
    row.Hint->Show(false);
  }

  // The button row.
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  top->Add(buttons, 0, wxEXPAND | wxALL, kGroupBorder);
  ReadInfoButton = new wxButton(Panel, ID_READ_INFO, _("Read DataLogger Info"));
  buttons->Add(ReadInfoButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, kButtonBorder);
  ReadInfoButton->Show(false);
  RunDiagnosticsButton = new wxButton(Panel, ID_RUN_DIAGNOSTICS, _("Run Diagnostics"));
  buttons->Add(RunDiagnosticsButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, kButtonBorder);
  ReadDumpButton = new wxButton(Panel, ID_READ_DUMP, _("Read Memory Dump"));
  buttons->Add(ReadDumpButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, kButtonBorder);
  CreateReportButton = new wxButton(Panel, ID_CREATE_REPORT, _("Create Report"));
  buttons->Add(CreateReportButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, kButtonBorder);
  CreateReportButton->Enable(false);
  buttons->Add(new wxButton(Panel, ID_HEX_TO_XTQ, _("HexTo_xtq")), 0,
               wxALIGN_CENTER_VERTICAL | wxALL, kWideButtonBorder);
  buttons->AddStretchSpacer();
  EmailReportButton = new wxButton(Panel, ID_EMAIL_REPORT, _("Email Report"));
  buttons->Add(EmailReportButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, kWideButtonBorder);

  auto* cond = new wxStaticBoxSizer(wxHORIZONTAL, Panel, _("EC Cond"));
  top->Add(cond, 0, wxEXPAND | wxALL, kGroupBorder);
  CalReportButton = new wxButton(Panel, ID_CAL_REPORT, _("EC Cond Calibration History Report"));
  cond->Add(CalReportButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, kButtonBorder);
  CalReportButton->Enable(false);

  Gauge = new wxGauge(Panel, ID_GAUGE, kGaugeSteps, wxDefaultPosition, wxSize(-1, kGaugeHeight),
                      wxGA_HORIZONTAL | wxGA_SMOOTH);
  Gauge->SetValue(1);
  top->Add(Gauge, 0, wxEXPAND | wxALL, kGroupBorder);

  Timer = std::make_unique<wxTimer>(this, ID_TIMER);
  Gauge->Show(false);
  ScrollArea->FitInside();
}

void DiagnosticMain::RefreshPort() {
  const int found = Manager.SerialPort.findPorts(PortNames, PortLabels, kMaxPorts);
  PortChoice->Clear();
  for (int i = 0; i < found && i < kMaxPorts; ++i) PortChoice->Append(PortLabels[i]);
  if (PortChoice->GetCount() > 0) PortChoice->SetSelection(0);
}

wxBitmap DiagnosticMain::GetBitmapResource(const wxString& name) {
  if (name == "Check.bmp" || name == "Cross.bmp") return LoadFolderBitmap(name);
  return wxNullBitmap;
}

wxIcon DiagnosticMain::GetIconResource(const wxString& name) {
  if (name == "IXAIcon.ico") return LoadFolderIcon(name);
  return wxNullIcon;
}

bool DiagnosticMain::ShowToolTips() { return true; }

void DiagnosticMain::ShowLoggerInfo(const LoggerSettings& settings,
                                    const struct_K_cmd_param& identity) {
  const LoggerIdentity named = {settings.SerialNum, settings.HW_ID, settings.HW_Version};
  // Readings, extremes and marks of another logger would read as this
  // one's: beside its name the window holds nothing of that logger, before
  // the readings and the diagnostic read run, so one that fails leaves its
  // labels empty. The same logger keeps what its last reads and its last
  // good run showed.
  if (!(named == m_shownLogger)) ShowUnreadLogger();
  m_shownLogger = named;
  m_labelsNameLogger = true;
  SerialNumberLabel->SetLabelText(SerialNumberText(settings.SerialNum));
  ModelLabel->SetLabelText(ModelNumberText(settings));
  FirmwareLabel->SetLabelText(FirmwareVersionText(identity));
  BatteryVoltageLabel->SetLabelText(BatteryVoltageText(identity));
  ChargeLevelLabel->SetLabelText(ChargeLevelText(identity));
  FitContents();
}

void DiagnosticMain::ShowReadings(const LoggerSettings& settings, const struct_CQ_Data* items) {
  wxStaticText* const labels[kReadingLabels] = {Reading1Label, Reading2Label, Reading3Label};
  const auto texts = ReadingLabelTexts(settings, items);
  for (int i = 0; i < kReadingLabels; ++i) {
    if (texts[i]) labels[i]->SetLabelText(*texts[i]);
  }
  FitContents();
}

void DiagnosticMain::ShowDiag(uint8_t type, float firmware, const struct_diag_info& diag) {
  const DiagTexts t = FormatDiagTexts(type, firmware, diag);
  MaxTemperatureLabel->SetLabelText(t.maxTemperature);
  MinTemperatureLabel->SetLabelText(t.minTemperature);
  MaxPressureLabel->SetLabelText(t.maxPressure);
  MaxTemperatureLabel->Show(t.showExtremes);
  MinTemperatureLabel->Show(t.showExtremes);
  MaxPressureLabel->Show(t.showExtremes);
  MaxConductivityLabel->SetLabelText(t.maxConductivity);
  MaxConductivityLabel->Show(t.showConductivity);
  EstimateLabel->SetLabelText(t.estimate);
  EstimateLabel->Show(!t.elapsed);
  ElapsedTimeLabel->SetLabelText(t.elapsedTime);
  ElapsedTimeLabel->Show(t.elapsed);
  FitDiagColumn({MaxTemperatureLabel, MinTemperatureLabel, MaxPressureLabel, MaxConductivityLabel,
                 EstimateLabel, ElapsedTimeLabel});
  FitContents();
}

void DiagnosticMain::ShowSelfTestRows(float hw, uint8_t type, const uint8_t result[2]) {
  SelfTestResult[0] = result[0];
  SelfTestResult[1] = result[1];
  m_rowsLogger = m_shownLogger;
  const auto states = SelfTestRowStates(hw, type, result);
  const wxBitmap check = GetBitmapResource("Check.bmp");
  const wxBitmap cross = GetBitmapResource("Cross.bmp");
  for (int i = 0; i < kSelfTestRows; ++i) {
    SelfTestRowControls& row = SelfTestRowsUi[i];
    row.Label->SetLabel(SelfTestRowLabel(i, hw));
    row.Result->SetBitmap(states[i].cross ? cross : check);
    row.Label->Show(states[i].shown);
    row.Result->Show(states[i].shown);
  }
  SelfTestSizer->Layout();
  FitContents(true);
}

void DiagnosticMain::ShowUnreadLogger() {
  ShowUntestedRows();
  for (wxStaticText* reading : {Reading1Label, Reading2Label, Reading3Label})
    reading->SetLabelText(wxString());
  wxStaticText* const diag[] = {MaxTemperatureLabel, MinTemperatureLabel, MaxPressureLabel,
                                MaxConductivityLabel, EstimateLabel,       ElapsedTimeLabel};
  static_assert(std::size(diag) == std::size(kDiagLabelTexts), "one text for each label");
  for (size_t i = 0; i < std::size(diag); ++i) {
    diag[i]->SetLabel(wxGetTranslation(kDiagLabelTexts[i]));
    diag[i]->Show(false);
  }
  FitDiagColumn({MaxTemperatureLabel, MinTemperatureLabel, MaxPressureLabel, MaxConductivityLabel,
                 EstimateLabel, ElapsedTimeLabel});
}

void DiagnosticMain::ShowUntestedRows() {
  SelfTestResult[0] = SelfTestResult[1] = 0;
  m_rowsLogger.reset();
  for (int i = 0; i < kSelfTestRows; ++i) {
    SelfTestRowControls& row = SelfTestRowsUi[i];
    row.Label->SetLabel(wxGetTranslation(kSelfTestRowTable[i].label));
    row.Label->Show(true);
    row.Result->Show(false);
  }
  SelfTestSizer->Layout();
}

void DiagnosticMain::StartGauge(int range) {
  Gauge->SetRange(range);
  Gauge->SetValue(0);
  Gauge->Show(true);
  FitContents();
  ScrollGaugeIntoView();
}

int DiagnosticMain::WaitForSelfTest() {
  SelfTestRunning = true;
  StartGauge(kGaugeSteps);
  for (int step = 0; step < kGaugeSteps; ++step) {
    SleepMs(kSelfTestStepMs);
    Gauge->SetValue(Gauge->GetValue() + 1);
    wxSafeYield(this);
    // The close guard clears the flag to stop the wait.
    if (!SelfTestRunning) return kCancelled;
  }
  SelfTestRunning = false;
  Gauge->SetValue(0);
  return 0;
}

void DiagnosticMain::ScrollGaugeIntoView() {
  // The gauge stands last in the panel; on a small display it can lie below
  // what the window shows.
  int unitX = 0;
  int unitY = 0;
  ScrollArea->GetScrollPixelsPerUnit(&unitX, &unitY);
  if (unitY <= 0) return;
  // In the scrolling window's visible area; the panel's position there is
  // the scroll offset.
  const int top = Panel->GetPosition().y + Gauge->GetPosition().y;
  const int bottom = top + Gauge->GetSize().y;
  const int height = ScrollArea->GetClientSize().y;
  if (top >= 0 && bottom <= height) return;
  const int start = ScrollArea->GetViewStart().y;
  const int virtualBottom = start * unitY + bottom;
  ScrollArea->Scroll(-1, std::max(0, (virtualBottom - height + unitY - 1) / unitY));
}

void DiagnosticMain::FitContents(bool shrink) {
  Panel->Layout();
  ScrollArea->FitInside();
  // A scrolled window reports no useful best size of its own, so the
  // contents' sizer decides.
  const wxRect area = wxDisplay(this).GetClientArea();
  wxSize size = ClientToWindowSize(Panel->GetSizer()->GetMinSize());
  if (!shrink) size.IncTo(GetSize());
  size.DecTo(area.GetSize());
  if (size != GetSize()) {
    SetSize(size);
    // A window grown past the work area's right or bottom edge moves back.
    wxPoint at = GetPosition();
    at.x = std::max(area.x, std::min(at.x, area.GetRight() + 1 - size.x));
    at.y = std::max(area.y, std::min(at.y, area.GetBottom() + 1 - size.y));
    if (at != GetPosition()) Move(at);
  }
  Layout();
  ScrollArea->FitInside();
  Refresh();
}

DiagnosticMain::BusyControls::BusyControls(DiagnosticMain& w) : m_window(w) {
  wxWindow* const controls[] = {w.RunDiagnosticsButton, w.ReadDumpButton,
                                wxWindow::FindWindowById(ID_HEX_TO_XTQ, &w),
                                w.EmailReportButton,    w.CreateReportButton,
                                w.PortChoice};
  for (wxWindow* control : controls) {
    if (control == nullptr) continue;
    m_states.emplace_back(control, control->IsEnabled());
    control->Enable(false);
  }
  w.CalReportButton->Enable(false);
}

DiagnosticMain::BusyControls::~BusyControls() {
  for (const auto& [control, enabled] : m_states) control->Enable(enabled);
  m_window.CalReportButton->Enable(m_window.m_calReportReady);
  m_window.UpdateReportButtons();
}

void DiagnosticMain::UpdateReportButtons() {
  const bool rows = RowsOfShownLogger();
  CreateReportButton->Enable(rows);
  EmailReportButton->Enable(rows || !m_labelsNameLogger);
}

void DiagnosticMain::ShowTaskFailure(const char* task, int code) {
  ShowDeviceFailure(code);
  // The box speaks of the cable only; the system's own words for the error
  // go to the standard error.
  const wxString cause = DeviceFailureCause(code);
  if (cause.empty()) return;
  // The port as the system names it: "ttyUSB0:" is the device ttyUSB0.
  wxString port = Manager.PortName;
  if (port.EndsWith(":")) port.RemoveLast();
  std::fprintf(stderr, "%s failed on %s: %s (code %d)\n", task,
               static_cast<const char*>(port.utf8_str()),
               static_cast<const char*>(cause.utf8_str()), code);
}

bool DiagnosticMain::FinishPendingClose() {
  if (!m_closePending || m_activeLoops > 0) return false;
  Destroy();
  return true;
}

namespace {
// The program's version as the update list is compared against.
const char* const kListedSoftwareVersion = "2.0.0";
const char* const kSoftwareKey = "wq_sw";
}  // namespace


void DiagnosticMain::GetSWUpdateInfo() {
  SoftwareLink->Show(false);
  UpdateCheckerOptions options = Updater.Options();
  options.dataFolder = DataFolder();
  Updater.SetOptions(options);
  if (Updater.GetUpdateInfoFile() && Updater.Update_prj_info() == 0 &&
      Updater.Is_SW_UpdateAvailable(kSoftwareKey, kListedSoftwareVersion)) {
    SoftwareLink->SetURL(Updater.GetSW(kSoftwareKey, kListedSoftwareVersion));
    SoftwareLink->Show(true);
  }
  FitContents();
}

void DiagnosticMain::GetFWUpdateInfo() {
  FirmwareLink->Show(false);
  // Before an attach the model object is a placeholder, and after a failed
  // one it may be another logger's: no firmware is offered for either.
  if (m_loggerAttached && Manager.LoggerObj != nullptr) {
    const LoggerSettings& s = Manager.LoggerObj->CurrentSettings;
    const unsigned hw = s.HW_Version > 0 ? static_cast<unsigned>(std::min(s.HW_Version, 255.0f)) : 0;
    if (Updater.Is_FW_UpdateAvailable(s.HW_ID, hw, s.FW_Version)) {
      FirmwareLink->SetURL(Updater.GetFW(s.HW_ID, hw, s.FW_Version, static_cast<unsigned>(s.SerialNum),
                                         kListedSoftwareVersion));
      FirmwareLink->Show(true);
    }
  }
  FitContents();
}

void DiagnosticMain::OnCloseWindow(wxCloseEvent& event) {
  if (m_closePending) {
    // The running loop ends at its next check and its handler destroys the
    // window; this close adds nothing.
    if (event.CanVeto()) event.Veto();
    return;
  }
  if (!event.CanVeto()) {
    DumpRunning = false;
    SelfTestRunning = false;
  }
  const struct {
    bool* running;
    const char* question;
  } guards[] = {
      {&DumpRunning, wxTRANSLATE("Memory Dump is running, Do you still want to close the Window?")},
      {&SelfTestRunning, wxTRANSLATE("Self Test is running, Do you still want to close the Window?")},
  };
  for (const auto& guard : guards) {
    if (!*guard.running) continue;
    if (!AskYesNo(wxGetTranslation(guard.question), _("Warning"), this, wxICON_EXCLAMATION)) {
      event.Veto();
      return;
    }
    // The loop sees the cleared flag after its next yield and returns -20.
    *guard.running = false;
  }
  if (m_activeLoops > 0) {
    m_closePending = true;
    if (event.CanVeto()) event.Veto();
    return;
  }
  Destroy();
}

int DiagnosticMain::UpdateAttachedLogger() {
  const int index = PortChoice->GetSelection();
  if (index == wxNOT_FOUND || index < 0 || index >= kMaxPorts) return LoggerManager::kErrPort;
  Manager.PortName = PortNames[index];
  Manager.PortLabel = AttachPortLabel(PortLabels[index], PortNames[index]);
  return Manager.RefreshAllInfo();
}

int DiagnosticMain::AttachWithWaitDialog() {
  // Until this attach answers, the model object holds no identified logger.
  m_loggerAttached = false;
  m_calReportReady = false;
  const int result = RunWithWaitDialog(this, [this] { return UpdateAttachedLogger(); });
  if (result != 0) ShowTaskFailure("attach", result);
  m_loggerAttached = result == 0;
  return result;
}

void DiagnosticMain::UpdateLoggerInfo() {
  ShowLoggerInfo(Manager.LoggerObj->CurrentSettings, Manager.KParam);
}

void DiagnosticMain::GetReadings() {
  // Zeroed, so a channel the reply has no item for shows 0 and no unit.
  std::array<struct_CQ_Data, kReadingItems> items{};
  const int result = Manager.GetRTReading(items.data(), static_cast<int>(items.size()));
  if (result != 0) {
    ShowTaskFailure("reading", result);
    return;
  }
  ShowReadings(Manager.LoggerObj->CurrentSettings, items.data());
}

void DiagnosticMain::LoggerShowDiag() {
  // Zeroed: a model may fill only one of the two counters.
  struct_diag_info diag{};
  const int result = Manager.UpdateDiagInfo(&diag);
  if (result != 0) {
    ShowTaskFailure("diagnostic values", result);
    return;
  }
  const LoggerSettings& settings = Manager.LoggerObj->CurrentSettings;
  ShowDiag(settings.HW_ID, settings.FW_Version, diag);
}

int DiagnosticMain::LoggerTest() {
  const float hw = Manager.LoggerObj->CurrentSettings.HW_Version;
  const uint8_t type = Manager.LoggerObj->CurrentSettings.HW_ID;
  uint8_t request[sizeof kSelfTestRequest];
  std::copy(std::begin(kSelfTestRequest), std::end(kSelfTestRequest), request);
  // The run's own bytes: SelfTestResult changes only together with the rows.
  uint8_t result[2] = {0, 0};
  if (hw >= kOneCallSelfTestHardware) {
    // One exchange; the window blocks until the logger has run its tests.
    const int rc = Manager.RunSelfTest(request, sizeof request, result);
    if (rc != 0) return rc;
  } else {
    int rc = Manager.StartSelfTest(request, sizeof request);
    if (rc != 0) return rc;
    // On -20 the port stays open: the window is closing, and the manager
    // closes it as it goes.
    rc = WaitForSelfTest();
    if (rc != 0) return rc;
    unsigned length = kSelfTestReplyLength;
    rc = Manager.GetSelfTestResult(result, &length);
    if (rc != 0) return rc;
  }
  Gauge->Show(false);
  ShowSelfTestRows(hw, type, result);
  return 0;
}

void DiagnosticMain::StartLoggerTest() {}

int DiagnosticMain::AttachAndShow() {
  const int attached = AttachWithWaitDialog();
  if (attached != 0) return attached;
  // A close that came during the wait dialog's yield ends the run here.
  if (m_closePending) return kCancelled;
  UpdateLoggerInfo();
  GetReadings();
  if (m_closePending) return kCancelled;
  LoggerShowDiag();
  if (m_closePending) return kCancelled;
  return 0;
}

int DiagnosticMain::RunDiagnostics() {
  RunningLoop loop(*this);
  int result = 0;
  {
    BusyControls busy(*this);
    result = AttachAndShow();
    if (result == 0) {
      result = LoggerTest();
      if (result != 0) ShowTaskFailure("self-test", result);
    }
  }
  // The report buttons have the state of the rows already (BusyControls).
  if (result == 0) {
    m_calReportReady = Manager.LoggerObj->CurrentSettings.HW_ID == kTypeConductivity;
    CalReportButton->Enable(m_calReportReady);
  }
  return result;
}

void DiagnosticMain::OnDiagButtonClick(wxCommandEvent& event) {
  event.Skip();
  {
    RunningLoop loop(*this);
    AttachAndShow();
  }
  // The labels may name another logger now than the rows' run did.
  UpdateReportButtons();
  FinishPendingClose();
}

void DiagnosticMain::OnDiagButton1Click(wxCommandEvent& event) {
  event.Skip();
  RunDiagnostics();
  // A close during the run was left to this point: the window goes now.
  FinishPendingClose();
}

void DiagnosticMain::OnDiagButton2Click(wxCommandEvent& event) {
  event.Skip();
  {
    RunningLoop loop(*this);
    ReadMemoryDump();
  }
  FinishPendingClose();
}

void DiagnosticMain::ReadMemoryDump() {
  BusyControls busy(*this);
  if (AttachWithWaitDialog() != 0 || m_closePending) return;
  const wxString folder = ChooseFolder({this, _("Choose the Destination Directory"), wxString()});
  if (folder.empty()) return;
  const wxString path = folder + "/" + ImageFileName(Manager.LoggerObj->CurrentSettings);
  wxString kept;
  const int result = LoggerMemoryDump(path, &kept);
  if (result == kCancelled) {
    // The window is closing and shows nothing more.
    if (!kept.empty())
      std::fprintf(stderr, "memory dump stopped: the blocks read are kept in %s\n",
                   static_cast<const char*>(kept.utf8_str()));
    return;
  }
  if (result == kWriteFailed || result == kCannotCreate) {
    // ShowErr has no words for either; the user needs to know the image is
    // not there.
    ShowErr(kFileError);
    if (!kept.empty() && wxFileExists(kept))
      ShowMessage(wxString::Format(_("The memory dump is complete, but the image could not take its "
                                     "name. It is kept in\n%s"),
                                   kept),
                  _("Warning"), wxOK | wxICON_EXCLAMATION, this);
    return;
  }
  if (result != 0) {
    ShowTaskFailure("memory dump", result);
    // A dump that failed before its first block kept nothing.
    if (!kept.empty() && wxFileExists(kept))
      ShowMessage(wxString::Format(_("The memory dump is incomplete. The blocks read so far are "
                                     "kept in\n%s"),
                                   kept),
                  _("Warning"), wxOK | wxICON_EXCLAMATION, this);
    return;
  }
  ParseHexDumpFile(path);
}

int DiagnosticMain::LoggerMemoryDump(const wxString& path, wxString* kept) {
  if (kept != nullptr) kept->clear();
  // The blocks go into the partial image, which takes the image's own name
  // only once the last block is in: a file of that name is always a whole
  // image, an earlier image stays until the new one is whole, and the
  // partial one is not offered for a split.
  hex_file_handler image;
  wxString part;
  // Nothing is read from the logger into an image that is not there.
  if (CreatePartialImage(image, path, part) != 0) return kCannotCreate;
  HexFileDesc header;
  std::copy(std::begin(kImageMagic), std::end(kImageMagic), header.magic);
  header.hw_ver = static_cast<uint8_t>(Manager.KParam.HW_Version & 0xFF);
  header.type_code = Manager.LoggerObj->CurrentSettings.HW_ID;
  header.fw_ver = Manager.KParam.FW_Version;
  header.serial_no = static_cast<uint32_t>(Manager.LoggerObj->CurrentSettings.SerialNum);
  image.SetHexHdr(&header);
  // The partial image goes, with nothing of it kept.
  const auto discard = [&](int code) {
    image.ClosehexFile();
    wxRemoveFile(part);
    return code;
  };
  // A failed write stops the dump: the port is closed (a step that answered
  // 10 left it open) and the image goes, since the blocks it lost may lie
  // anywhere in it.
  const auto writeFailed = [&] {
    Manager.CloseLoggerPort();
    return discard(kWriteFailed);
  };
  if (image.WritehexHdr() != 0) return writeFailed();
  // Once a block is in, a dump that stops keeps what it read.
  const auto keepBlocks = [&](int code) {
    image.ClosehexFile();
    if (kept != nullptr) *kept = part;
    return code;
  };

  StartGauge(kDumpGaugeRange);

  uint8_t block[kDumpBlockSize];
  int rc = Manager.StartMemDump(block);
  // No block came: the partial image holds its header alone.
  if (rc != 0 && rc != LoggerManager::kStepMore) return discard(rc);
  if (image.WritehexData(block, sizeof block) != 0) return writeFailed();
  DumpRunning = true;
  while (rc == LoggerManager::kStepMore && DumpRunning) {
    Gauge->SetValue(Gauge->GetValue() + 1);
    rc = Manager.ContinueMemDump(block);
    if (rc != 0 && rc != LoggerManager::kStepMore) {
      Gauge->SetValue(0);
      DumpRunning = false;
      return keepBlocks(rc);
    }
    wxSafeYield(this);
    if (image.WritehexData(block, sizeof block) != 0) {
      DumpRunning = false;
      return writeFailed();
    }
  }
  if (!DumpRunning) {
    // The close guard stopped the dump: the logger still holds the port.
    Manager.CloseLoggerPort();
    return keepBlocks(kCancelled);
  }
  DumpRunning = false;
  Gauge->SetValue(0);
  Gauge->Show(false);
  FitContents();
  if (image.ClosehexFile() != 0) {
    wxRemoveFile(part);
    return kWriteFailed;
  }
  if (std::rename(part.fn_str(), path.fn_str()) != 0) {
    // Every block is in: only the name could not be given (a folder of
    // that name, say), so the whole image stays under the partial's name.
    if (kept != nullptr) *kept = part;
    return kWriteFailed;
  }
  return 0;
}

void DiagnosticMain::ParseHexDumpFile(const wxString& path) {
  const SplitOutcome split = SplitHexDump(Manager, path);
  if (split.result == kCannotCreate) {
    ShowErr(kFileError);
    return;
  }
  // The image's model replaced the one of the last attach (even one it
  // could not name got the header's identity written into it).
  m_calReportReady = false;
  ForgetAttachedLogger();
  CalReportButton->Enable(false);
  if (split.result != 0) {
    ShowErr(split.result);
    return;
  }
  if (!split.failed.empty()) ShowErr(kFileError);
  DumpFileList list(this, 0, "File List", wxDefaultPosition, wxSize(400, 300),
                    kReportDialogStyle);
  list.FileList->Clear();
  for (const wxString& file : split.written) list.FileList->Append(file);
  ShowModalDialog(list);
}

int DiagnosticMain::SaveDataToTqvFile(const wxString& path) {
  return SaveLogToTqvFile(*Manager.LoggerObj, path);
}

int DiagnosticMain::SaveDataToXmlFile(const wxString& path) {
  return SaveLogToXmlFile(*Manager.LoggerObj, path);
}

void DiagnosticMain::OnDiagButton3Click(wxCommandEvent& event) {
  event.Skip();
  CreateReportFile();
}

wxString DiagnosticMain::DefaultReportPath(const char* suffix) const {
  return wxString::FromUTF8(DataFolder()) +
         wxString::Format("/%d%s", int(m_shownLogger.serial), suffix);
}

wxString DiagnosticMain::ChooseReportPath(const wxString& path) {
  FileRequest request;
  request.parent = this;
  request.message = _("Save Report As...");
  request.defaultFile = path;
  request.wildcard = _("txt files (*.txt)|*.txt");
  request.style = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
  return ChooseFile(request);
}

bool DiagnosticMain::CreateReportFile() {
  const wxString path = DefaultReportPath(kReportSuffix);
  CreateReport contact(this, CreateReport::ID_CREATEREPORT, _("Create Report"), wxDefaultPosition,
                       wxSize(400, 300), kReportDialogStyle);
  if (ShowModalDialog(contact) != wxID_OK) return false;
  const struct_DReport_Hdr header = contact.Details();
  const wxString chosen = ChooseReportPath(path);
  if (chosen.empty()) return false;
  ReportPath = chosen;
  if (GenerateReport(chosen, header) != 0) {
    // A report that is not there is not mailed either.
    ShowErr(kFileError);
    return false;
  }
  return true;
}

ReportView DiagnosticMain::CurrentReportView() const {
  ReportView view;
  view.serialNumber = SerialNumberLabel->GetLabelText();
  view.model = ModelLabel->GetLabelText();
  view.firmware = FirmwareLabel->GetLabelText();
  view.batteryVoltage = BatteryVoltageLabel->GetLabelText();
  view.chargeLevel = ChargeLevelLabel->GetLabelText();
  view.reading1 = Reading1Label->GetLabelText();
  view.reading2 = Reading2Label->GetLabelText();
  view.reading3 = {Reading3Label->GetLabelText(), Reading3Label->IsShown()};
  const wxStaticText* const diag[] = {MaxTemperatureLabel, MinTemperatureLabel, MaxPressureLabel,
                                      MaxConductivityLabel, EstimateLabel, ElapsedTimeLabel};
  for (size_t i = 0; i < view.diag.size(); ++i)
    view.diag[i] = {diag[i]->GetLabelText(), diag[i]->IsShown()};
  const bool rowsOfThisLogger = RowsOfShownLogger();
  for (int i = 0; i < kSelfTestRows; ++i) {
    const SelfTestRowControls& row = SelfTestRowsUi[i];
    // Only a row whose mark is on screen has a result: before the first run
    // and on rows a run hides, nothing was tested.
    view.rows[i] = {row.Label->GetLabelText(),
                    rowsOfThisLogger && row.Label->IsShown() && row.Result->IsShown(),
                    SelfTestRowFailed(i, SelfTestResult)};
  }
  return view;
}

int DiagnosticMain::GenerateReport(const wxString& path, const struct_DReport_Hdr& header) {
  const std::string file(path.fn_str());
  if (wxFileExists(path)) wxRemoveFile(path);
  const std::vector<wxString> lines =
      DiagnosticReportLines(DataFileClock::LocalNow(), header, CurrentReportView());
  std::vector<std::string> utf8;
  utf8.reserve(lines.size());
  for (const wxString& line : lines) utf8.push_back(line.utf8_string());
  return WriteFileAtomically(file, utf8);
}

void DiagnosticMain::PrintCalRecord(std::vector<std::string>& lines, const CXQ_Cal_Record& record) {
  const std::vector<std::string> block = CalRecordLines(record);
  lines.insert(lines.end(), block.begin(), block.end());
}

int DiagnosticMain::ReadCalRecords(std::vector<std::string>& lines) {
  CXQ_Cal_Record record;
  int rc = Manager.StartReadCalRec(&record);
  for (unsigned read = 1;; ++read) {
    if (rc == 0 || rc == LoggerManager::kStepMore) {
      PrintCalRecord(lines, record);
      if (rc == 0) return 0;
    } else if (rc != kEmptyCalSlot) {
      return rc;
    }
    if (read >= kCalSlots) return 0;
    rc = Manager.NextReadCalRec(&record);
  }
}

int DiagnosticMain::GenerateCalReport(const wxString& path) {
  std::vector<std::string> lines = CalReportHeading(Manager.LoggerObj->CurrentSettings.SerialNum);
  const int read = ReadCalRecords(lines);
  if (read == 0) {
    // Every slot read opens the port anew, so another logger may have taken
    // it between two reads, and the records would be part one logger's and
    // part another's under the serial number of the first. The report stands
    // at the path only once the logger on the port is still the shown one
    // after the last read. A refusal leaves no report there: what the path
    // held was the one this report replaces, and "Email Report" would send
    // it for the logger the window shows.
    const int check = IdentifyLoggerOnPort();
    if (check != 0) {
      if (wxFileExists(path)) wxRemoveFile(path);
      return check;
    }
  }
  // A failed read keeps the records read before it, and its code is the one
  // shown.
  const bool written = WriteFileAtomically(std::string(path.fn_str()), lines) == 0;
  if (read != 0) return read;
  return written ? 0 : kWriteFailed;
}

void DiagnosticMain::OnDiagButton7Click(wxCommandEvent& event) {
  event.Skip();
  FileRequest request;
  request.parent = this;
  request.message = _("Open");
  request.wildcard = _("hex files (*.hex)|*.hex");
  request.style = wxFD_OPEN;
  const wxString path = ChooseFile(request);
  if (!path.empty()) ParseHexDumpFile(path);
}

void DiagnosticMain::OnDiagButton10Click(wxCommandEvent& event) {
  event.Skip();
  MAPIMail mail;
  wxArrayString files;
  if (!CreateReportFile()) return;
  if (wxFileExists(ReportPath)) files.Add(ReportPath);
  // Only the calibration report of the default name goes with it, and only
  // for a conductivity logger: the name holds the serial number alone, and
  // a logger of another kind with the same number would mail that one's.
  const wxString calibration = DefaultReportPath(kCalReportSuffix);
  if (m_labelsNameLogger && m_shownLogger.type == kTypeConductivity && wxFileExists(calibration))
    files.Add(calibration);
  mail.Send(wxString(), SupportAddress(),
            wxString::Format("Datalogger Diagnostic Report-%d", int(m_shownLogger.serial)),
            wxString(), files);
}

void DiagnosticMain::OnDiagButton5Click(wxCommandEvent& event) {
  event.Skip();
  // The report reads the model of the last attach, which must be the
  // conductivity logger of a good run.
  if (!m_calReportReady) return;
  if (!ShownLoggerOnPort()) return;
  const wxString chosen = ChooseReportPath(DefaultReportPath(kCalReportSuffix));
  if (chosen.empty()) return;
  // Another logger may have taken the port while the dialog was open: its
  // slots would go out under the shown logger's serial number. Asked before
  // any slot is read, so a refusal leaves the path as it was.
  if (!ShownLoggerOnPort()) return;
  CalReportPath = chosen;
  ShowCalReportOutcome(RunWithWaitDialog(this, [&] { return GenerateCalReport(chosen); }));
}

int DiagnosticMain::IdentifyLoggerOnPort() {
  const int rc = Manager.RefreshAllInfo();
  // The model object is now that of the logger this identification named.
  m_loggerAttached = rc == 0;
  if (rc != 0) return rc;
  const LoggerSettings& settings = Manager.LoggerObj->CurrentSettings;
  const LoggerIdentity onPort{settings.SerialNum, settings.HW_ID, settings.HW_Version};
  return onPort == m_shownLogger ? 0 : kOtherLogger;
}

bool DiagnosticMain::ShowCalReportOutcome(int code) {
  if (code == kOtherLogger) {
    ShowMessage(_("The logger on the port is not the one the window shows. Run Diagnostics on it "
                  "first."),
                _("Warning"), wxOK | wxICON_EXCLAMATION, this);
  } else if (code == kWriteFailed || code == kCannotCreate) {
    ShowErr(kFileError);
  } else if (code != 0) {
    ShowTaskFailure("calibration report", code);
  }
  return code == 0;
}

bool DiagnosticMain::ShownLoggerOnPort() {
  return ShowCalReportOutcome(RunWithWaitDialog(this, [this] { return IdentifyLoggerOnPort(); }));
}

void DiagnosticMain::OntmrTimer(wxTimerEvent& event) {
  event.Skip();
  Gauge->SetValue(Gauge->GetValue() + 1);
  Refresh();
  wxSafeYield(Gauge);
}
