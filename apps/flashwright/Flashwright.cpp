#include "apps/flashwright/Flashwright.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/datetime.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include "apps/flashwright/UpgradeRules.h"
#include "platform/ProgramFolder.h"
#include "platform/SignalDisposition.h"
#include "platform/Time.h"
#include "ui/CQ_error_UI.h"
#include "ui/DeviceFailure.h"
#include "ui/DeviceText.h"
#include "ui/PaintedYield.h"
#include "ui/PortLabel.h"
#include "ui/QuietImage.h"
#include "ui/UserPrompts.h"
#include "ui/waitdialog.h"

namespace {

constexpr int kErrPort = LoggerManager::kErrPort;
constexpr int kErrIncompatible = -800;
constexpr int kErrDeclined = -10;
constexpr int kErrChecksum = -505;
constexpr int kErrLine = -440;
constexpr int kStepMore = LoggerManager::kStepMore;
constexpr uint8_t kErased = 0xFF;
constexpr int kToolBitmapSize = 20;
constexpr int kPortChoiceWidth = 200;
constexpr int kFileListHeight = 100;
constexpr int kStatusListHeight = 200;
constexpr int kGaugeRange = 100;
// The wait before the lifetime clear lets the new application start up.
constexpr uint32_t kBeforeLifetimeClearMs = 8000;
// The longest wait between two yields of the dialog's own waits.
constexpr uint32_t kWaitSliceMs = 100;
// The longest wait for the kept identities file's lock while another
// program holds it: a holder keeps it for one read and one write.
constexpr uint32_t kKeptLockWaitMs = 3000;

std::string& InjectedDataFolder() {
  static std::string folder;
  return folder;
}

wxFont Tahoma(int points, bool bold) {
  wxFontInfo info(points);
  info.Family(wxFONTFAMILY_SWISS).FaceName("Tahoma");
  if (bold) info.Bold();
  return wxFont(info);
}

// The texts of one programming pass.
struct PassTexts {
  const char* erasing;
  const char* erased;
  const char* loading;
  const char* loaded;
};

const PassTexts kBootLoaderTexts = {"Erasing Bootloader Memory ...", "Erasing Bootloader Memory ... Done!",
                                    "Load Bootloader to Datalogger...", "Load Bootloader to Datalogger... Done!"};
const PassTexts kBootLoaderHexTexts = {"Erasing Bootloader Memory ...", "Erasing Bootloader Memory ... Done!",
                                       "Loading Bootloader to Datalogger...",
                                       "Loading Bootloader to Datalogger... Done!"};
const PassTexts kFirmwareTexts = {"Erasing Program Memory ...", "Erasing Program Memory ... Done!",
                                  "Load Firmware to Datalogger...", "Load Firmware to Datalogger... Done!"};
const char* const kErasedIdentityLine =
    "Datalogger identity block reads erased and no kept identity was taken for it: the image cannot be checked "
    "against it";

const PassTexts kFirmwareHexTexts = {"Erasing Program Memory ...", "Erasing Program Memory ... Done!",
                                     "Loading Firmware to Datalogger...", "Loading Firmware to Datalogger... Done!"};

// The port a record was kept on, for its question, when it is not `port`.
wxString KeptOnOther(const wxString& keptOn, const wxString& port) { return keptOn == port ? wxString() : keptOn; }

// Out at once, not left in a buffer: the program may be killed next, and
// the session's log may then be all that holds a record.
void PrintToStandardError(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

void PrintLanded(const std::string& file) {
  PrintToStandardError("Flashwright: the identities this window held alone are now in the kept identities file: " +
                       file + "\n");
}

// The windows alive, each to end on a signal as its close ends it.
std::vector<Flashwright*>& LiveWindows() {
  static std::vector<Flashwright*> windows;
  return windows;
}

// The signals that end the program as a session's end, a shutdown, a kill,
// a hang-up or an interrupt from the terminal send them.
constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Each end signal's disposition before the program took it, while it is
// taken.
std::vector<SignalDisposition>& TakenSignals() {
  static std::vector<SignalDisposition> taken;
  return taken;
}

// The end a signal's default action would have made, once the windows'
// records are safe: whoever sent it sees the program ended by it.
void EndBySignal(int signal) {
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  std::_Exit(128 + signal);
}

std::function<void(int)>& SignalEnd() {
  static std::function<void(int)> end = EndBySignal;
  return end;
}

// Runs from the event loop, never in the signal handler itself.
void OnEndSignal(int signal) {
  for (Flashwright* window : LiveWindows()) window->EndOnSignal();
  SignalEnd()(signal);
}

}  // namespace

void EndFlashwrightOnSignals(std::function<void(int signal)> end) {
  if (wxTheApp == nullptr) return;
  SignalEnd() = end ? std::move(end) : EndBySignal;
  auto& taken = TakenSignals();
  for (const int signal : kEndSignals) {
    const bool already = std::any_of(taken.begin(), taken.end(), [&](const auto& d) { return d.Signal() == signal; });
    if (!already) {
      // One the program was started with ignored (nohup's hang-up, the
      // interrupt a script's background job passes by) was meant not to
      // end it: caught, it would cut a running upgrade at its next yield
      // and leave the device in its boot loader, half written.
      const SignalDisposition found(signal);
      if (!found.Read() || found.Ignored()) continue;
      taken.push_back(found);
    }
    wxTheApp->SetSignalHandler(signal, OnEndSignal);
  }
}

void LeaveEndSignalsAsFound() {
  SignalEnd() = EndBySignal;
  if (wxTheApp == nullptr) return;
  // The toolkit keeps its own catcher in place once a handler is removed,
  // so the signal would be caught and dropped: the disposition found goes
  // back over it.
  for (const SignalDisposition& found : TakenSignals()) {
    wxTheApp->SetSignalHandler(found.Signal(), SIG_DFL);
    found.Restore();
  }
  TakenSignals().clear();
}

std::string FlashwrightDataFolder() {
  if (!InjectedDataFolder().empty()) return InjectedDataFolder();
  return ProgramFolder();
}

void SetFlashwrightDataFolder(const std::string& folder) { InjectedDataFolder() = folder; }

// Marks a procedure as running for its whole length, so a tool event that
// a safe yield lets through finds the dialog busy.
class Flashwright::RunningScope {
 public:
  explicit RunningScope(Flashwright* dialog) : m_dialog(dialog) { m_dialog->m_running = true; }
  ~RunningScope() { m_dialog->m_running = false; }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;

 private:
  Flashwright* m_dialog;
};

// From the moment the label shows: on every way out the chosen image is
// back in FilePath and the label hidden.
class Flashwright::ChosenImageGuard {
 public:
  ChosenImageGuard(Flashwright* dialog, const wxString& chosen) : m_dialog(dialog), m_chosen(chosen) {
    m_dialog->ShowPleaseWait(true);
  }
  ~ChosenImageGuard() {
    m_dialog->FilePath = m_chosen;
    m_dialog->ShowPleaseWait(false);
  }
  ChosenImageGuard(const ChosenImageGuard&) = delete;
  ChosenImageGuard& operator=(const ChosenImageGuard&) = delete;

