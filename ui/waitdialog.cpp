#include "ui/waitdialog.h"

#include <utility>

#include <wx/font.h>
#include <wx/gauge.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "ui/PaintedYield.h"

wxIMPLEMENT_DYNAMIC_CLASS(WaitDialog, wxDialog);

wxBEGIN_EVENT_TABLE(WaitDialog, wxDialog)
  EVT_TIMER(WaitDialog::ID_TIMER, WaitDialog::OntmrTimer)
wxEND_EVENT_TABLE()

namespace {
constexpr int kBorder = 5;
constexpr int kGaugeRange = 100;
constexpr int kFontPoints = 16;

// The parts of the other windows on screen that lie under `covered`, each
// in its own client coordinates.
std::vector<std::pair<wxWindow*, wxRect>> WindowsUnder(const wxWindow* box, const wxRect& covered) {
  std::vector<std::pair<wxWindow*, wxRect>> under;
  for (wxWindow* top : wxTopLevelWindows) {
    if (top == box || !top->IsShown()) continue;
    const wxRect part = top->GetScreenRect().Intersect(covered);
    if (!part.IsEmpty()) under.emplace_back(top, wxRect(top->ScreenToClient(part.GetPosition()), part.GetSize()));
  }
  return under;
}
}  // namespace

WaitDialog::WaitDialog() { Init(); }

WaitDialog::WaitDialog(wxWindow* parent, wxWindowID id, const wxString& caption,
                       const wxPoint& pos, const wxSize& size, long style) {
  Init();
  Create(parent, id, caption, pos, size, style);
}

WaitDialog::~WaitDialog() = default;

bool WaitDialog::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                        const wxPoint& pos, const wxSize& size, long style) {
  SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
  wxDialog::Create(parent, id, caption, pos, size, style, "dialog");
  CreateControls();
  FitAndCentre();
  return true;
}

bool WaitDialog::Show(bool show) {
  // On a screen without a compositing manager the box's pixels stay until
  // the windows under it draw again. The window system asks them to once it
  // has carried the hide out, which can be after the next yield, and the
  // task that follows may then block the thread for long; asked here, they
  // draw at the next painted yield. Where they stand is read before the box
  // goes, so that the hide itself waits for no answer of the window system.
  const auto under = !show && IsShown() ? WindowsUnder(this, GetScreenRect())
                                        : std::vector<std::pair<wxWindow*, wxRect>>();
  const bool changed = wxDialog::Show(show);
  // GTK measures the text in its own font only once the window is realised
  // by the first show; until then the size fits the default font.
  if (show) FitAndCentre();
  if (changed)
    for (const auto& [window, part] : under) window->RefreshRect(part);
  return changed;
}

std::vector<WaitDialog*> WaitDialog::ShownBoxes() {
  std::vector<WaitDialog*> shown;
  for (wxWindow* top : wxTopLevelWindows) {
    auto* box = dynamic_cast<WaitDialog*>(top);
    if (box != nullptr && box->IsShown()) shown.push_back(box);
  }
  return shown;
}

void WaitDialog::FitAndCentre() {
  // The size the caller asks for gives way to the size of the contents.
  if (GetSizer()) {
    Text->InvalidateBestSize();
    GetSizer()->SetSizeHints(this);
  }
  Centre(wxBOTH | wxCENTRE_ON_SCREEN);
}

void WaitDialog::Init() {
  BoxSizer = nullptr;
  Text = nullptr;
  Gauge = nullptr;
}

void WaitDialog::CreateControls() {
  BoxSizer = new wxBoxSizer(wxVERTICAL);
  SetSizer(BoxSizer);

  Text = new wxStaticText(this, wxID_STATIC, _("Please Wait"), wxDefaultPosition,
                          wxDefaultSize, 0, "staticText");
  // Fontconfig stands in another sans face where this one is not installed.
  Text->SetFont(wxFont(wxFontInfo(kFontPoints).Family(wxFONTFAMILY_SWISS).Bold().FaceName("Tahoma")));
  BoxSizer->Add(Text, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, kBorder);

  Gauge = new wxGauge(this, ID_GAUGE, kGaugeRange, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL,
                      wxDefaultValidator, "gauge");
  Gauge->SetValue(1);
  Gauge->Show(false);
  BoxSizer->Add(Gauge, 0, wxGROW | wxALL, kBorder);

  Timer = std::make_unique<wxTimer>(this, ID_TIMER);
}

bool WaitDialog::ShowToolTips() { return true; }

wxBitmap WaitDialog::GetBitmapResource(const wxString&) { return wxNullBitmap; }

wxIcon WaitDialog::GetIconResource(const wxString&) { return wxNullIcon; }

void WaitDialog::OntmrTimer(wxTimerEvent& event) {
  event.Skip();
  Gauge->SetValue(Gauge->GetValue() + 1);
  Refresh();
  wxSafeYield(this);
}

int RunWithWaitDialog(wxWindow* parent, const std::function<int()>& fn) {
  // The box lives for this call only; the query blocks the thread meanwhile.
  WaitDialog box(parent, WaitDialog::ID_WAITDIALOG, _("Wait"), wxDefaultPosition,
                 wxSize(400, 300), wxSTAY_ON_TOP | wxTAB_TRAVERSAL);
  box.SetTitle(wxString());
  box.Show();
  // On screen before the query blocks the thread: its first drawing is
  // awaited before the safe yield.
  PaintedSafeYieldAfterShow(&box);
  const int result = fn();
  box.Close();
  return result;
}
