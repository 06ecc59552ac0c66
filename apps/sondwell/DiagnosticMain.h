#pragma once
// Sondwell's main window: the port choice, the "Datalogger Information"
// labels, the twelve self-test rows, the buttons and the progress gauge.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/frame.h>
#include <wx/scrolwin.h>
#include <wx/timer.h>

#include "apps/sondwell/CreateReport.h"
#include "apps/sondwell/UpdateChecker.h"
#include "devices/LoggerManager.h"
#include "logger/LoggerSettings.h"
#include "logger/WQ_func.h"

class CXQ_Cal_Record;
struct ReportView;
class wxBoxSizer;
class wxButton;
class wxChoice;
class wxGauge;
class wxHyperlinkCtrl;
class wxPanel;
class wxStaticBitmap;
class wxStaticBoxSizer;
class wxStaticText;

class DiagnosticMain : public wxFrame {
  wxDECLARE_DYNAMIC_CLASS(DiagnosticMain);
  wxDECLARE_EVENT_TABLE();

 public:
  enum {
    ID_DIAGNOSTICMAIN = 10000,
    ID_PANEL = 10001,
    ID_PORT_CHOICE = 10002,
    ID_READ_INFO = 10003,
    ID_RUN_DIAGNOSTICS = 10004,
    ID_READ_DUMP = 10005,
    ID_CREATE_REPORT = 10006,
    ID_CAL_REPORT = 10008,
    ID_GAUGE = 10009,
    ID_SOFTWARE_LINK = 10010,
    ID_FIRMWARE_LINK = 10011,
    ID_HEX_TO_XTQ = 10013,
    ID_EMAIL_REPORT = 10018,
    ID_TIMER = 11000,
  };
  static constexpr int kMaxPorts = 256;
  static constexpr int kGaugeSteps = 180;

