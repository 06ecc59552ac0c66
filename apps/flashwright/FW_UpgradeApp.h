#pragma once
// Flashwright's application object: the program is its one modal dialog.
#include <wx/app.h>

class FW_UpgradeApp : public wxApp {
  wxDECLARE_CLASS(FW_UpgradeApp);
  wxDECLARE_EVENT_TABLE();

 public:
  FW_UpgradeApp();
  void Init();
  // Installs the assert handler and a standard-error log target, so no
  // toolkit message becomes a box in the middle of a device task, and
  // registers the image readers.
  bool OnInit() override;
  // The dialog's run; its status is the program's.
  int OnRun() override;
  int OnExit() override;
};

wxDECLARE_APP(FW_UpgradeApp);
