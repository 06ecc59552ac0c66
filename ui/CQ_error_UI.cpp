/*
 * Turns result codes into message boxes through a fixed table searched from the top. ShowErr finds
 * the row, translates its text when the row asks for it, and hands the box to the current sink
 * while a WaitDialogAside is held. The sink is a function-local static that SetErrorSink can swap;
 * it defaults to wxMessageBox. Codes absent from the table show nothing.
 */
#include "ui/CQ_error_UI.h"

#include <utility>

#include <wx/intl.h>
#include <wx/msgdlg.h>

#include "ui/WaitDialogAside.h"

namespace {

// Texts are marked for the catalogue extractor; the captions and the text of
// -500 are shown as written, so they are not marked.
const char kError[] = "Error";
const char kWarning[] = "Warning";
const char kPrinting[] = "Printing";

// Shared by -200, -210 and -230. wxTRANSLATE only marks the string for extraction and leaves it
// unchanged; the catalogue is looked up when the box is shown.
const char kCommunication[] = wxTRANSLATE("Communication Error! Check Cable Connection");
const char kIntroStep[] =
    wxTRANSLATE("Choose Cancel to return to \"Intro Step\"\nand ensure that all requirements are met");

// Codes must stay unique: the lookup returns the first matching row, so a later row with the same
// code would never show.
const ErrorMessage kMessages[] = {
    {-200, kError, kCommunication, true},
    {-210, kError, kCommunication, true},
    {-220, kError, wxTRANSLATE("Port Cannot Open!"), true},
    {-230, kError, kCommunication, true},
    {-240, kError, wxTRANSLATE("Unidentified Logger"), true},
    {-400, kError, wxTRANSLATE("File Open Error"), true},
    {-500, kError, "A different Q&ZR Mini is detected", false},
    {-505, kError, wxTRANSLATE("Firmware Upgrade Failed - Checksum Error"), true},
    {-520, kError,
     wxTRANSLATE("Barometer Time and Q&ZR mini Time must be within 3 hours. Complete compensation "
                 "may not be possible"),
     true},
    {-521, kError, wxTRANSLATE("Please select at least one file"), true},
    {-523, kError, wxTRANSLATE("Altitude is out of range"), true},
    {-525, kError, wxTRANSLATE("The input file is barometric compensated"), true},
    {-552, kError, wxTRANSLATE("Fail to append data - A different start time has been detected!"),
     true},
    {-553, kError,
     wxTRANSLATE("Fail to append data - New data is not available in the Tidemarker!"), true},
    {-570, kError, wxTRANSLATE("Invalid Input"), true},
    {-571, "Previewing",
     wxTRANSLATE("There was a problem previewing.\nPerhaps your current printer is not set correctly?"),
     true},
    {-572, kPrinting,
     wxTRANSLATE("There was a problem printing.\nPerhaps your current printer is not set correctly?"),
     true},
    {-573, kPrinting, wxTRANSLATE("You cancelled printing"), true},
    {-575, kWarning, wxTRANSLATE("Partial download is not support in Event Based Mode"), true},
    {-610, kError, wxTRANSLATE("Density cannot be greater than 1.10 or less than 0.90"), true},
    {-640, kError, kIntroStep, true},
    {-650, kError, wxTRANSLATE("At least one solution is required"), true},
    {-655, kError, kIntroStep, true},
    {-656, kError, kIntroStep, true},
    {-657, kError,
     wxTRANSLATE("Choose Cancel to return to \"Intro Step\"\nand ensure\n that all requirements are met"),
     true},
    {-680, kError, wxTRANSLATE("Readings in schedule exceed the maximum"), true},
    {-685, kError, wxTRANSLATE("The Sampling Interval should be less than the Duration"), true},
    // Two blanks after "readings." are part of the text.
    {-686, kWarning,
     wxTRANSLATE("Compressed Data Mode can vary between 40,000 and 120,000 readings.  Recordings may "
                 "stop before your programmed Future Stop time"),
     true},
    {-687, kError, wxTRANSLATE("Cannot have consecutive pauses in the schedule"), true},
    {-710, kError, wxTRANSLATE("Invalid New Password Input"), true},
    {-720, kError, wxTRANSLATE("Wrong Password"), true},
    {-800, kError, wxTRANSLATE("Cannot perform Firmware Upgrade - Hardware incompatible"), true},
};

// Ignores the code. The parent it receives from ShowErr is nullptr, so the box has no owner
// window.
void MessageBoxSink(int, const wxString& caption, const wxString& text, long style,
                    wxWindow* parent) {
  wxMessageBox(text, caption, style, parent);
}

ErrorSink& CurrentSink() {
  // Initialised on first use, so the default is in place before any SetErrorSink call, whatever
  // the order of static initialisation.
  static ErrorSink sink = MessageBoxSink;
  return sink;
}

}  // namespace

const ErrorMessage* FindErrorMessage(int code) {
  for (const ErrorMessage& m : kMessages) {
    if (m.code == code) return &m;
  }
  return nullptr;
}

void ShowErr(int code) {
  const ErrorMessage* m = FindErrorMessage(code);
  if (m == nullptr) return;
  // Translated at each call, so the text follows whatever catalogue is loaded at that moment. The
  // untranslated row (-500) is shown as written.
  const wxString text = m->translated ? wxGetTranslation(m->text) : wxString(m->text);
  // Lives until the function returns, so it spans the whole sink call.
  WaitDialogAside aside;
  CurrentSink()(code, wxString(m->caption), text, wxOK | wxICON_EXCLAMATION, nullptr);
}

ErrorSink SetErrorSink(ErrorSink sink) {
  // The old sink is moved out first. An empty replacement installs MessageBoxSink, so the slot
  // never holds an empty function and ShowErr's call cannot fail on one.
  ErrorSink old = std::move(CurrentSink());
  CurrentSink() = sink ? std::move(sink) : ErrorSink(MessageBoxSink);
  return old;
}
