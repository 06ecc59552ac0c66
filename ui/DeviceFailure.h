#pragma once
// How both programs tell the user that a device procedure failed. ShowErr
// has words for the link's and the managers' result codes only; a positive
// code is an operating-system error that the serial port passed up (a
// device that went away mid-task leaves the number of an input/output
// error), which means the link is lost as surely as a silent device does.
#include <wx/string.h>

// Shows the box for the code a device procedure ended with: ShowErr's own
// for every result code (nothing for 0 and the codes without a text, the
// step codes 10 and 20 among them), the box of -200 for an operating-system
// error. GUI thread only.
void ShowDeviceFailure(int code);

// The system's words for an operating-system error ("Input/output error"),
// for the status line or the standard error; empty for every other code.
wxString DeviceFailureCause(int code);