 private:
  Flashwright* m_dialog;
  wxString m_chosen;
};

wxIMPLEMENT_DYNAMIC_CLASS(Flashwright, wxDialog);

wxBEGIN_EVENT_TABLE(Flashwright, wxDialog)
  EVT_TOOL(ID_OPEN_FIRMWARE, Flashwright::OnToolClick)
  EVT_TOOL(ID_START, Flashwright::OnTool1Click)
  EVT_CLOSE(Flashwright::OnCloseWindow)
wxEND_EVENT_TABLE()

Flashwright::Flashwright() {
  Init();
  LiveWindows().push_back(this);
}

Flashwright::Flashwright(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                         const wxSize& size, long style) {
  Init();
  LiveWindows().push_back(this);
  Create(parent, id, caption, pos, size, style);
}

// A record this window holds alone is the only copy of a device's
// identity: the window's end is one more chance to put it in the file.
Flashwright::~Flashwright() {
  auto& live = LiveWindows();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  if (m_unsaved.Empty()) return;
  KeptIdentityFile::Failure failure = KeptIdentityFile::Failure::None;
  if (WriteUnsavedNow(&failure) == 0) PrintLanded(m_keptFile.Path());
}

// The records this window holds alone into the file, the lock waited for
// without a yield, for the window's end, when nothing may run meanwhile. A
// file object of its own: a signal's end may come while a procedure waits
// for the lock through m_keptFile.
int Flashwright::WriteUnsavedNow(KeptIdentityFile::Failure* failure) {
  KeptIdentityFile file(m_keptFile.Path());
  file.SetLockWait(kKeptLockWaitMs, [](uint32_t ms) { SleepMs(ms); });
  const int rc = file.Change([this](KeptIdentities& kept) { return MergeUnsaved(kept); }, failure);
  if (rc == 0) m_unsaved = KeptIdentities();
  return rc;
}

// The close's work, asking nothing: the program ends next. What the file
// still cannot take goes to the standard error once more, so the session's
// log ends with every identity the window kept.
void Flashwright::EndOnSignal() {
  if (m_unsaved.Empty()) return;
  KeptIdentityFile::Failure failure = KeptIdentityFile::Failure::None;
  const int rc = WriteUnsavedNow(&failure);
  if (rc == 0)
    SayUnsavedLanded();
  else
    PrintUnsaved(NameKeptFile(failure, rc));
}

// The close box: a record this window holds alone goes into the file, and
// when the file still cannot take it the user says whether to close and
// lose it.
void Flashwright::OnCloseWindow(wxCloseEvent& event) {
  if (!m_unsaved.Empty() && !m_running) {
    KeptIdentityFile::Failure failure = KeptIdentityFile::Failure::None;
    const int rc = TryUnsavedInFile(&failure);
    if (rc != 0 && event.CanVeto() &&
        !AskYesNo(UnsavedOnCloseQuestion(NameKeptFile(failure, rc)), _("Warning"), this)) {
      event.Veto();
      return;
    }
  }
  event.Skip();
}

bool Flashwright::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                         const wxSize& size, long style) {
  SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
  wxDialog::Create(parent, id, caption, pos, size, style);
  CreateControls();
  if (GetSizer() != nullptr) GetSizer()->SetSizeHints(this);
  Centre();
  RefreshPort();
  return true;
}

void Flashwright::Init() {
  RowSizer = nullptr;
  ToolBar = nullptr;
  PleaseWaitLabel = nullptr;
  PortChoice = nullptr;
  DeviceKindChoice = nullptr;
  FileInfoList = nullptr;
  StatusList = nullptr;
  Gauge = nullptr;
  ResetImageRecords();
  m_keptFile.SetLockWait(kKeptLockWaitMs, [this](uint32_t ms) { YieldingWait(ms); });
}

void Flashwright::ResetImageRecords() {
  FileBLParam = {};
  FileInfoFlash = {};
  FileFlashInfo = {};
  FileFlashInfo.HW_Ver = 1;
  FileFlashInfo.Type_Code = kTypeLoader;
}

void Flashwright::CreateControls() {
  auto* top = new wxBoxSizer(wxVERTICAL);
  SetSizer(top);

  RowSizer = new wxBoxSizer(wxHORIZONTAL);
  top->Add(RowSizer, 0, wxEXPAND | wxALL, 5);
  ToolBar = new wxToolBar(this, ID_TOOLBAR, wxDefaultPosition, wxDefaultSize, wxTB_FLAT | wxTB_HORIZONTAL);
  ToolBar->SetToolBitmapSize(wxSize(kToolBitmapSize, kToolBitmapSize));
  ToolBar->SetToolSeparation(1);
  ToolBar->AddTool(ID_OPEN_FIRMWARE, wxEmptyString, GetBitmapResource("OpenFirmware.png"), wxNullBitmap,
                   wxITEM_NORMAL, wxEmptyString, wxEmptyString);
  ToolBar->AddTool(ID_START, wxEmptyString, GetBitmapResource("ApplySettings.png"), wxNullBitmap, wxITEM_NORMAL,
                   wxEmptyString, wxEmptyString);
  ToolBar->EnableTool(ID_START, false);
  ToolBar->AddSeparator();
  ToolBar->AddTool(ID_LOAD_SETTINGS, wxEmptyString, GetBitmapResource("LoadSettings.png"), wxNullBitmap,
                   wxITEM_NORMAL, wxEmptyString, wxEmptyString);
  ToolBar->EnableTool(ID_LOAD_SETTINGS, false);
  ToolBar->Realize();
  RowSizer->Add(ToolBar, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

  PleaseWaitLabel = new wxStaticText(this, wxID_STATIC, _("Please Wait"));
  PleaseWaitLabel->SetFont(Tahoma(18, true));
  PleaseWaitLabel->Show(false);
  RowSizer->Add(PleaseWaitLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

  auto* portBox = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Com Port Settings"));
  wxStaticBox* portFrame = portBox->GetStaticBox();
  portFrame->SetFont(Tahoma(10, true));
  top->Add(portBox, 1, wxEXPAND | wxALL, 5);

  auto* portColumn = new wxBoxSizer(wxVERTICAL);
  portBox->Add(portColumn, 1, wxALL, 0);
  auto* portLabel = new wxStaticText(portFrame, wxID_STATIC, _("Com Port:"));
  portLabel->SetFont(Tahoma(10, false));
  portColumn->Add(portLabel, 0, wxALL, 1);
  PortChoice = new wxChoice(portFrame, ID_PORT, wxDefaultPosition, wxSize(kPortChoiceWidth, -1));
  PortChoice->SetMinSize(wxSize(kPortChoiceWidth, -1));
  portColumn->Add(PortChoice, 0, wxEXPAND | wxALL, 1);

  auto* kindColumn = new wxBoxSizer(wxVERTICAL);
  portBox->Add(kindColumn, 0, wxALL, 0);
  auto* kindLabel = new wxStaticText(portFrame, wxID_STATIC, _("Baud Rate:"));
  kindLabel->SetFont(Tahoma(10, false));
  kindColumn->Add(kindLabel, 0, wxALL, 1);
  const wxString kinds[] = {_("9600"), _("115200")};
  DeviceKindChoice = new wxChoice(portFrame, ID_DEVICE_KIND, wxDefaultPosition, wxDefaultSize, 2, kinds);
  DeviceKindChoice->SetSelection(0);
  kindColumn->Add(DeviceKindChoice, 0, wxALL, 1);

  auto* version = new wxStaticText(portFrame, wxID_STATIC, _("Version: 1.2.4"));
  version->SetFont(Tahoma(10, false));
  portBox->Add(version, 0, wxALL, 5);

  const struct {
    const char* caption;
    int id;
    int height;
    wxListBox** list;
  } lists[] = {{"File Information", ID_FILE_INFO, kFileListHeight, &FileInfoList},
               {"Datalogger Status", ID_STATUS, kStatusListHeight, &StatusList}};
  for (const auto& l : lists) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, wxGetTranslation(l.caption));
    box->GetStaticBox()->SetFont(Tahoma(10, true));
    top->Add(box, 0, wxEXPAND | wxALL, 1);
    *l.list = new wxListBox(box->GetStaticBox(), l.id, wxDefaultPosition, wxSize(-1, l.height), 0, nullptr,
                            wxLB_SINGLE | wxLB_HSCROLL);
    (*l.list)->SetMinSize(wxSize(-1, l.height));
    box->Add(*l.list, 1, wxEXPAND | wxALL, 1);
  }

  Gauge = new wxGauge(this, ID_GAUGE, kGaugeRange, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL);
  Gauge->SetValue(0);
  top->Add(Gauge, 0, wxEXPAND, 0);
}

