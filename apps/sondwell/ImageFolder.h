#pragma once
// The diagnostic program's images: "<program folder>/IXAImages/", made by
// the build. A missing or unreadable file gives an empty bitmap or icon and
// no message, so nothing pops up in front of a technician or a test.
#include <string>

#include <wx/bitmap.h>
#include <wx/icon.h>

// The folder the images are read from; the program's own by default.
std::string ImageFolder();
// Points the loaders at another folder (tests); empty restores the default.
void SetImageFolder(const std::string& folder);

// Registers the XPM, PNG, JPEG, GIF and ICO readers once; further calls do
// nothing.
void RegisterImageHandlers();

// The Windows bitmap `name` of the folder; empty when absent or unreadable.
wxBitmap LoadFolderBitmap(const wxString& name);
// The icon file `name` of the folder at its own size; empty likewise.
wxIcon LoadFolderIcon(const wxString& name);
