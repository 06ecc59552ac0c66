/*
 * Loads a program's image files without log output. RegisterImageHandlers adds each of the five
 * readers only when none for its type is registered, so repeated calls add no duplicates.
 * LoadImageQuietly builds "folder/name" and checks that the file exists before reading it under
 * wxLogNull. LoadBitmapQuietly uses it and gives wxNullBitmap on any failure.
 */
#include "ui/QuietImage.h"

#include <wx/filefn.h>
#include <wx/imaggif.h>
#include <wx/imagjpeg.h>
#include <wx/imagpng.h>
#include <wx/imagxpm.h>
#include <wx/log.h>

void RegisterImageHandlers() {
  if (wxImage::FindHandler(wxBITMAP_TYPE_XPM) == nullptr) wxImage::AddHandler(new wxXPMHandler);
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
  if (wxImage::FindHandler(wxBITMAP_TYPE_JPEG) == nullptr) wxImage::AddHandler(new wxJPEGHandler);
  if (wxImage::FindHandler(wxBITMAP_TYPE_GIF) == nullptr) wxImage::AddHandler(new wxGIFHandler);
  if (wxImage::FindHandler(wxBITMAP_TYPE_ICO) == nullptr) wxImage::AddHandler(new wxICOHandler);
}

// A missing file is looked for first and a damaged one read under
// wxLogNull, so neither reaches the log.
bool LoadImageQuietly(const std::string& folder, const wxString& name, wxBitmapType type,
                      wxImage* image) {
  // `folder` is taken as UTF-8 bytes and joined to `name` with one slash.
  const wxString path = wxString::FromUTF8(folder + "/") + name;
  if (!wxFileExists(path)) return false;
  wxLogNull quiet;
  return image->LoadFile(path, type);
}

wxBitmap LoadBitmapQuietly(const std::string& folder, const wxString& name, wxBitmapType type) {
  wxImage image;
  if (!LoadImageQuietly(folder, name, type, &image)) return wxNullBitmap;
  return wxBitmap(image);
}