bool Flashwright::ShowToolTips() { return true; }

// The tool asked as "LoadSettings.png" has never had a file of its own; it
// shows the save tool's. A missing file gives a blank bitmap of the tool
// size, since the tool bar takes no empty one.
wxBitmap Flashwright::GetBitmapResource(const wxString& name) {
  const wxString file = name == "LoadSettings.png" ? wxString("SaveDefaultSettings.png") : name;
  wxBitmap bitmap = LoadBitmapQuietly(FlashwrightDataFolder() + "/Images", file, wxBITMAP_TYPE_PNG);
  if (bitmap.IsOk()) return bitmap;
  wxImage blank(kToolBitmapSize, kToolBitmapSize);
  blank.InitAlpha();
  std::fill(blank.GetAlpha(), blank.GetAlpha() + kToolBitmapSize * kToolBitmapSize, 0);
  return wxBitmap(blank);
}

wxIcon Flashwright::GetIconResource(const wxString&) { return wxNullIcon; }

void Flashwright::RefreshPort() {
  const int found = LoggerMgr.SerialPort.findPorts(PortNames, PortLabels, kMaxPorts);
  PortChoice->Clear();
  for (int i = 0; i < found && i < kMaxPorts; ++i) PortChoice->Append(PortLabels[i]);
  if (PortChoice->GetCount() > 0) PortChoice->SetSelection(0);
}

// ---------------------------------------------------------------- file choice and image identity

void Flashwright::OnToolClick(wxCommandEvent& event) {
  event.Skip();
  if (m_running) return;
  FileRequest request;
  request.parent = this;
  request.message = _("Please select a firmware file");
  request.wildcard = _("ixf files (*.ixf)|*.ixf|s19 files (*.s19)|*.s19|hex files (*.hex)|*.hex");
  request.style = wxFD_OPEN;
  request.name = "filedlg";
  const wxString path = ChooseFile(request);
  if (path.empty()) return;
  FilePath = path;
  AppendLines(FileInfoList, {_("Firmware File Name: ") + path});
  ResetImageRecords();
  const wxString ext = wxFileName(path).GetExt();
  if (ext == "ixf")
    OpenEncrytedFile(path);
  else if (ext == "s19")
    OpenS19File(path);
  else if (ext == "hex")
    OpenFW_hexFile(path);
  ToolBar->EnableTool(ID_START, true);
}

void Flashwright::ReadImageIdentity(const wxString& path, FirmwareImage::Format format) {
  ResetImageRecords();
  FirmwareImage image;
  if (image.Open(path, format, FirmwareImage::Road::Logger) != 0) return;
  struct_Info_FLASH_param info{};
  struct_BL_param bl{};
  if (image.LoggerIdentity(&info, &bl) != 0) return;
  FileInfoFlash = info;
  FileBLParam = bl;
  PrintFileInfo();
}

void Flashwright::OpenEncrytedFile(wxString path) { ReadImageIdentity(path, FirmwareImage::Format::Container); }

void Flashwright::OpenS19File(wxString path) { ReadImageIdentity(path, FirmwareImage::Format::SRecord); }

void Flashwright::OpenFW_hexFile(wxString path) { ReadImageIdentity(path, FirmwareImage::Format::IntelHex); }

int Flashwright::ReadLoggerImage(const wxString& path, struct_Info_FLASH_param* info, struct_BL_param* bl) {
  FirmwareImage image;
  int rc = image.Open(path, FirmwareImage::FormatOf(path, FirmwareImage::Road::Logger),
                      FirmwareImage::Road::Logger);
  if (rc == 0) rc = image.LoggerIdentity(info, bl);
  return rc != 0 ? rc : CheckWholeImage(image, path);
}

// A text cut at a line boundary reads as an image that simply ends, and
// the programming pass would take what is there as the whole firmware.
int Flashwright::CheckWholeImage(FirmwareImage& image, const wxString& path) {
  const int rc = image.CheckEndRecord();
  if (rc != 0) AppendStatus(_("Firmware image ends without its end record: ") + path);
  return rc;
}

// ---------------------------------------------------------------- lines

void Flashwright::AppendLines(wxListBox* list, const std::vector<wxString>& lines) {
  {
    wxWindowUpdateLocker frozen(list);
    for (const wxString& line : lines) list->Append(line);
    if (list->GetCount() > 0) list->SetSelection(static_cast<int>(list->GetCount()) - 1);
  }
  ShowLinesWhole();
}

// A line wider than its list widens the dialog, as far as the screen's work
// area allows, so that it can be read whole (a checksum warning, a long
// path); what is wider still scrolls sideways in the list.
void Flashwright::ShowLinesWhole() {
  wxSize size = ClientToWindowSize(GetSizer()->GetMinSize());
  size.IncTo(GetSize());
  const wxRect area = wxDisplay(this).GetClientArea();
  size.DecTo(area.GetSize());
  if (size == GetSize()) return;
  SetSize(size);
  // Grown past the work area's right edge, it moves back in.
  wxPoint at = GetPosition();
  at.x = std::max(area.x, std::min(at.x, area.GetRight() + 1 - size.x));
  if (at != GetPosition()) Move(at);
  Layout();
}

void Flashwright::AppendStatus(const wxString& line) { AppendLines(StatusList, {line}); }

void Flashwright::PrintFileInfo() { AppendLines(FileInfoList, FileInfoLines(FileInfoFlash)); }

void Flashwright::PrintLoggerInfo() {
  AppendLines(StatusList, LoggerInfoLines(LoggerMgr.InfoFlash));
  PaintedSafeYield();
}

// Every change of the gauge goes through here, so no step count beyond the
// range can reach the control.
void Flashwright::SetGaugeValue(int value) { Gauge->SetValue(std::clamp(value, 0, Gauge->GetRange())); }

void Flashwright::SetGaugeRange(int range) {
  Gauge->SetRange(std::max(range, 1));
  Gauge->SetValue(0);
}

void Flashwright::ShowPleaseWait(bool show) {
  PleaseWaitLabel->Show(show);
  RowSizer->Layout();
}

// Once the box is answered, a record this window holds alone is tried in
// the file once more: what kept it out may have gone meanwhile.
void Flashwright::Fail(int code) {
  ShowDeviceFailure(code);
  AppendStatus(FailureLine(code));
  if (m_unsaved.Empty()) return;
  KeptIdentityFile::Failure failure = KeptIdentityFile::Failure::None;
  const int rc = TryUnsavedInFile(&failure);
  if (rc != 0) NameKeptFile(failure, rc);
}

// A procedure's end: the user's stop, with nothing shown, or a failure.
void Flashwright::End(int code) {
  if (code == kErrDeclined)
    AppendStatus(StoppedByUserLine());
  else
    Fail(code);
}

void Flashwright::YieldingWait(uint32_t ms) {
  while (ms > 0) {
    const uint32_t slice = std::min(ms, kWaitSliceMs);
    SleepMs(slice);
    ms -= slice;
    PaintedSafeYield();
  }
}

