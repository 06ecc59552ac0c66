#pragma once
// Image files a program ships beside itself. A missing or unreadable file
// gives an empty image and no message: the toolkit logs both as errors,
// which a GUI program shows as a modal box in front of a technician.
#include <string>

#include <wx/bitmap.h>
#include <wx/image.h>

// Registers the XPM, PNG, JPEG, GIF and ICO readers once; further calls do
// nothing.
void RegisterImageHandlers();

// Reads `folder`/`name` as `type` into `image`; false when the file is
// absent or unreadable.
bool LoadImageQuietly(const std::string& folder, const wxString& name, wxBitmapType type,
                      wxImage* image);

// The bitmap of `folder`/`name`; the empty bitmap when absent or unreadable.
wxBitmap LoadBitmapQuietly(const std::string& folder, const wxString& name, wxBitmapType type);
