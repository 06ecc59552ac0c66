// The program's entry point: the toolkit's, which creates the one
// DiagnosticToolApp and runs it. Kept out of the window library, so tests can
// start the same application under their own entry point.
#include "apps/sondwell/DiagnosticToolApp.h"

wxIMPLEMENT_APP(DiagnosticToolApp);