// ---------------------------------------------------------------- identification

int Flashwright::SelectPort(wxString* name, wxString* label) {
  const int index = PortChoice->GetSelection();
  if (index == wxNOT_FOUND || index >= kMaxPorts) return kErrPort;
  *name = PortNames[index];
  *label = AttachPortLabel(PortLabels[index], PortNames[index]);
  return 0;
}

int Flashwright::UpdateAttachedLogger(char* mode) {
  int rc = SelectPort(&LoggerMgr.PortName, &LoggerMgr.PortLabel);
  if (rc != 0) return rc;
  // The image read before the wait dialog: a logger that answers no
  // identity is handled as the model the image is for.
  const struct_Info_FLASH_param image = FileInfoFlash;
  m_identityReply = 0;
  if (LoggerMgr.RefreshLoggerInfo() == 0)
    m_identityReply = LoggerMgr.KParam.ID;
  else
    LoggerMgr.CreateLoggerObj(image.Type_Code == kErased ? 0 : image.Type_Code, image.HW_Rev);
  rc = LoggerMgr.UnlockPassword(mode);
  if (rc != 0) return rc;
  if (*mode == 0) {
    rc = LoggerMgr.RefreshLoggerStatus();
    if (rc != 0) return rc;
    if (LoggerMgr.MParam.LogState != kLogStopped) {
      if (!AskYesNo(_("Logger is started. Do you want to stop and continue?"), _("Warning"), this))
        return kErrDeclined;
      rc = LoggerMgr.RefreshSettingHeader();
      if (rc == 0) rc = LoggerMgr.StopLogging(wxDateTime::Now());
      if (rc == 0) rc = LoggerMgr.UnlockPassword(mode);
      if (rc != 0) return rc;
    }
  }
  return LoggerMgr.RefreshInfoMem();
}

// The records to offer a device found erased on `port`: the file's and
// those this window holds alone (kept after the file stopped taking them,
// so the newer), those kept on this port first, each newest first. When
// the file cannot be read, *fileLine names it and why (else it is empty).
template <class Record>
std::vector<KeptIdentities::Entry<Record>> Flashwright::KeptFor(const wxString& port, wxString* fileLine) {
  fileLine->clear();
  KeptIdentities kept;
  KeptIdentityFile::Failure failure = KeptIdentityFile::Failure::None;
  int rc = 0;
  bool read = false;
  // Records the window holds alone go into the file on the way. A file
  // that cannot be written, or whose lock file cannot be had, may still
  // read.
  if (!m_unsaved.Empty()) {
    rc = ChangeKeptFile([&](KeptIdentities& file) {
      kept = file;
      return false;
    }, &failure);
    read = rc == 0 || failure == KeptIdentityFile::Failure::Read || failure == KeptIdentityFile::Failure::LockHeld;
  }
  if (!read) rc = m_keptFile.Read(&kept, &failure);
  if (rc != 0) *fileLine = NameKeptFile(failure, rc);
  for (const auto& e : m_unsaved.All<Record>()) kept.Keep(e.port, e.record);
  return kept.OfferedOn<Record>(port);
}

// A change of the kept identities file: the records the window holds alone
// go in first, so a file that takes them again gets them at the first step
// that reaches it, and a line says so.
int Flashwright::ChangeKeptFile(const std::function<bool(KeptIdentities&)>& change,
                                KeptIdentityFile::Failure* failure) {
  const auto withUnsaved = [&](KeptIdentities& kept) {
    const bool merged = MergeUnsaved(kept);
    const bool changed = change(kept);
    return changed || merged;
  };
  const int rc = m_keptFile.Change(withUnsaved, failure);
  if (rc == 0 && !m_unsaved.Empty()) {
    m_unsaved = KeptIdentities();
    SayUnsavedLanded();
  }
  return rc;
}

// The records this window holds alone into the file, nothing else changed.
int Flashwright::TryUnsavedInFile(KeptIdentityFile::Failure* failure) {
  return ChangeKeptFile([](KeptIdentities&) { return false; }, failure);
}

void Flashwright::SayUnsavedLanded() {
  AppendStatus(_("Identity kept in this window only is now in the kept identities file: ") +
               wxString::FromUTF8(m_keptFile.Path()));
  PrintLanded(m_keptFile.Path());
}

// The records this window holds alone onto the standard error, each time
// they change: a kill or a crash that leaves the window no time to write
// them, or a signal that waits for a device exchange longer than the
// sender waits, finds them in the session's log. `why` on a line of its
// own, then the file's first line and every record, each line as the file
// holds it: from that line on, the lines make a kept identities file, and
// the last of these prints holds what the window holds alone.
void Flashwright::PrintUnsaved(const wxString& why) const {
  PrintToStandardError("Flashwright: " + std::string(why.utf8_str()) +
                       "; the identities this window holds alone follow, as lines of the kept identities file:\n" +
                       m_unsaved.Text());
}

// The records this window holds alone put into `kept`; whether there were.
bool Flashwright::MergeUnsaved(KeptIdentities& kept) const {
  for (const auto& e : m_unsaved.All<struct_Info_FLASH_param>()) kept.Keep(e.port, e.record);
  for (const auto& e : m_unsaved.All<WQDR_FlashInfo>()) kept.Keep(e.port, e.record);
  return !m_unsaved.Empty();
}

// Keeps `record`, kept on `port`, before its identity update may erase the
// block (see KeptIdentities::Keep), as this procedure's own. When the file
// cannot take it, the user is asked whether to go on with the record in
// this window alone: a failed update followed by the window's close would
// lose the identity. 0, or -10 when the user stops there, before the
// erase; `stopped` is the line that says so.
template <class Record>
int Flashwright::KeepIdentity(const wxString& port, const Record& record, const wxString& device,
                              const wxString& stopped) {
  KeptIdentityFile::Failure failure = KeptIdentityFile::Failure::None;
  const int rc = ChangeKeptFile([&](KeptIdentities& kept) {
    kept.Keep(port, record);
    return true;
  }, &failure);
  if (rc == 0) return 0;
  if (!AskYesNo(UnsavedIdentityQuestion(NameKeptFile(failure, rc), device), _("Warning"), this)) {
    AppendStatus(stopped);
    return kErrDeclined;
  }
  m_unsaved.Keep(port, record);
  PrintUnsaved(NameKeptFile(failure, rc));
  return 0;
}

// What a procedure that kept or took `record` on `port` gives up once its
// device holds its identity again (see KeptIdentities::Drop). A unit's
// entry stands either in this window alone or in the file, so it goes from
// the one that holds it; a logger's records go from both.
template <class Record>
void Flashwright::DropIdentity(const wxString& port, const Record& record) {
  const bool alone = m_unsaved.Drop(port, record);
  const bool fromFile = !alone || !KeptIdentities::Counted<Record>();
  const bool left = !m_unsaved.Empty();
  wxString why = _("The identity this window held alone is back in its device");
  if (fromFile || left) {
    KeptIdentityFile::Failure failure = KeptIdentityFile::Failure::None;
    const int rc =
        ChangeKeptFile([&](KeptIdentities& kept) { return fromFile && kept.Drop(port, record); }, &failure);
    // The rest landed, and the landing said so.
    if (rc == 0 && left) return;
    if (rc != 0) why = NameKeptFile(failure, rc);
  }
  if (alone) PrintUnsaved(why);
}

