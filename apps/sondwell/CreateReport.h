#pragma once
// The contact details that head the diagnostic report: a modal dialog that
// closes with OK only once a name and a phone number of ten characters or
// more are typed, and the record that carries the five texts to the writer.
#include <wx/dialog.h>

class wxButton;
class wxTextCtrl;

// The five texts exactly as typed, in the order the report writes them.
struct struct_DReport_Hdr {
  wxString Name;
  wxString Company;
  wxString PhoneNo;
  wxString FaxNo;
  wxString Email;
};

// What OK finds wrong with the two required fields. A name of blanks counts
// as given; every character of the phone number counts, digit or not.
enum class ContactCheck { kOk, kNoName, kShortPhone };
ContactCheck CheckContactDetails(const wxString& name, const wxString& phone);

class CreateReport : public wxDialog {
  wxDECLARE_DYNAMIC_CLASS(CreateReport);
  wxDECLARE_EVENT_TABLE();

 public:
  enum {
    ID_CREATEREPORT = 10014,
    ID_NAME = 10015,
    ID_COMPANY = 10000,
    ID_PHONE = 10001,
    ID_FAX = 10002,
    ID_EMAIL = 10003,
    ID_OK = 10016,
    ID_CANCEL = 10017,
  };
  static constexpr int kMinPhoneLength = 10;

  CreateReport();
  CreateReport(wxWindow* parent, wxWindowID id = ID_CREATEREPORT,
               const wxString& caption = _("Create Report"),
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
               long style = wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX |
                            wxTAB_TRAVERSAL);
  ~CreateReport() override;

  bool Create(wxWindow* parent, wxWindowID id = ID_CREATEREPORT,
              const wxString& caption = _("Create Report"),
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
              long style = wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX |
                           wxTAB_TRAVERSAL);
  void Init();
  void CreateControls();

  // The five texts as the dialog holds them.
  struct_DReport_Hdr Details() const;

  void OnButton8Click(wxCommandEvent& event);
  void OnButton9Click(wxCommandEvent& event);

  wxBitmap GetBitmapResource(const wxString& name);
  wxIcon GetIconResource(const wxString& name);
  static bool ShowToolTips();

  wxTextCtrl* NameCtrl;
  wxTextCtrl* CompanyCtrl;
  wxTextCtrl* PhoneCtrl;
  wxTextCtrl* FaxCtrl;
  wxTextCtrl* EmailCtrl;
  wxButton* OkButton;
  wxButton* CancelButton;
};
