#pragma once
// The small "Please Wait" box both programs show while a short blocking
// device query runs on the GUI thread. Modeless, on top, one line of text, no
// buttons. RunWithWaitDialog is the one way the programs use it.
#include <functional>
#include <memory>
#include <vector>

#include <wx/dialog.h>
#include <wx/timer.h>

class wxBoxSizer;
class wxGauge;
class wxStaticText;

class WaitDialog : public wxDialog {
  wxDECLARE_DYNAMIC_CLASS(WaitDialog);
  wxDECLARE_EVENT_TABLE();

 public:
  enum {
    ID_WAITDIALOG = 10086,
    ID_GAUGE = 10108,
    ID_TIMER = 11090,
  };

  WaitDialog();
  WaitDialog(wxWindow* parent, wxWindowID id = ID_WAITDIALOG,
             const wxString& caption = _("Wait"),
             const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
             long style = wxSTAY_ON_TOP | wxTAB_TRAVERSAL);
  ~WaitDialog() override;

  bool Create(wxWindow* parent, wxWindowID id = ID_WAITDIALOG,
              const wxString& caption = _("Wait"),
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
              long style = wxSTAY_ON_TOP | wxTAB_TRAVERSAL);

  // Hiding the box also has the windows under it redraw what it covered.
  bool Show(bool show = true) override;

  // The boxes on screen now.
  static std::vector<WaitDialog*> ShownBoxes();

  void Init();
  void CreateControls();

  static bool ShowToolTips();
  wxBitmap GetBitmapResource(const wxString& name);
  wxIcon GetIconResource(const wxString& name);

  void OntmrTimer(wxTimerEvent& event);

  wxBoxSizer* BoxSizer;          // owned by the window
  wxStaticText* Text;            // child window
  wxGauge* Gauge;                // child window, hidden
  std::unique_ptr<wxTimer> Timer;  // bound to the box; nothing starts it

 private:
  void FitAndCentre();
};

// Shows a wait box over `parent` while `fn` runs, and returns fn's result:
// the box (id 10086, caption "Wait", asked for 400 x 300, on top) gets an
// empty title, is shown, and once it has been drawn on screen one safe
// yield runs with only the box enabled; then fn runs, then the box is closed
// and destroyed, so no hidden box stays behind after each call. A question
// or message that fn puts through the seams of UserPrompts or ShowErr hides
// the box while it is up (WaitDialogAside).
int RunWithWaitDialog(wxWindow* parent, const std::function<int()>& fn);