// The end of a procedure that kept or took `record` on `port` and whose
// device may be left without its identity: the record must stand for the
// retry. Another program may have taken it meanwhile, for a unit alike or
// on the restore road of a logger, and removed it with its success; then
// it is kept again, asking nothing, in this window alone when the file
// cannot take it.
template <class Record>
void Flashwright::KeepStanding(const wxString& port, const Record& record) {
  if (m_unsaved.Holds(port, record)) return;
  KeptIdentityFile::Failure failure = KeptIdentityFile::Failure::None;
  const int rc = ChangeKeptFile([&](KeptIdentities& kept) {
    if (kept.Holds(port, record)) return false;
    kept.Keep(port, record);
    return true;
  }, &failure);
  if (rc == 0) return;
  // A file that cannot be read may hold it: one entry too many costs a
  // question later, one too few the device's identity.
  m_unsaved.Keep(port, record);
  PrintUnsaved(NameKeptFile(failure, rc));
}

// Names the file, or its lock file, and what failed in the status list, once
// for the same line; the line.
wxString Flashwright::NameKeptFile(KeptIdentityFile::Failure failure, int code) {
  using Failure = KeptIdentityFile::Failure;
  const bool lock = failure == Failure::Lock || failure == Failure::LockHeld;
  const std::string file = lock ? m_keptFile.LockPath() : m_keptFile.Path();
  const wxString path = m_keptFile.Path().empty() ? _("no user configuration folder") : wxString::FromUTF8(file);
  wxString line;
  switch (failure) {
    case Failure::Read: line = _("Kept identities file cannot be read: ") + path; break;
    case Failure::Lock: line = _("Kept identities lock file cannot be taken: ") + path; break;
    case Failure::LockHeld: line = _("Kept identities lock file is held by another program: ") + path; break;
    case Failure::None:
    case Failure::Write: line = _("Kept identities file cannot be written: ") + path; break;
  }
  // A positive code is the system's error; the device codes' words for
  // small positive numbers would name something else.
  if (code > 0 && failure != Failure::LockHeld) line += ": " + wxString(std::strerror(code));
  if (line != m_keptFileLine) {
    m_keptFileLine = line;
    AppendStatus(line);
  }
  return line;
}

// An identity block that reads erased cannot be checked against the image:
// the image is refused, unless records kept from cut-off identity updates
// of loggers of the kind the identity reply names are there and the user
// takes one of them for this logger.
int Flashwright::CheckErasedIdentity() {
  m_restoreIdentity = false;
  struct_Info_FLASH_param& info = LoggerMgr.InfoFlash;
  if (!IdentityErased(info.Type_Code, info.HW_Rev)) return 0;
  wxString fileLine;
  auto kept = KeptFor<struct_Info_FLASH_param>(LoggerMgr.PortName, &fileLine);
  kept.erase(std::remove_if(kept.begin(), kept.end(),
                            [&](const auto& e) { return !KeptRecordFitsReply(m_identityReply, e.record.Type_Code); }),
             kept.end());
  std::vector<wxString> questions;
  for (const auto& e : kept)
    questions.push_back(RestoreIdentityQuestion(e.record, KeptOnOther(e.port, LoggerMgr.PortName)));
  const int chosen = ChooseKeptIdentity(questions);
  if (chosen < 0) {
    AppendStatus(wxGetTranslation(kErasedIdentityLine));
    return kErrIncompatible;
  }
  AppendStatus(TakenIdentityLine(kept[chosen].record));
  info = kept[chosen].record;
  m_restoreIdentity = true;
  m_restoredIdentity = kept[chosen].record;
  return 0;
}

