#include "apps/sondwell/DiagnosticToolApp.h"

#include "apps/sondwell/DiagnosticMain.h"
#include "apps/sondwell/ImageFolder.h"
#include "ui/AssertLog.h"

wxIMPLEMENT_APP(DiagnosticToolApp);
wxIMPLEMENT_CLASS(DiagnosticToolApp, wxApp);

wxBEGIN_EVENT_TABLE(DiagnosticToolApp, wxApp)
wxEND_EVENT_TABLE()

DiagnosticToolApp::DiagnosticToolApp() { Init(); }

void DiagnosticToolApp::Init() {}

bool DiagnosticToolApp::OnInit() {
  InstallProgramAssertHandler();
  RegisterImageHandlers();
  auto* window = new DiagnosticMain(nullptr);
  window->Show(true);
  return true;
}

int DiagnosticToolApp::OnExit() { return wxApp::OnExit(); }
