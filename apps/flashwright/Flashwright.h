#pragma once
// Flashwright's modal dialog: the image, the port and the kind of device are
// chosen here, and the start tool runs the upgrade of a logger (the first
// kind) through the logger manager. Every device task runs on the GUI thread;
// the safe yields inside the long loops keep the windows painted and take no
// input, and both tools do nothing while a procedure runs.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "apps/flashwright/FirmwareImage.h"
#include "apps/flashwright/KeptIdentities.h"
#include "apps/flashwright/KeptIdentityFile.h"
#include "devices/LoaderManager.h"
#include "devices/LoggerManager.h"
#include "logger/WQ_func.h"

class wxBoxSizer;
class wxChoice;
class wxGauge;
class wxListBox;
class wxStaticText;
class wxToolBar;

// The folder the program's data lives in: "Images/" (tool bitmaps) and
// "Boot/" (boot images) under it. The program folder by default; tests
// point it elsewhere (empty restores the default).
std::string FlashwrightDataFolder();
void SetFlashwrightDataFolder(const std::string& folder);

class Flashwright : public wxDialog {
  wxDECLARE_DYNAMIC_CLASS(Flashwright);
  wxDECLARE_EVENT_TABLE();

 public:
  enum {
    ID_FLASHWRIGHT = 10000,
    ID_PORT = 10001,
    ID_DEVICE_KIND = 10002,
    ID_TOOLBAR = 10003,
    ID_OPEN_FIRMWARE = 10004,
    ID_GAUGE = 10005,
    ID_START = 10006,
    ID_LOAD_SETTINGS = 10007,
    ID_FILE_INFO = 10008,
    ID_STATUS = 10009,
  };
  static constexpr int kMaxPorts = 256;
  static constexpr long kStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxTAB_TRAVERSAL;

  Flashwright();
  Flashwright(wxWindow* parent, wxWindowID id = ID_FLASHWRIGHT, const wxString& caption = _("Flashwright"),
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(500, 300),
              long style = kStyle);
  ~Flashwright() override;

  bool Create(wxWindow* parent, wxWindowID id = ID_FLASHWRIGHT, const wxString& caption = _("Flashwright"),
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(500, 300),
              long style = kStyle);
  void Init();
  void CreateControls();
  void RefreshPort();

  static bool ShowToolTips();
  wxBitmap GetBitmapResource(const wxString& name);
  wxIcon GetIconResource(const wxString& name);

  void OnToolClick(wxCommandEvent& event);
  void OnTool1Click(wxCommandEvent& event);
  void OnCloseWindow(wxCloseEvent& event);

  // The identity of the image at `path` into the three image records (each
  // reset first); failures are silent.
  void OpenEncrytedFile(wxString path);
  void OpenS19File(wxString path);
  void OpenFW_hexFile(wxString path);

  int UpdateAttachedLogger(char* mode);
  int UpdateAttachedLoader(char* mode);

  void PrintFileInfo();
  void PrintLoggerInfo();
  void PrintLoaderInfo();

  // The logger procedure and its pieces.
  void UpdateLoggerFW();
  // The handheld unit's procedure.
  void UpdateLoaderFW();
  int BL_Upgrade();
  int FW_Upgrade();
  int cqf_BL_Upgrade(wxString path);
  int cqf_FW_Upgrade(wxString path);
  int s19_BL_Upgrade(wxString path);
  int s19_FW_Upgrade(wxString path);
  int hex_BL_Upgrade(wxString path);
  int hex_FW_Upgrade(wxString path);
  int Verify_FW_chksum();
  int Verify_BL_chksum();
  int Loader_BL_Upgrade();
  int Loader_FW_Upgrade();
  int Loader_cqf_BL_Upgrade(wxString path);
  int Loader_cqf_FW_Upgrade(wxString path);
  int Loader_s19_BL_Upgrade(wxString path);
  int Loader_s19_FW_Upgrade(wxString path);

  // True while a procedure runs.
  bool Running() const { return m_running; }

  // The window's part of the program's end on a signal (see
  // EndFlashwrightOnSignals): the close's work, asking nothing.
  void EndOnSignal();

  wxBoxSizer* RowSizer;
  wxToolBar* ToolBar;
  wxStaticText* PleaseWaitLabel;
  wxChoice* PortChoice;
  wxChoice* DeviceKindChoice;
  wxListBox* FileInfoList;
  wxListBox* StatusList;
  wxGauge* Gauge;

  LoggerManager LoggerMgr;
  LoaderManager LoaderMgr;

  wxString PortLabels[kMaxPorts];
  wxString PortNames[kMaxPorts];
  wxString FilePath;
  struct_BL_param FileBLParam;
  struct_Info_FLASH_param FileInfoFlash;
  WQDR_FlashInfo FileFlashInfo;

