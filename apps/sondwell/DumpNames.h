#pragma once
// The file names of a memory dump and of its split.
#include <wx/string.h>

#include "logger/LoggerSettings.h"

// "<model>_<serial>.hex": the model field up to its first NUL (at most 8
// bytes, Latin-1) with every '/' as '_', then '_' and the serial number.
wxString ImageFileName(const LoggerSettings& settings);

// Where a dump keeps its blocks until the last is in: the image's path with
// ".part" after it for try 1 and ".<n>.part" for try n, so a dump can leave
// the partial image of an earlier one as it is. The "*.hex" filter of the
// split offers none of them.
wxString PartialImagePath(const wxString& imagePath, int n = 1);

// The text data file of log n beside the image: "AB_12345.hex" gives
// "AB_12345log<n>.ixa" in the same folder.
wxString LogFileName(const wxString& imagePath, int n);
