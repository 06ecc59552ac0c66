// One upgrade with the real waits: the dialog in this process against the
// devsim program's first-generation QZRI, both with the shipped defaults'
// codes and pass phrases.
#include <string>

#include <gtest/gtest.h>

#include "FlashwrightTest.h"
#include "ScopedPortList.h"
#include "UiSeams.h"
#include "devices/LoggerManager.h"
#include "support/DevsimProcess.h"

namespace {

class FlashwrightSmokeTest : public FlashwrightTest {};

TEST_F(FlashwrightSmokeTest, AQzriOnDevsimIsUpgradedWithTheRealWaits) {
  // The shipped default paths, so the codes and pass phrases are the real defaults, not the
  // fixture store.
  SettingsStore::Instance().UseDefaultPaths();
  // No hook, so every wait really sleeps.
  ClearSleepHook();
  DevsimProcess devsim({"--personality", "qzri"});
  ASSERT_FALSE(devsim.Slave().empty());
  ScopedPortList ports({devsim.Slave()});
  // A boot-application image (the BOOT-APP mark, seed 9), enciphered into the data folder's
  // Boot/QZR_BOOT.ixf.
  ASSERT_FALSE(BuildImage(DataFolder() + "/Boot", "QZR_BOOT.ixf", FirstGenLayout(),
                          ImageSpec{2, 0, 1, 0, 1, 0, true, 9}, ImageForm::OemContainer)
                   .path.empty());
  const BuiltImage image =
      BuildImage(ImageDir(), "smoke.s19", FirstGenLayout(), ImageSpec{2, 0, 2, 7, 1, 2}, ImageForm::SRecord);
  ASSERT_FALSE(image.path.empty());

  ErrorBoxRecorder boxes;
  ScriptedQuestions questions({true});
  Flashwright* w = Open();
  ChooseImage(w, image.path);
  Tool(w, Flashwright::ID_START);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ("Firmware Update Completed!", Lines(w->StatusList).back());

  // A separate manager reads the device again: firmware 2.7, and zero elapsed time and zero
  // estimated logs.
  LoggerManager fresh;
  fresh.PortName = wxString::FromUTF8(devsim.Slave());
  ASSERT_EQ(0, fresh.RefreshLoggerInfo());
  ASSERT_EQ(0, fresh.RefreshInfoMem());
  EXPECT_EQ(2, fresh.InfoFlash.FW_Major);
  EXPECT_EQ(7, fresh.InfoFlash.FW_Minor);
  struct_diag_info diag{};
  ASSERT_EQ(0, fresh.UpdateDiagInfo(&diag));
  EXPECT_EQ(0u, diag.ElapsedTime);
  EXPECT_EQ(0u, diag.EstimatedLogs);
}

}  // namespace
