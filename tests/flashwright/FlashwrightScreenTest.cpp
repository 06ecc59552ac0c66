// What Flashwright's dialog puts on the screen while a logger upgrade
// blocks the GUI thread. The screen is read where other window tests would
// put their windows too, so these run alone.
#include <string>

#include <gtest/gtest.h>
#include <wx/gauge.h>
#include <wx/listbox.h>

#include "FlashwrightTest.h"
#include "ScopedPortList.h"
#include "ScreenPixels.h"
#include "UiSeams.h"
#include "sim/FirstGenLevelLogger.h"

namespace {

using FlashwrightScreenTest = FlashwrightTest;

TEST_F(FlashwrightScreenTest, HalfwayThroughThePassAndTheReadBackTheGaugeShowsHalfFullAndTheLinesStay) {
  // A first-generation logger: one firmware pass, then the read-back.
  FirstGenLevelLogger logger(FirstGenLevelLogger::Identity{'O', 2, 0, 1.004f});
  logger.SetFollowModeCommands(true);
  const ImageLayout layout = FirstGenLayout();
  logger.Poke(layout.flashBase + layout.blBlock, {1, 2});
  SimEngine engine(logger);
  ASSERT_TRUE(engine.Start());
  ScopedPortList ports({engine.SlavePath()});
  const BuiltImage image =
      BuildImage(ImageDir(), "screen.s19", layout, ImageSpec{2, 0, 2, 10, 1, 2}, ImageForm::SRecord);
  ASSERT_FALSE(image.path.empty());
  ErrorBoxRecorder boxes;
  ScriptedQuestions questions({true});
  Flashwright* w = Open();
  ChooseImage(w, image.path);

  // Each phase is told by the status line it runs under, and starts once
  // its gauge stands below half. The toolkit paints at most once a frame
  // (1/60 s); the step at half the gauge lasts longer than that, as a step
  // on the wire does, and the screen is read inside the device exchange
  // after the next yield.
  constexpr uint32_t kLongerThanAFrameMs = 40;
  struct Halfway {
    const char* line;
    int range = 0;
    int stepAt = -1;
    bool read = false;
    double filled = 0;
    size_t lineInk = 0;
    size_t listArea = 0;
  } phases[] = {{"Load Firmware to Datalogger..."}, {"Verifying Firmware..."}};
  onSleep = [&] {
    if (w->StatusList->IsEmpty()) return;
    const wxString last = w->StatusList->GetString(w->StatusList->GetCount() - 1);
    for (Halfway& h : phases) {
      if (last != h.line || h.read) continue;
      const int value = w->Gauge->GetValue();
      if (h.range == 0 && 2 * value < w->Gauge->GetRange()) h.range = w->Gauge->GetRange();
      if (h.range == 0) continue;
      if (h.stepAt < 0 && 2 * value >= h.range) {
        RealSleepMs(kLongerThanAFrameMs);
        h.stepAt = value;
      } else if (h.stepAt >= 0 && value > h.stepAt) {
        h.filled = GaugeFilledShare(w->Gauge);
        const wxImage list = ScreenImageOfClient(w->StatusList);
        h.lineInk = InkPixels(list, wxRect(list.GetSize()), w->StatusList->GetBackgroundColour());
        h.listArea = static_cast<size_t>(list.GetWidth()) * list.GetHeight();
        h.read = true;
      }
    }
  };
  Tool(w, Flashwright::ID_START);
  onSleep = nullptr;
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ("Firmware Update Completed!", Lines(w->StatusList).back());
  for (const Halfway& h : phases) {
    SCOPED_TRACE(h.line);
    ASSERT_TRUE(h.read);
    // The gauge as enabled: its filled part drawn, about half of it.
    EXPECT_GE(h.filled, 0.3);
    EXPECT_LE(h.filled, 0.7);
    // The status lines stay drawn: a list shown blank holds no ink.
    EXPECT_GT(h.lineInk, h.listArea / 50) << "of " << h.listArea;
  }
  engine.Stop();
}

}  // namespace
