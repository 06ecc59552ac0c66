#pragma once
// The port label a device manager keeps for a chosen port.
#include <wx/string.h>

// A label longer than the port's name plus 2 loses that many characters at
// its end, which drops " (name)" from a friendly name ("USB Serial (ttyUSB0)"
// with "ttyUSB0:" gives "USB Serial"); a shorter one stays whole.
wxString AttachPortLabel(const wxString& label, const wxString& name);
