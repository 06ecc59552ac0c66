/*
 * MessageShowsWhole draws a text in a dialog of the message colour and lets it and the windows
 * raised over it paint. It then reads the client area back from the screen and judges the text by
 * its ink. RequestsOnScreen installs a handler on each ui/ seam for its own lifetime, and every
 * request passes through Put, which runs that check and records the text with its result. The
 * value each setter returns is kept and handed back to the same setter on destruction.
 */
#include "RequestsOnScreen.h"

#include <utility>

#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

#include "GuiTest.h"
#include "ScreenPixels.h"
#include "platform/Time.h"
#include "ui/PaintedYield.h"

namespace {

// A colour that neither the theme nor the programs paint with.
const wxColour kMessageColour(255, 255, 0);
constexpr int kMargin = 12;
constexpr int kSettleFrames = 3;
constexpr unsigned kFrameMs = 20;

// What a window manager does when a window comes up: the windows that asked
// to stay on top stay over it.
void RaiseStayOnTopWindows(const wxWindow* above) {
  for (wxWindow* top : wxTopLevelWindows)
    if (top != above && top->IsShown() && top->HasFlag(wxSTAY_ON_TOP)) top->Raise();
}

}  // namespace

::testing::AssertionResult MessageShowsWhole(const wxString& text) {
  wxDialog box(nullptr, wxID_ANY, wxString());
  box.SetBackgroundColour(kMessageColour);
  auto* label = new wxStaticText(&box, wxID_ANY, text);
  label->SetForegroundColour(*wxBLACK);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(label, 0, wxALL, kMargin);
  box.SetSizerAndFit(sizer);
  box.Centre(wxBOTH | wxCENTRE_ON_SCREEN);
  box.Show();
  RaiseStayOnTopWindows(&box);
  PaintedSafeYieldAfterShow(&box);
  // The windows raised over it draw at the frames after its own.
  for (int frame = 0; frame < kSettleFrames; ++frame) {
    RealSleepMs(kFrameMs);
    PumpEvents(1);
  }

  const wxImage shown = ScreenImageOfClient(&box);
  // The label's rectangle in client coordinates, which are the screen image's own coordinates, is
  // taken before the box is hidden.
  const wxRect letters(box.ScreenToClient(label->GetScreenPosition()), label->GetSize());
  box.Hide();
  if (!shown.IsOk()) return ::testing::AssertionFailure() << "no screen image of \"" << text << "\"";
  const size_t all = InkPixels(shown, wxRect(shown.GetSize()), kMessageColour);
  const size_t inText = InkPixels(shown, letters, kMessageColour);
  const size_t area = static_cast<size_t>(letters.width) * letters.height;
  // Ink outside the label's rectangle means something covered the box or the text spilled past the
  // label. Ink inside of at most a twentieth of the label's area (100 pixels for a 100 x 20 label)
  // means the letters did not show.
  if (all != inText || inText <= area / 20)
    return ::testing::AssertionFailure() << "\"" << text << "\": " << all - inText
                                         << " pixels off its colour beside its text, " << inText
                                         << " in its text of " << area;
  return ::testing::AssertionSuccess();
}

RequestsOnScreen::RequestsOnScreen()
    : m_messages(SetMessageHandler([this](const wxString& text, const wxString&, long, wxWindow*) { Put(text); })),
      m_questions(SetYesNoHandler([this](const wxString& text, const wxString&, long, wxWindow*) {
        Put(text);
        return true;
      })),
      m_errors(SetErrorSink([this](int, const wxString&, const wxString& text, long, wxWindow*) { Put(text); })),
      m_files(SetFileChooser([this](const FileRequest& request) {
        Put(request.message);
        // Every chooser is answered with an empty path.
        return wxString();
      })),
      m_folders(SetFolderChooser([this](const FolderRequest& request) {
        Put(request.message);
        return wxString();
      })),
      m_modals(SetModalRunner([this](wxDialog& dialog) {
        Put(dialog.GetTitle());
        // Each dialog ends as cancelled without being run modally.
        return int(wxID_CANCEL);
      })) {}

RequestsOnScreen::~RequestsOnScreen() {
  SetMessageHandler(std::move(m_messages));
  SetYesNoHandler(std::move(m_questions));
  SetErrorSink(std::move(m_errors));
  SetFileChooser(std::move(m_files));
  SetFolderChooser(std::move(m_folders));
  SetModalRunner(std::move(m_modals));
}

void RequestsOnScreen::Put(const wxString& text) { m_shown.push_back({text, MessageShowsWhole(text)}); }
