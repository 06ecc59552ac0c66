#pragma once
// The diagnostic program's images: "<program folder>/IXAImages/", made by
// the build, read through the quiet loader of ui/QuietImage.h.
#include <string>

#include <wx/bitmap.h>
#include <wx/icon.h>

#include "ui/QuietImage.h"

// The folder the images are read from; the program's own by default.
std::string ImageFolder();
// Points the loaders at another folder (tests); empty restores the default.
void SetImageFolder(const std::string& folder);

// The program's data folder (the update list's local copy goes there): the
// program folder by default.
std::string DataFolder();
// Another data folder (tests); empty restores the default.
void SetDataFolder(const std::string& folder);

// The Windows bitmap `name` of the folder; empty when absent or unreadable.
wxBitmap LoadFolderBitmap(const wxString& name);
// The icon file `name` of the folder at its own size; empty likewise.
wxIcon LoadFolderIcon(const wxString& name);
