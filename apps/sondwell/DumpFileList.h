#pragma once
// The list of text data files a memory-image split wrote, full paths in the
// order they were written; shown modally, its answer is not used.
#include <wx/dialog.h>

class wxListBox;

class DumpFileList : public wxDialog {
  wxDECLARE_DYNAMIC_CLASS(DumpFileList);
  wxDECLARE_EVENT_TABLE();

 public:
  enum { ID_FILE_LIST = 10011, ID_OK = 10012 };

  DumpFileList();
  DumpFileList(wxWindow* parent, wxWindowID id = 0, const wxString& caption = "File List",
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
               long style = wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX |
                            wxTAB_TRAVERSAL);
  ~DumpFileList() override;

  bool Create(wxWindow* parent, wxWindowID id = 0, const wxString& caption = "File List",
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
              long style = wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX |
                           wxTAB_TRAVERSAL);
  void Init();
  void CreateControls();

  void OnButton6Click(wxCommandEvent& event);

  wxBitmap GetBitmapResource(const wxString& name);
  wxIcon GetIconResource(const wxString& name);
  static bool ShowToolTips();

  wxListBox* FileList;
};