  DiagnosticMain();
  DiagnosticMain(wxWindow* parent, wxWindowID id = ID_DIAGNOSTICMAIN,
                 const wxString& caption = _("Sondwell Version 1.2.0"),
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(600, 600),
                 long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
  ~DiagnosticMain() override;

  bool Create(wxWindow* parent, wxWindowID id = ID_DIAGNOSTICMAIN,
              const wxString& caption = _("Sondwell Version 1.2.0"),
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(600, 600),
              long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);

  void Init();
  void CreateControls();
  // Fills the port choice once: the ports found, entry 0 selected.
  void RefreshPort();

  wxBitmap GetBitmapResource(const wxString& name);
  wxIcon GetIconResource(const wxString& name);
  static bool ShowToolTips();

  // The attach: the chosen port into the manager, then a full refresh. -220
  // with no port chosen, without touching the manager.
  int UpdateAttachedLogger();
  // The attach under the wait dialog; a failure is shown. Its result code.
  int AttachWithWaitDialog();
  // The identity labels from the manager's records of the last attach.
  void UpdateLoggerInfo();
  // One real-time reading into the reading labels; a failure is shown.
  void GetReadings();
  // The recorded extremes and the counter; a failure is shown.
  void LoggerShowDiag();
  // The self-test of the attached logger and its rows: 0, -20 when a close
  // stopped it, else the manager's code (the rows then stay as they were).
  int LoggerTest();
  void StartLoggerTest();

  // The update notices. Nothing in the program calls them: they are there
  // for a check that would run them. The first fetches the version list and
  // shows link 10010 when it names newer software; the second, on the list
  // the first fetched, shows link 10011 when it names newer firmware for
  // the logger the last attach identified.
  void GetSWUpdateInfo();
  void GetFWUpdateInfo();
  // True from an attach that answered 0 until the next attach starts or an
  // image is opened in the logger's place.
  bool LoggerAttached() const { return m_loggerAttached; }
  void ForgetAttachedLogger() { m_loggerAttached = false; }

  void OnCloseWindow(wxCloseEvent& event);
  void OnDiagButtonClick(wxCommandEvent& event);
  void OnDiagButton1Click(wxCommandEvent& event);
  void OnDiagButton2Click(wxCommandEvent& event);
  void OnDiagButton3Click(wxCommandEvent& event);
  void OnDiagButton7Click(wxCommandEvent& event);
  void OnDiagButton10Click(wxCommandEvent& event);
  void OnDiagButton5Click(wxCommandEvent& event);
  void OntmrTimer(wxTimerEvent& event);

  // The label texts of an attach, a reading and a diagnostic read (the
  // records the logger manager holds afterwards). Device texts are set with
  // SetLabelText, so an '&' in them is shown as it is. Identity labels of
  // another logger than the one the labels named take the rest of the group
  // and the rows back to their state at start first (ShowUnreadLogger).
  void ShowLoggerInfo(const LoggerSettings& settings, const struct_K_cmd_param& identity);
  // `items`: kReadingItems items of one real-time reading.
  void ShowReadings(const LoggerSettings& settings, const struct_CQ_Data* items);
  void ShowDiag(uint8_t type, float firmware, const struct_diag_info& diag);
  // Shows the rows of a successful self-test and keeps its result bytes in
  // SelfTestResult together with them, and the logger the labels name as
  // theirs, then fits the window to its contents.
  void ShowSelfTestRows(float hw, uint8_t type, const uint8_t result[2]);
  // The readings, the right column and the rows as the window opened,
  // before any read: empty readings, the right column hidden with its first
  // texts, and the rows untested (ShowUntestedRows).
  void ShowUnreadLogger();
  // The rows as the window opened, before any run: every label shown with
  // its first text, no mark, no result bytes and no logger of theirs.
  void ShowUntestedRows();
  // The older loggers' wait for their self-test: the gauge counts 180 steps
  // of one second, with a safe yield after each. 0 when the wait ran out,
  // -20 when a close cleared SelfTestRunning meanwhile.
  int WaitForSelfTest();
  // Scrolls the panel so that the shown gauge is in view (on a display too
  // small for the window's contents).
  void ScrollGaugeIntoView();
  // Lays the contents out again after a change and grows the window to show
  // them all, up to the display's work area, where the panel starts to
  // scroll. With `shrink` the window takes its contents' size exactly.
  void FitContents(bool shrink = false);
  // Shows the gauge at 0 of `range`, laid out and scrolled into view.
  void StartGauge(int range);

  // Copies the attached logger's whole memory into a memory-image file
  // behind its header, at `path` once every block is in: 0; -20 when a close
  // stopped it and the manager's code when the logger failed; -430 when the
  // file cannot be created, -410 when a write failed (nothing is left).
  // The blocks go into a partial image under a name nothing held before
  // (PartialImagePath), which replaces a file at `path` only once the last
  // block is in: a dump that fails leaves an earlier image and the partial
  // images of earlier dumps as they were. When it stops after a block was
  // read, the blocks stay in the partial image, closed, and `kept` names it;
  // else `kept` is left empty and no partial image stays. The port is
  // closed however it ends.
  int LoggerMemoryDump(const wxString& path, wxString* kept = nullptr);
  // Splits an image into one text data file per log and lists the files
  // written; a failure is shown.
  void ParseHexDumpFile(const wxString& path);
  // The model object's selected log as one text data file, or as an XML
  // data file (which nothing calls): 0, or the first failure.
  int SaveDataToTqvFile(const wxString& path);
  int SaveDataToXmlFile(const wxString& path);

  // The contact dialog, the save dialog and the diagnostic report; false
  // when either dialog was cancelled or the report could not be written
  // (its box shown).
  bool CreateReportFile();
  // Writes the diagnostic report from the labels on screen: 0, or -410 when
  // the file could not be written (nothing is then left at the path).
  int GenerateReport(const wxString& path, const struct_DReport_Hdr& header);
  // Reads the calibration slots of the last attached logger and writes the
  // report in one piece, once the logger on the port proved after the last
  // read to be the one the labels name (IdentifyLoggerOnPort): 0; that
  // check's code when it did not, and the path then holds no report; the
  // manager's code of a failed read, with the records read before it
  // written; -410 when the write failed (the path keeps what it held).
  int GenerateCalReport(const wxString& path);
  // The serial number the labels show: that of the last attach, -1 before.
  int32_t ShownSerial() const { return m_shownLogger.serial; }

  // Disables the controls a running diagnosis must keep others from (the
  // buttons but the hidden one, and the port choice) and gives them back
  // their earlier states when it goes; the calibration report's button gets
  // the state of its flag, since the task may have replaced the model, and
  // the two report buttons that of the rows, since it may have named
  // another logger in the labels or drawn the rows anew.
  class BusyControls {
   public:
    explicit BusyControls(DiagnosticMain& window);
    ~BusyControls();
    BusyControls(const BusyControls&) = delete;
    BusyControls& operator=(const BusyControls&) = delete;

   private:
    DiagnosticMain& m_window;
    std::vector<std::pair<wxWindow*, bool>> m_states;
  };

  // Held by every loop that yields to the event loop (the stepwise self-test
  // wait, the memory dump) for as long as it runs. While one is held, the
  // close guard only marks the close as pending; the handler that ran the
  // loop calls FinishPendingClose() as it leaves, because destroying the
  // window inside the loop's yield would free it under the loop.
  class RunningLoop {
   public:
    explicit RunningLoop(DiagnosticMain& window) : m_window(window) { ++m_window.m_activeLoops; }
    ~RunningLoop() { --m_window.m_activeLoops; }
    RunningLoop(const RunningLoop&) = delete;
    RunningLoop& operator=(const RunningLoop&) = delete;

   private:
    DiagnosticMain& m_window;
  };
  // Destroys the window when a close came while a loop ran and no loop runs
  // any more; true when it did.
  bool FinishPendingClose();
  bool ClosePending() const { return m_closePending; }

  struct SelfTestRowControls {
    wxStaticText* Label;
    wxStaticBitmap* Result;
    wxStaticText* Hint;
  };

  // The window's one child, which scrolls the panel on a small screen.
  wxScrolledWindow* ScrollArea;
  // The panel all controls lie on.
  wxPanel* Panel;
  wxChoice* PortChoice;
  // The information group, left column before right column, row by row.
  wxStaticText* SerialNumberLabel;
  wxStaticText* MaxTemperatureLabel;
  wxStaticText* ModelLabel;
  wxStaticText* MinTemperatureLabel;
  wxStaticText* FirmwareLabel;
  wxStaticText* MaxPressureLabel;
  wxStaticText* BatteryVoltageLabel;
  wxStaticText* MaxConductivityLabel;
  wxStaticText* ChargeLevelLabel;
  wxStaticText* EstimateLabel;
  wxStaticText* Reading1Label;
  wxStaticText* ElapsedTimeLabel;
  wxStaticText* Reading2Label;
  wxStaticText* Reading3Label;
  wxStaticBoxSizer* SelfTestSizer;
  std::array<SelfTestRowControls, 12> SelfTestRowsUi;
  wxButton* ReadInfoButton;
  wxButton* RunDiagnosticsButton;
  wxButton* ReadDumpButton;
  wxButton* CreateReportButton;
  wxButton* EmailReportButton;
  wxButton* CalReportButton;
  wxGauge* Gauge;
  std::unique_ptr<wxTimer> Timer;  // created, never started

  LoggerManager Manager;
  uint8_t SelfTestResult[2];
  wxString PortLabels[kMaxPorts];
  wxString PortNames[kMaxPorts];
  wxString ReportPath;
  wxString CalReportPath;
  UpdateChecker Updater;
  wxHyperlinkCtrl* SoftwareLink;
  wxHyperlinkCtrl* FirmwareLink;
  bool DumpRunning;
  bool SelfTestRunning;

 private:

  // "Run Diagnostics" from the attach to the self-test's rows; its result
  // code, shown already.
  int RunDiagnostics();
  // The attach and the three displays, as both diagnostic buttons run them;
  // the attach's code (shown already), or -20 when a close came meanwhile.
  int AttachAndShow();
  // "Read Memory Dump" from the attach to the split.
  void ReadMemoryDump();
  // Shows the box for the code a device task ended with; an operating-system
  // error also gets a line on stderr that names the task, the port and the
  // cause.
  void ShowTaskFailure(const char* task, int code);
  // Appends one record's lines to the calibration report.
  void PrintCalRecord(std::vector<std::string>& lines, const CXQ_Cal_Record& record);
  // Reads the sixteen calibration slots, each in a port cycle of its own,
  // and appends the records found: 0, or the code of the read that failed
  // (the records before it appended).
  int ReadCalRecords(std::vector<std::string>& lines);
  // Identifies the logger on the port of the last attach, as the attach
  // does but showing nothing: 0 when it is the logger the labels name, so
  // that calibration records read from the port are that logger's; -30 when
  // it is another; else the identification's code. The model object is then
  // that of the logger it named.
  int IdentifyLoggerOnPort();
  // Shows the code a step of the calibration report ended with: the box of
  // a failure, or for another logger on the port a message to run the
  // diagnostics on it first. True for 0, which shows nothing.
  bool ShowCalReportOutcome(int code);
  // IdentifyLoggerOnPort behind the wait dialog, its outcome shown: true
  // when the logger on the port is the one the labels name.
  bool ShownLoggerOnPort();
  // The label texts and shown states the diagnostic report is made of.
  ReportView CurrentReportView() const;
  // Whether the rows on screen come from a good run on the logger the
  // labels name, so that a report holds that logger's self-test.
  bool RowsOfShownLogger() const { return m_rowsLogger && *m_rowsLogger == m_shownLogger; }
  // "Create Report" is enabled exactly while RowsOfShownLogger holds, and
  // "Email Report" then too; before any attach named a logger, "Email
  // Report" reports the window as it opened. A report without the
  // self-test of the logger it names is made by neither.
  void UpdateReportButtons();
  // "<data folder>/<serial><suffix>" for the serial the labels show.
  wxString DefaultReportPath(const char* suffix) const;
  // The save dialog of both reports with `path` as the default file; the
  // chosen path, or empty.
  wxString ChooseReportPath(const wxString& path);

  // The calibration report reads the logger of the last attach: set by a
  // successful "Run Diagnostics" on a conductivity logger, cleared when an
  // attach starts (it may replace the model) and by a split that opened its
  // image (it replaces the model). Button 10008 is enabled exactly while it
  // is set; a press reads the slots only once the logger on the port proved
  // to be the one the labels name (ShownLoggerOnPort), before its save dialog
  // and again once the path is chosen, and writes the report only once it
  // proved so again after the last slot read.
  bool m_calReportReady;

  // The logger a set of labels or of rows was drawn for.
  struct LoggerIdentity {
    int32_t serial;
    uint8_t type;
    float hardware;
    bool operator==(const LoggerIdentity& other) const {
      return serial == other.serial && type == other.type && hardware == other.hardware;
    }
  };
  // The logger the labels name, and the one whose run drew the rows (none
  // before the first run, and none once labels of another logger took the
  // rows back to untested). A failed run leaves the rows as they were, so
  // only the logger of the last good run keeps its marks. Every reading and
  // diagnostic label on screen was read from the logger the labels name.
  LoggerIdentity m_shownLogger;
  std::optional<LoggerIdentity> m_rowsLogger;
  // Set once an attach has put a logger's texts into the labels.
  bool m_labelsNameLogger;

  int m_activeLoops;
  bool m_closePending;
  bool m_loggerAttached;
};
