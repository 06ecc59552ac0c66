/*
 * A modal dialog that collects the contact block for the diagnostic report. CreateControls builds
 * five labelled text fields and OK/Cancel buttons from one row table. The event table sends OK to
 * OnButton8Click, which validates through CheckContactDetails, and Cancel to OnButton9Click. After
 * the dialog closes, Details copies the field values out as a struct_DReport_Hdr.
 */
#include "apps/sondwell/CreateReport.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/UserPrompts.h"

wxIMPLEMENT_DYNAMIC_CLASS(CreateReport, wxDialog);

// ID_OK and ID_CANCEL are the dialog's own IDs rather than wxID_OK/wxID_CANCEL, so the buttons
// reach only these handlers and not the default dialog handling.
wxBEGIN_EVENT_TABLE(CreateReport, wxDialog)
  EVT_BUTTON(CreateReport::ID_OK, CreateReport::OnButton8Click)
  EVT_BUTTON(CreateReport::ID_CANCEL, CreateReport::OnButton9Click)
wxEND_EVENT_TABLE()

namespace {
constexpr int kFieldWidth = 200;
constexpr int kFieldBorder = 1;
constexpr int kButtonBorder = 5;
}  // namespace

// The name is checked first, so with both fields short the name error is the one reported. For
// example, a phone of "555-1234" (8 characters) is short, while "(555) 123-4567" (14 characters)
// passes.
ContactCheck CheckContactDetails(const wxString& name, const wxString& phone) {
  if (name.empty()) return ContactCheck::kNoName;
  if (phone.length() < static_cast<size_t>(CreateReport::kMinPhoneLength))
    return ContactCheck::kShortPhone;
  return ContactCheck::kOk;
}

// Init is called first so that the control pointers are null until Create builds them.
CreateReport::CreateReport() { Init(); }

CreateReport::CreateReport(wxWindow* parent, wxWindowID id, const wxString& caption,
                           const wxPoint& pos, const wxSize& size, long style) {
  Init();
  Create(parent, id, caption, pos, size, style);
}

CreateReport::~CreateReport() = default;

bool CreateReport::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                          const wxPoint& pos, const wxSize& size, long style) {
  // Set before wxDialog::Create so the style is in effect from the start; command events from the
  // fields stop at the dialog instead of reaching the parent.
  SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
  wxDialog::Create(parent, id, caption, pos, size, style);
  CreateControls();
  // Fits the dialog to its controls, so the requested size gives way to the sizer's minimum.
  if (GetSizer() != nullptr) GetSizer()->SetSizeHints(this);
  Centre(wxBOTH | wxCENTRE_ON_SCREEN);
  return true;
}

void CreateReport::Init() {
  NameCtrl = CompanyCtrl = PhoneCtrl = FaxCtrl = EmailCtrl = nullptr;
  OkButton = CancelButton = nullptr;
}

void CreateReport::CreateControls() {
  auto* column = new wxBoxSizer(wxVERTICAL);
  SetSizer(column);
  // Each row holds the address of the member pointer it fills, so the loop both creates and stores
  // each control. A leading '*' marks a required field.
  const struct {
    wxTextCtrl** control;
    const char* label;
    int id;
  } rows[] = {
      {&NameCtrl, wxTRANSLATE("*Name"), ID_NAME},
      {&CompanyCtrl, wxTRANSLATE("Company"), ID_COMPANY},
      {&PhoneCtrl, wxTRANSLATE("*Phone Number"), ID_PHONE},
      {&FaxCtrl, wxTRANSLATE("Fax Number"), ID_FAX},
      {&EmailCtrl, wxTRANSLATE("Email"), ID_EMAIL},
  };
  for (const auto& row : rows) {
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    column->Add(line, 0, wxALIGN_RIGHT | wxALL, kFieldBorder);
    // Labels were only marked with wxTRANSLATE above and are translated here.
    line->Add(new wxStaticText(this, wxID_STATIC, wxGetTranslation(row.label)), 0,
              wxALIGN_CENTER_VERTICAL | wxALL, kFieldBorder);
    *row.control = new wxTextCtrl(this, row.id, wxEmptyString, wxDefaultPosition,
                                  wxSize(kFieldWidth, -1), 0);
    line->Add(*row.control, 0, wxALIGN_CENTER_VERTICAL | wxALL, kFieldBorder);
  }
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  column->Add(buttons, 0, wxALIGN_RIGHT | wxALL, kButtonBorder);
  OkButton = new wxButton(this, ID_OK, _("Ok"));
  buttons->Add(OkButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, kButtonBorder);
  CancelButton = new wxButton(this, ID_CANCEL, _("Cancel"));
  buttons->Add(CancelButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, kButtonBorder);
}

// Requires CreateControls to have run; the pointers are dereferenced without checks.
struct_DReport_Hdr CreateReport::Details() const {
  return {NameCtrl->GetValue(), CompanyCtrl->GetValue(), PhoneCtrl->GetValue(),
          FaxCtrl->GetValue(), EmailCtrl->GetValue()};
}

void CreateReport::OnButton8Click(wxCommandEvent& event) {
  // Skip(false) keeps the click from being handled further once this handler has decided.
  event.Skip(false);
  switch (CheckContactDetails(NameCtrl->GetValue(), PhoneCtrl->GetValue())) {
    case ContactCheck::kNoName:
      // On either error the dialog stays open for correction.
      ShowMessage(_("Please enter your name"), _("Error"), wxOK | wxICON_EXCLAMATION, this);
      return;
    case ContactCheck::kShortPhone:
      ShowMessage(_("Please enter your phone number (at least 10 digits)"), _("Error"),
                  wxOK | wxICON_EXCLAMATION, this);
      return;
    case ContactCheck::kOk:
      EndModal(wxID_OK);
      return;
  }
}

void CreateReport::OnButton9Click(wxCommandEvent& event) {
  event.Skip(false);
  EndModal(wxID_CANCEL);
}

wxBitmap CreateReport::GetBitmapResource(const wxString&) { return wxNullBitmap; }

wxIcon CreateReport::GetIconResource(const wxString&) { return wxNullIcon; }

bool CreateReport::ShowToolTips() { return true; }
