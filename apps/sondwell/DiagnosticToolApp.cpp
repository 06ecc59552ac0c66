#include "apps/sondwell/DiagnosticToolApp.h"

#include "apps/sondwell/DiagnosticMain.h"
#include "apps/sondwell/ImageFolder.h"
#include "logger/models/common/ModelVariant.h"
#include "platform/RegularFile.h"
#include "ui/AssertLog.h"

wxIMPLEMENT_CLASS(DiagnosticToolApp, wxApp);

wxBEGIN_EVENT_TABLE(DiagnosticToolApp, wxApp)
wxEND_EVENT_TABLE()

DiagnosticToolApp::DiagnosticToolApp() { Init(); }

void DiagnosticToolApp::Init() {}

bool DiagnosticToolApp::OnInit() {
  // Before anything is written: a file-size limit then fails the write
  // (the memory dump's, the split's) instead of ending the program mid-file.
  MakeFileSizeLimitAnError();
  InstallProgramAssertHandler();
  // Before any model object exists: the window's manager makes them, and
  // every one of them decodes as this program's files expect.
  ModelVariant::SetDiagnostic(true);
  RegisterImageHandlers();
  auto* window = new DiagnosticMain(nullptr);
  window->Show(true);
  return true;
}

int DiagnosticToolApp::OnExit() { return wxApp::OnExit(); }
