// What Flashwright's dialog puts on the screen while a logger upgrade
// blocks the GUI thread, and what the user sees of its questions. The
// screen is read where other window tests would put their windows too, so
// these run alone.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/gauge.h>
#include <wx/listbox.h>

#include "FlashwrightTest.h"
#include "RequestsOnScreen.h"
#include "ScopedPortList.h"
#include "ScreenPixels.h"
#include "UiSeams.h"
#include "sim/FirstGenLevelLogger.h"

namespace {

// A first-generation logger on the link, logging, and an image for it: one
// firmware pass, then the read-back.
class FlashwrightScreenTest : public FlashwrightTest {
 protected:
  void SetUp() override {
    FlashwrightTest::SetUp();
    // Built once the fixture's codes are in the settings store.
    m_logger = std::make_unique<FirstGenLevelLogger>(FirstGenLevelLogger::Identity{'O', 2, 0, 1.004f});
    m_logger->SetFollowModeCommands(true);
    m_logger->Poke(m_layout.flashBase + m_layout.blBlock, {1, 2});
    m_engine = std::make_unique<SimEngine>(*m_logger);
    ASSERT_TRUE(m_engine->Start());
    m_ports = std::make_unique<ScopedPortList>(std::vector<std::string>{m_engine->SlavePath()});
    m_image = BuildImage(ImageDir(), "screen.s19", m_layout, ImageSpec{2, 0, 2, 10, 1, 2}, ImageForm::SRecord);
    ASSERT_FALSE(m_image.path.empty());
  }
  void TearDown() override {
    m_ports.reset();
    m_engine.reset();
    m_logger.reset();
    FlashwrightTest::TearDown();
  }

  // The dialog with the image chosen.
  Flashwright* OpenWithTheImage() {
    Flashwright* w = Open();
    ChooseImage(w, m_image.path);
    return w;
  }

 private:
  const ImageLayout m_layout = FirstGenLayout();
  std::unique_ptr<FirstGenLevelLogger> m_logger;
  std::unique_ptr<SimEngine> m_engine;
  std::unique_ptr<ScopedPortList> m_ports;
  BuiltImage m_image;
};

TEST_F(FlashwrightScreenTest, HalfwayThroughThePassAndTheReadBackTheGaugeShowsHalfFullAndTheLinesStay) {
  ErrorBoxRecorder boxes;
  ScriptedQuestions questions({true});
  Flashwright* w = OpenWithTheImage();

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
}

TEST_F(FlashwrightScreenTest, TheStopQuestionAskedUnderTheWaitBoxShowsWhole) {
  // The logger logs: the identification under the wait box asks before it
  // stops it.
  Flashwright* w = OpenWithTheImage();
  RequestsOnScreen requests;
  Tool(w, Flashwright::ID_START);
  ASSERT_EQ(1u, requests.Requests().size());
  EXPECT_EQ("Logger is started. Do you want to stop and continue?", requests.Requests()[0].text);
  EXPECT_TRUE(requests.Requests()[0].whole);
  EXPECT_EQ("Firmware Update Completed!", Lines(w->StatusList).back());
}

}  // namespace
