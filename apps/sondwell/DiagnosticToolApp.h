#pragma once
// Sondwell's application object: registers the image readers and opens the
// main window.
#include <wx/app.h>

class DiagnosticToolApp : public wxApp {
  wxDECLARE_CLASS(DiagnosticToolApp);
  wxDECLARE_EVENT_TABLE();

 public:
  DiagnosticToolApp();
  void Init();
  bool OnInit() override;
  int OnExit() override;
};

wxDECLARE_APP(DiagnosticToolApp);
