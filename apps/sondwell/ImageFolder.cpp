/*
 * Keeps two folder overrides in function-local statics and falls back to the program folder
 * whenever one is empty; the loaders read through the image folder as it stands at each call.
 */
#include "apps/sondwell/ImageFolder.h"

#include <wx/image.h>

#include "platform/ProgramFolder.h"

namespace {

std::string& InjectedFolder() {
  static std::string folder;
  return folder;
}

std::string& InjectedDataFolder() {
  static std::string folder;
  return folder;
}

}  // namespace

std::string ImageFolder() {
  if (!InjectedFolder().empty()) return InjectedFolder();
  return ProgramFolder() + "/IXAImages";
}

void SetImageFolder(const std::string& folder) { InjectedFolder() = folder; }

std::string DataFolder() { return InjectedDataFolder().empty() ? ProgramFolder() : InjectedDataFolder(); }

void SetDataFolder(const std::string& folder) { InjectedDataFolder() = folder; }

wxBitmap LoadFolderBitmap(const wxString& name) {
  return LoadBitmapQuietly(ImageFolder(), name, wxBITMAP_TYPE_BMP);
}

wxIcon LoadFolderIcon(const wxString& name) {
  wxImage image;
  // The icon is built by way of a bitmap, so a missing or unreadable file gives the null icon
  // instead.
  if (!LoadImageQuietly(ImageFolder(), name, wxBITMAP_TYPE_ICO, &image)) return wxNullIcon;
  wxIcon icon;
  icon.CopyFromBitmap(wxBitmap(image));
  return icon;
}