// Asks, newest record first, whether a kept record is the attached
// device's, until one is taken. The index of the record taken, or -1.
int Flashwright::ChooseKeptIdentity(const std::vector<wxString>& questions) {
  for (size_t i = 0; i < questions.size(); ++i)
    if (AskYesNo(questions[i], _("Warning"), this)) return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------- the logger procedure

void Flashwright::OnTool1Click(wxCommandEvent& event) {
  event.Skip();
  if (m_running) return;
  if (DeviceKindChoice->GetSelection() == 0)
    UpdateLoggerFW();
  else
    UpdateLoaderFW();
}

void Flashwright::UpdateLoggerFW() {
  RunningScope running(this);
  m_keptFileLine.clear();
  const wxString chosen = FilePath;
  // The chosen image is read whole before anything goes to the logger, and
  // every decision comes from this reading.
  struct_Info_FLASH_param image{};
  struct_BL_param imageBL{};
  int rc = ReadLoggerImage(chosen, &image, &imageBL);
  if (rc != 0) return Fail(rc);
  FileInfoFlash = image;
  FileBLParam = imageBL;

  char mode = 0;
  rc = RunWithWaitDialog(this, [&] { return UpdateAttachedLogger(&mode); });
  if (rc == kErrDeclined) return;
  if (rc != 0) return Fail(rc);
  PrintLoggerInfo();
  rc = LoggerMgr.Read_Logger_BL_info();
  if (rc == 0) rc = CheckErasedIdentity();
  if (rc != 0) return Fail(rc);
  if (!ImageFitsLogger(LoggerMgr.InfoFlash, image)) return Fail(kErrIncompatible);
  const bool clearLifetime = LifetimeClearDue(LoggerMgr.InfoFlash, image);

  {
    ChosenImageGuard guard(this, chosen);
    rc = ReplaceBootLoader(mode, imageBL, chosen);
    if (rc == 0) {
      FilePath = chosen;
      rc = FW_Upgrade();
    }
    if (rc == 0) rc = Verify_FW_chksum();
    // A block that read erased, cut before its identity update, still
    // relies on the record taken for it; the update's own end sees to it
    // from there on.
    if (rc != 0 && m_restoreIdentity) KeepStanding(LoggerMgr.PortName, m_restoredIdentity);
    if (rc == 0) rc = WriteIdentity(image);
    if (rc == 0) rc = LoggerMgr.EnterApp();
    if (rc != 0) return End(rc);
    if (clearLifetime) {
      YieldingWait(kBeforeLifetimeClearMs);
      rc = LoggerMgr.ClearLifeTimeParam();
      if (rc != 0) {
        ShowDeviceFailure(rc);
        AppendStatus(WithFailureCause(
            wxString::Format(_("Firmware updated; lifetime values not cleared (code %d)"), rc), rc));
        return;
      }
    }
  }
  AppendStatus(_("Firmware Update Completed!"));
}

// The boot loader: replaced through a boot application when the image
// carries a newer one; otherwise only the boot loader entered (or, from
// the boot application, the boot loader reprogrammed from the image).
int Flashwright::ReplaceBootLoader(char mode, const struct_BL_param& chosenBL, const wxString& chosen) {
  const struct_Info_FLASH_param& logger = LoggerMgr.InfoFlash;
  int rc = 0;
  if (NeedsNewBootLoader(chosenBL.Version, LoggerMgr.BLParam.Version)) {
    // Every mode but the application (0) and the boot application (2) is
    // the boot loader itself, which needs the boot application under it.
    if (mode != 2) {
      const wxString name = BootImageName(logger.Type_Code, logger.HW_Rev);
      const wxString boot =
          name.empty() ? chosen : wxString::FromUTF8(FlashwrightDataFolder() + "/") + name;
      rc = CheckBootImage(boot);
      if (rc == 0 && mode == 0) rc = LoggerMgr.EnterBootStrap();
      if (rc == 0) {
        FilePath = boot;
        rc = FW_Upgrade();
        FilePath = chosen;
      }
      if (rc == 0) rc = Verify_FW_chksum();
      if (rc == 0) rc = LoggerMgr.EnterApp();
      if (rc != 0) return rc;
    }
    FilePath = chosen;
    rc = BL_Upgrade();
    return rc != 0 ? rc : LoggerMgr.EnterBootStrapFromBootApp();
  }
  if (mode == 0) return LoggerMgr.EnterBootStrap();
  if (mode != 2) return 0;
  FilePath = chosen;
  rc = BL_Upgrade();
  if (rc == 0 && VerifiesBootLoader(FileBLParam.Version)) rc = Verify_BL_chksum();
  return rc != 0 ? rc : LoggerMgr.EnterBootStrapFromBootApp();
}

int Flashwright::CheckBootImage(const wxString& path) {
  struct_Info_FLASH_param info{};
  struct_BL_param bl{};
  const int rc = ReadLoggerImage(path, &info, &bl);
  if (rc != 0) AppendStatus(_("Boot image missing or unreadable: ") + path);
  return rc;
}

// The new firmware identity: the checksum the verification settled on and
// the chosen image's version. An identity block found erased is written
// back first, into the erased cells.
int Flashwright::WriteIdentity(const struct_Info_FLASH_param& chosen) {
  // From here on the block may be erased: the record it holds is kept until
  // this logger holds it again.
  const struct_Info_FLASH_param kept = m_restoreIdentity ? m_restoredIdentity : LoggerMgr.InfoFlash;
  int rc = KeepIdentity(LoggerMgr.PortName, kept, _("Datalogger"),
                        m_restoreIdentity ? _("Firmware programmed; identity restore stopped before its write: the "
                                              "Datalogger's identity block stays erased")
                                          : _("Identity update stopped before its erase: the Datalogger keeps its "
                                              "identity"));
  if (rc != 0) return rc;
  if (m_restoreIdentity) {
    rc = RestoreIdentity();
    if (rc == 0) {
      m_restoreIdentity = false;
      AppendStatus(_("Datalogger identity restored from the previous attempt"));
    }
  }
  if (rc == 0) {
    struct_Info_FLASH_param update{};
    update.FW_Chksum = FileInfoFlash.FW_Chksum;
    update.FW_Major = chosen.FW_Major;
    update.FW_Minor = chosen.FW_Minor;
    rc = LoggerMgr.UpdateFWInfo(&update);
  }
  // A record kept past a failure that left it in the block would stand in
  // for the next logger whose block reads erased; one the block may have
  // lost must stand for the retry.
  if (rc == 0 || (LoggerMgr.RefreshInfoMem() == 0 && HoldsKeptIdentity(LoggerMgr.InfoFlash, kept)))
    DropIdentity(LoggerMgr.PortName, kept);
  else
    KeepStanding(LoggerMgr.PortName, kept);
  return rc;
}

// The kept record goes in without an erase, so each cell takes it ANDed with
// what it holds: only a block that reads erased throughout takes it whole.
// A block erased only in part (its identity bytes among the erased ones) is
// left as it stands.
int Flashwright::RestoreIdentity() {
  bool erased = false;
  const int rc = LoggerMgr.InfoMemErased(&erased);
  if (rc != 0) return rc;
  if (!erased) {
    AppendStatus(_("Datalogger identity block is only partly erased: the kept identity cannot be written into it"));
    return kErrIncompatible;
  }
  LoggerMgr.InfoFlash = m_restoredIdentity;
  return LoggerMgr.SendInfoMem();
}

int Flashwright::BL_Upgrade() {
  switch (FirmwareImage::FormatOf(FilePath, FirmwareImage::Road::Logger)) {
    case FirmwareImage::Format::Container: return cqf_BL_Upgrade(FilePath);
    case FirmwareImage::Format::SRecord: return s19_BL_Upgrade(FilePath);
    case FirmwareImage::Format::IntelHex: break;
  }
  return hex_BL_Upgrade(FilePath);
}

int Flashwright::FW_Upgrade() {
  switch (FirmwareImage::FormatOf(FilePath, FirmwareImage::Road::Logger)) {
    case FirmwareImage::Format::Container: return cqf_FW_Upgrade(FilePath);
    case FirmwareImage::Format::SRecord: return s19_FW_Upgrade(FilePath);
    case FirmwareImage::Format::IntelHex: break;
  }
  return hex_FW_Upgrade(FilePath);
}

int Flashwright::cqf_BL_Upgrade(wxString path) {
  return LoggerPass(path, FirmwareImage::Format::Container, Area::BootLoader);
}

int Flashwright::cqf_FW_Upgrade(wxString path) {
  return LoggerPass(path, FirmwareImage::Format::Container, Area::Firmware);
}

int Flashwright::s19_BL_Upgrade(wxString path) {
  return LoggerPass(path, FirmwareImage::Format::SRecord, Area::BootLoader);
}

int Flashwright::s19_FW_Upgrade(wxString path) {
  return LoggerPass(path, FirmwareImage::Format::SRecord, Area::Firmware);
}

int Flashwright::hex_BL_Upgrade(wxString path) {
  return LoggerPass(path, FirmwareImage::Format::IntelHex, Area::BootLoader);
}

int Flashwright::hex_FW_Upgrade(wxString path) {
  return LoggerPass(path, FirmwareImage::Format::IntelHex, Area::Firmware);
}

// What the programming passes differ in: the manager's calls for the area,
// the offset the device takes the records at, a pause the erase needs
// before its done line, and the texts.
struct Flashwright::PassSteps {
  const PassTexts& texts;
  std::function<int()> erase;
  std::function<int()> start;
  std::function<int(unsigned address, char* data, unsigned length)> load;
  std::function<int()> end;
  unsigned offset;
  uint32_t afterEraseMs;
};

// A logger pass: the image's identity into the image records, then the
// area programmed through the boot-loader or the firmware calls.
int Flashwright::LoggerPass(const wxString& path, FirmwareImage::Format format, Area area) {
  FirmwareImage image;
  int rc = image.Open(path, format, FirmwareImage::Road::Logger);
  if (rc == 0) rc = image.LoggerIdentity(&FileInfoFlash, &FileBLParam);
  if (rc != 0) return rc;
  LoggerManager& m = LoggerMgr;
  const bool hex = image.IsHex();
  if (area == Area::BootLoader) {
    return ProgrammingPass(image, {hex ? kBootLoaderHexTexts : kBootLoaderTexts, [&m] { return m.EraseBLFlash(); },
                                   [&m] { return m.Start_BL_Pgm(); },
                                   [&m](unsigned a, char* d, unsigned n) { return m.Load_BL_Pgm(a, d, n); },
                                   [&m] { return m.End_BL_Pgm(); }, 0, 0});
  }
  return ProgrammingPass(image, {hex ? kFirmwareHexTexts : kFirmwareTexts, [&m] { return m.ErasePgmFlash(); },
                                 [&m] { return m.Start_FW_Pgm(); },
                                 [&m](unsigned a, char* d, unsigned n) { return m.Load_FW_Pgm(a, d, n); },
                                 [&m] { return m.End_FW_Pgm(); }, 0, 0});
}

// One programming pass over an opened image: the area erased, then every
// code record handed to the device, the gauge one step per record. The
// status list is frozen only while a line goes in: a list frozen across a
// yield paints blank.
int Flashwright::ProgrammingPass(FirmwareImage& image, const PassSteps& steps) {
  AppendStatus(wxGetTranslation(steps.texts.erasing));
  int rc = steps.erase();
  if (rc != 0) return rc;
  if (steps.afterEraseMs != 0) YieldingWait(steps.afterEraseMs);
  AppendStatus(wxGetTranslation(steps.texts.erased));
  PaintedSafeYield();

  unsigned address = 0, length = 0;
  char data[255];
  rc = image.FirstCode(&address, data, &length);
  if (rc == 0) rc = steps.start();
  if (rc != 0) return rc;
  SetGaugeRange(static_cast<int>(std::min<size_t>(image.LineCount(), INT32_MAX)));
  AppendStatus(wxGetTranslation(steps.texts.loading));

  int step = 0;
  while (length != 0) {
    // A failing load has closed the port already.
    rc = steps.load(address + steps.offset, data, length);
    if (rc != 0) return rc;
    rc = image.NextCode(&address, data, &length);
    if (rc != 0) {
      // The manager holds the port until the end of the pass.
      steps.end();
      return rc;
    }
    SetGaugeValue(++step);
    PaintedSafeYield();
  }
  rc = steps.end();
  if (rc != 0) return rc;
  AppendStatus(wxGetTranslation(steps.texts.loaded));
  PaintedSafeYield();
  return 0;
}

// The status list is frozen only while lines go in, never across the
// read-back's yields.
int Flashwright::Verify_FW_chksum() {
  AppendStatus(_("Verifying Firmware..."));
  PaintedSafeYield();
  int rc = 0;
  const auto failed = [this] {
    AppendLines(StatusList, {_("Verification Failed."), _("Please retry the Firmware Upgrade")});
  };
  if (LoggerMgr.InfoFlash.HW_Rev > 2) {
    rc = LoggerMgr.VerifyPgmChksum(FileInfoFlash.FW_Chksum);
    if (rc == kErrChecksum) failed();
    if (rc != 0) return rc;
  } else {
    unsigned sum = 0;
    rc = LoggerMgr.StartCalPGMChksum(sum);
    SetGaugeRange(ChecksumSteps(LoggerMgr.LoggerObj->GetFirmwareMap()));
    int step = 0;
    while (rc == 0) {
      rc = LoggerMgr.CalPGMChksum(sum);
      SetGaugeValue(++step);
      PaintedSafeYield();
      if (rc != kStepMore) break;
      rc = 0;
    }
    if (rc != 0) {
      failed();
      return rc;
    }
    // The logger's own sum is what it will check its program against; an
    // image whose stated sum differs keeps it, with a word about it.
    if (sum != FileInfoFlash.FW_Chksum) {
      FileInfoFlash.FW_Chksum = sum;
      AppendStatus(_("Checksum differs from the file: the Datalogger's own checksum is kept"));
      return 0;
    }
  }
  AppendStatus(_("Verification Done"));
  return 0;
}

int Flashwright::Verify_BL_chksum() {
  wxWindowUpdateLocker frozen(StatusList);
  StatusList->Append(_("Verifying Bootloader..."));
  const int rc = LoggerMgr.VerifyBLChksum(FileBLParam.Chksum);
  if (rc == kErrChecksum) {
    StatusList->Append(_("Verification Failed."));
    StatusList->Append(_("Please retry the Firmware Upgrade"));
  }
  if (rc != 0) return rc;
  StatusList->Append(_("Verification Done"));
  StatusList->SetSelection(static_cast<int>(StatusList->GetCount()) - 1);
  return 0;
}

// ---------------------------------------------------------------- the handheld unit

namespace {
// The unit takes its boot loader's records 0x1000000 above the image's.
constexpr unsigned kBootLoaderOffset = 0x1000000;
// A boot-loader version above this means the unit has none of the kind the
// boot image gives.
constexpr float kLoaderBootLimit = 100.0f;
constexpr uint32_t kAfterProgramEraseMs = 2000;
constexpr uint32_t kLoaderComDelayMs = 2000;
}  // namespace

int Flashwright::UpdateAttachedLoader(char* mode) {
  int rc = SelectPort(&LoaderMgr.PortName, &LoaderMgr.PortLabel);
  if (rc != 0) return rc;
  LoaderMgr.LoaderObj->SetComDelay(kLoaderComDelayMs);
  rc = LoaderMgr.RefreshAll();
  if (rc == 0) rc = LoaderMgr.UnlockPassword(mode);
  if (rc != 0) return rc;
  rc = LoaderMgr.Refresh_Info_mem();
  // The unit was unlocked: it is left locked, as it was found.
  if (rc != 0) LoaderMgr.LockPassword();
  return rc;
}

void Flashwright::PrintLoaderInfo() {
  AppendLines(StatusList, LoaderInfoLines(LoaderMgr.FlashInfo));
  PaintedSafeYield();
}

void Flashwright::UpdateLoaderFW() {
  RunningScope running(this);
  m_keptFileLine.clear();
  const wxString chosen = FilePath;
  // The chosen image must be a whole handheld image before the unit is touched.
  int rc = CheckLoaderImage(chosen, 0);
  if (rc != 0) return Fail(rc);
  char mode = 0;
  rc = RunWithWaitDialog(this, [&] { return UpdateAttachedLoader(&mode); });
  if (rc != 0) return Fail(rc);
  PrintLoaderInfo();
  std::optional<KeptIdentities::Entry<WQDR_FlashInfo>> taken;
  rc = CheckErasedUnitIdentity(&taken);
  if (rc != 0) {
    LoaderMgr.LockPassword();
    return End(rc);
  }
  {
    ChosenImageGuard guard(this, chosen);
    rc = LoaderProcedure(mode, chosen, taken);
    if (rc != 0) return End(rc);
  }
  AppendStatus(_("Firmware Update Completed!"));
}

// A handheld image the unit can take: its identity, its end record, and
// records (at `offset` above their image addresses) in the unit's firmware
// memory, none of them across its bounds. Records wholly outside it are
// skipped, as the programming skips them; but an image with none inside
// would end its pass as if it had written its firmware, and one across the
// bounds would be written cut short.
int Flashwright::CheckLoaderImage(const wxString& path, unsigned offset) {
  FirmwareImage image;
  WQDR_FlashInfo info{};
  int rc = image.Open(path, FirmwareImage::FormatOf(path, FirmwareImage::Road::Handheld),
                      FirmwareImage::Road::Handheld);
  if (rc == 0) rc = image.LoaderIdentity(&info);
  if (rc == 0) rc = CheckWholeImage(image, path);
  FirmwareImage::LoaderCode code = FirmwareImage::LoaderCode::None;
  if (rc == 0) rc = image.CheckLoaderCode(offset, &code);
  if (rc != 0 || code == FirmwareImage::LoaderCode::Fits) return rc;
  AppendStatus((code == FirmwareImage::LoaderCode::Straddles
                    ? _("A firmware record runs across the bounds of the unit's firmware memory: ")
                    : _("No firmware records for the unit's firmware memory: ")) +
               path);
  return kErrLine;
}

// A unit whose identity block reads erased takes the boot pass, whatever
// is decided here: its boot loader's version reads 255.255. A kept record
// the user takes gives back only the hardware, type and extra value (*taken
// then names the entry): nothing in the unit tells two units alike apart,
// so a wrong Yes must cost no more than another unit's three fields. Alike
// entries make one question, and a Yes takes the newest. With none taken,
// while a record was offered or the kept identities file cannot be read,
// the user says whether to go on as the unit stands (and, before that,
// without that file). Every question comes before anything is written to
// the unit; 0 to go on, or -10 when the user stops it.
int Flashwright::CheckErasedUnitIdentity(std::optional<KeptIdentities::Entry<WQDR_FlashInfo>>* taken) {
  taken->reset();
  WQDR_FlashInfo& unit = LoaderMgr.FlashInfo;
  if (!IdentityErased(unit.Type_Code, unit.HW_Ver)) return 0;
  wxString fileLine;
  const auto kept = KeptFor<WQDR_FlashInfo>(LoaderMgr.PortName, &fileLine);
  // With no record kept anywhere, there is nothing to lose.
  if (kept.empty() && fileLine.empty()) return 0;
  std::vector<wxString> questions;
  for (const auto& e : kept)
    questions.push_back(RestoreUnitIdentityQuestion(e.record, KeptOnOther(e.port, LoaderMgr.PortName)));
  const int chosen = ChooseKeptIdentity(questions);
  if (chosen >= 0) {
    const WQDR_FlashInfo& record = kept[chosen].record;
    unit.HW_Ver = record.HW_Ver;
    unit.Type_Code = record.Type_Code;
    unit.Extra = record.Extra;
    *taken = kept[chosen];
    AppendStatus(TakenUnitIdentityLine(record));
    return 0;
  }
  if ((fileLine.empty() || AskYesNo(UnreadKeptFileQuestion(fileLine), _("Warning"), this)) &&
      AskYesNo(UnitAsItStandsQuestion(unit), _("Warning"), this))
    return 0;
  AppendStatus(UnitStoppedLine());
  return kErrDeclined;
}

// The unit's upgrade, once every question but the kept identities file's
// has been answered. A unit whose identity reads whole keeps an entry of
// its own before the first erase, so that question too comes while the
// unit is as it was found, whatever alike entries stand: they may be other
// cut updates'. Exactly one entry goes, once the identity is written: the
// one this procedure kept, which goes too when it ends before its identity
// update began (the block was never erased then), or the one it took
// (*taken), which stands for the unit meanwhile, so it keeps none. Cut
// while the unit may be without its identity, it ends with that entry
// standing, whatever another program did with it meanwhile.
int Flashwright::LoaderProcedure(char mode, const wxString& chosen,
                                 const std::optional<KeptIdentities::Entry<WQDR_FlashInfo>>& taken) {
  WQDR_FlashInfo& unit = LoaderMgr.FlashInfo;
  int rc = 0;
  const bool boot = unit.BL_Ver > kLoaderBootLimit;
  const wxString bootPath = wxString::FromUTF8(FlashwrightDataFolder() + "/Boot/FC_BOOT_1_300.ixf");
  if (boot) {
    rc = CheckLoaderImage(bootPath, kBootLoaderOffset);
    if (rc != 0) {
      AppendStatus(_("Boot image missing or unreadable: ") + bootPath);
      LoaderMgr.LockPassword();
      return rc;
    }
  }
  // A unit whose identity reads erased, going on as it stands, has nothing
  // to keep.
  const WQDR_FlashInfo kept = unit;
  const bool keeps = !taken && !IdentityErased(unit.Type_Code, unit.HW_Ver);
  if (keeps) {
    rc = KeepIdentity(LoaderMgr.PortName, kept, UnitName(),
                      wxString::Format(_("Upgrade stopped before its first erase: the %s keeps its identity"),
                                       UnitName()));
    if (rc != 0) {
      LoaderMgr.LockPassword();
      return rc;
    }
  }
  bool identityBegun = false;
  if (mode == 0) rc = LoaderMgr.EnterBootStrap();
  if (rc == 0 && boot) {
    FilePath = bootPath;
    rc = Loader_BL_Upgrade();
    if (rc == 0) {
      unit.BL_Chksum = FileFlashInfo.BL_Chksum;
      unit.BL_Ver = FileFlashInfo.BL_Ver;
    }
  }
  if (rc == 0) {
    FilePath = chosen;
    rc = Loader_FW_Upgrade();
  }
  if (rc == 0) {
    unit.FW_Chksum = FileFlashInfo.FW_Chksum;
    unit.FW_Ver = FileFlashInfo.FW_Ver;
    identityBegun = true;
    rc = LoaderMgr.UpdateFWInfo(&unit);
  }
  const bool written =
      identityBegun && (rc == 0 || (LoaderMgr.Refresh_Info_mem() == 0 && HoldsKeptIdentity(LoaderMgr.FlashInfo, kept)));
  if (written && taken) AppendStatus(RestoredUnitIdentityLine());
  // The one entry this procedure stands on goes once the unit holds its
  // identity, or when its block was never erased; while the unit may be
  // without it (it read erased, or its identity update began), it stands.
  const auto own = keeps ? std::optional(KeptIdentities::Entry<WQDR_FlashInfo>{LoaderMgr.PortName, kept}) : taken;
  if (own && (written || (keeps && !identityBegun)))
    DropIdentity(own->port, own->record);
  else if (own)
    KeepStanding(own->port, own->record);
  if (rc != 0) return rc;
  return LoaderMgr.EnterApp();
}

int Flashwright::Loader_BL_Upgrade() {
  return FirmwareImage::FormatOf(FilePath, FirmwareImage::Road::Handheld) == FirmwareImage::Format::Container
             ? Loader_cqf_BL_Upgrade(FilePath)
             : Loader_s19_BL_Upgrade(FilePath);
}

int Flashwright::Loader_FW_Upgrade() {
  return FirmwareImage::FormatOf(FilePath, FirmwareImage::Road::Handheld) == FirmwareImage::Format::Container
             ? Loader_cqf_FW_Upgrade(FilePath)
             : Loader_s19_FW_Upgrade(FilePath);
}

int Flashwright::Loader_cqf_BL_Upgrade(wxString path) {
  return LoaderPass(path, FirmwareImage::Format::Container, Area::BootLoader);
}

int Flashwright::Loader_cqf_FW_Upgrade(wxString path) {
  return LoaderPass(path, FirmwareImage::Format::Container, Area::Firmware);
}

int Flashwright::Loader_s19_BL_Upgrade(wxString path) {
  return LoaderPass(path, FirmwareImage::Format::SRecord, Area::BootLoader);
}

int Flashwright::Loader_s19_FW_Upgrade(wxString path) {
  return LoaderPass(path, FirmwareImage::Format::SRecord, Area::Firmware);
}

// The unit's pass: its identity into FileFlashInfo, then the area
// programmed through the firmware calls, the boot loader's records
// 0x1000000 higher.
int Flashwright::LoaderPass(const wxString& path, FirmwareImage::Format format, Area area) {
  FirmwareImage image;
  int rc = image.Open(path, format, FirmwareImage::Road::Handheld);
  if (rc == 0) rc = image.LoaderIdentity(&FileFlashInfo);
  if (rc != 0) return rc;
  LoaderManager& m = LoaderMgr;
  const auto start = [&m] { return m.Start_FW_Pgm(); };
  const auto load = [&m](unsigned a, char* d, unsigned n) { return m.Load_FW_Pgm(a, d, n); };
  const auto end = [&m] { return m.End_FW_Pgm(); };
  if (area == Area::BootLoader) {
    return ProgrammingPass(image, {kBootLoaderTexts, [&m] { return m.EraseBLFlash(); }, start, load, end,
                                   kBootLoaderOffset, 0});
  }
  return ProgrammingPass(image, {kFirmwareTexts, [&m] { return m.ErasePgmFlash(); }, start, load, end, 0,
                                 kAfterProgramEraseMs});
}

// ---------------------------------------------------------------- the program's run

int RunFlashwright() {
  auto* dialog = new Flashwright(nullptr, Flashwright::ID_FLASHWRIGHT, _("Flashwright"), wxDefaultPosition,
                                 wxSize(500, 300), Flashwright::kStyle);
  dialog->ShowModal();
  dialog->Destroy();
  return 0;
}
