#include "apps/sondwell/ImageFolder.h"

#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/imaggif.h>
#include <wx/imagjpeg.h>
#include <wx/imagpng.h>
#include <wx/imagxpm.h>
#include <wx/log.h>

#include "platform/ProgramFolder.h"

namespace {

std::string& InjectedFolder() {
  static std::string folder;
  return folder;
}

// Reads `name` from the folder. A missing file is looked for first and a
// damaged one read under wxLogNull: the toolkit logs both as errors, which a
// GUI program shows as a modal box, and an empty image says enough.
bool LoadQuietly(const wxString& name, wxBitmapType type, wxImage* image) {
  const wxString path = wxString::FromUTF8(ImageFolder() + "/") + name;
  if (!wxFileExists(path)) return false;
  wxLogNull quiet;
  return image->LoadFile(path, type);
}

}  // namespace

std::string ImageFolder() {
  if (!InjectedFolder().empty()) return InjectedFolder();
  return ProgramFolder() + "/IXAImages";
}

void SetImageFolder(const std::string& folder) { InjectedFolder() = folder; }

void RegisterImageHandlers() {
  if (wxImage::FindHandler(wxBITMAP_TYPE_XPM) == nullptr) wxImage::AddHandler(new wxXPMHandler);
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
  if (wxImage::FindHandler(wxBITMAP_TYPE_JPEG) == nullptr) wxImage::AddHandler(new wxJPEGHandler);
  if (wxImage::FindHandler(wxBITMAP_TYPE_GIF) == nullptr) wxImage::AddHandler(new wxGIFHandler);
  if (wxImage::FindHandler(wxBITMAP_TYPE_ICO) == nullptr) wxImage::AddHandler(new wxICOHandler);
}

wxBitmap LoadFolderBitmap(const wxString& name) {
  wxImage image;
  if (!LoadQuietly(name, wxBITMAP_TYPE_BMP, &image)) return wxNullBitmap;
  return wxBitmap(image);
}

wxIcon LoadFolderIcon(const wxString& name) {
  wxImage image;
  if (!LoadQuietly(name, wxBITMAP_TYPE_ICO, &image)) return wxNullIcon;
  wxIcon icon;
  icon.CopyFromBitmap(wxBitmap(image));
  return icon;
}
