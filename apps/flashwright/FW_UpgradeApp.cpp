#include "apps/flashwright/FW_UpgradeApp.h"

#include <wx/log.h>

#include "apps/flashwright/Flashwright.h"
#include "platform/RegularFile.h"
#include "ui/AssertLog.h"
#include "ui/QuietImage.h"

wxIMPLEMENT_APP(FW_UpgradeApp);
wxIMPLEMENT_CLASS(FW_UpgradeApp, wxApp);

wxBEGIN_EVENT_TABLE(FW_UpgradeApp, wxApp)
wxEND_EVENT_TABLE()

FW_UpgradeApp::FW_UpgradeApp() { Init(); }

void FW_UpgradeApp::Init() {}

bool FW_UpgradeApp::OnInit() {
  // Before anything is written: a file-size limit then fails the write
  // instead of ending the program mid-file.
  MakeFileSizeLimitAnError();
  // A session's end or a kill must not take with it an identity the window
  // holds alone.
  EndFlashwrightOnSignals();
  InstallProgramAssertHandler();
  delete wxLog::SetActiveTarget(new wxLogStderr);
  RegisterImageHandlers();
  return true;
}

int FW_UpgradeApp::OnRun() { return RunFlashwright(); }

int FW_UpgradeApp::OnExit() { return wxApp::OnExit(); }