 private:
  enum class Area { BootLoader, Firmware };
  class RunningScope;
  class ChosenImageGuard;

  void ResetImageRecords();
  void ReadImageIdentity(const wxString& path, FirmwareImage::Format format);
  int ReadLoggerImage(const wxString& path, struct_Info_FLASH_param* info, struct_BL_param* bl);
  int SelectPort(wxString* name, wxString* label);
  int CheckWholeImage(FirmwareImage& image, const wxString& path);
  int CheckErasedIdentity();
  int CheckErasedUnitIdentity(std::optional<KeptIdentities::Entry<WQDR_FlashInfo>>* taken);
  int ChooseKeptIdentity(const std::vector<wxString>& questions);
  template <class Record>
  std::vector<KeptIdentities::Entry<Record>> KeptFor(const wxString& port, wxString* fileLine);
  bool MergeUnsaved(KeptIdentities& kept) const;
  int ChangeKeptFile(const std::function<bool(KeptIdentities&)>& change, KeptIdentityFile::Failure* failure);
  int TryUnsavedInFile(KeptIdentityFile::Failure* failure);
  int WriteUnsavedNow(KeptIdentityFile::Failure* failure);
  void SayUnsavedLanded();
  void PrintUnsaved(const wxString& why) const;
  template <class Record>
  int KeepIdentity(const wxString& port, const Record& record, const wxString& device, const wxString& stopped);
  template <class Record>
  void DropIdentity(const wxString& port, const Record& record);
  template <class Record>
  void KeepStanding(const wxString& port, const Record& record);
  wxString NameKeptFile(KeptIdentityFile::Failure failure, int code);
  int CheckLoaderImage(const wxString& path, unsigned offset);
  int ReplaceBootLoader(char mode, const struct_BL_param& chosenBL, const wxString& chosen);
  int CheckBootImage(const wxString& path);
  int WriteIdentity(const struct_Info_FLASH_param& chosen);
  int RestoreIdentity();
  struct PassSteps;
  int LoggerPass(const wxString& path, FirmwareImage::Format format, Area area);
  int LoaderPass(const wxString& path, FirmwareImage::Format format, Area area);
  int ProgrammingPass(FirmwareImage& image, const PassSteps& steps);
  int LoaderProcedure(char mode, const wxString& chosen,
                      const std::optional<KeptIdentities::Entry<WQDR_FlashInfo>>& taken);

  void AppendLines(wxListBox* list, const std::vector<wxString>& lines);
  void AppendStatus(const wxString& line);
  void ShowLinesWhole();
  void SetGaugeValue(int value);
  void SetGaugeRange(int range);
  void ShowPleaseWait(bool show);
  void Fail(int code);
  void End(int code);
  void YieldingWait(uint32_t ms);

  bool m_running = false;
  // The identity records of devices whose identity update began and left
  // their block erased or unread, for a retry that finds the block erased;
  // each is dropped once its own device holds it again, on any port. They
  // live in the kept identities file, read whenever a record may be
  // offered, so that they outlive the window and other windows see them; a
  // record the file could not take stays here, in this window alone, when
  // the user chose to go on without the file, and is on the standard error
  // from the moment it is. Their use is asked first, since another device
  // may sit on the port by then.
  KeptIdentityFile m_keptFile{KeptIdentityFile::DefaultPath()};
  KeptIdentities m_unsaved;
  // The last line about the kept identities file in this procedure, so a
  // file that fails at every step is named once.
  wxString m_keptFileLine;
  // Set when the logger's identity block reads erased and the kept record
  // is taken: the record to write back before the update.
  bool m_restoreIdentity = false;
  struct_Info_FLASH_param m_restoredIdentity{};
  // The kind of logger the identity reply named ('O', 'E'), 0 without one.
  char m_identityReply = 0;
};

// The program's run: the dialog without a parent, shown modally, then
// destroyed. The exit status, 0.
int RunFlashwright();

// From now on SIGTERM, SIGHUP and SIGINT end the program as its close ends
// it, asking nothing; each of them that the program was started with
// ignored (as nohup leaves SIGHUP, or a script's background job SIGINT)
// stays ignored. From the event loop, never in the signal handler, every
// window puts the identities it holds alone into the kept identities file
// (the lock waited for as at the window's end), or, when the file still
// cannot take them, onto the standard error in the file's form; then
// `end(signal)` ends the program: by default the signal ends the process,
// as at its default action. A procedure that runs meanwhile ends at its
// next yield, once the device exchange that runs then is over, as the
// signal has always ended it; what it kept before its first erase is in
// the file or among the records written here.
void EndFlashwrightOnSignals(std::function<void(int signal)> end = {});
// The signals taken by EndFlashwrightOnSignals back as it found them.
void LeaveEndSignalsAsFound();
