/*
 * Tests the diagnostic window's update links against a loopback HTTP server that stands in for the
 * update host. Each test writes a settings.ini whose update_host names that server and opens the
 * window. It then runs GetSWUpdateInfo and GetFWUpdateInfo by hand and pumps events. Finally it
 * checks whether SoftwareLink and FirmwareLink are shown and what URL they carry, while the
 * server's Connections count shows which checks actually fetched. Every test destroys the window
 * and pumps events again before its server and fixture go away.
 */
#include <gtest/gtest.h>

#include <string>

#include <wx/hyperlink.h>

#include "LoopbackHttpServer.h"
#include "SimLoggers.h"
#include "SondwellWindowTest.h"
#include "UiSeams.h"
#include "apps/sondwell/DiagnosticMain.h"
#include "apps/sondwell/ImageFolder.h"
#include "platform/SettingsStore.h"

namespace {

class UpdateLinksTest : public SimWindowTest {
 protected:
  void SetUp() override {
    SimWindowTest::SetUp();
    // The data folder points at the fixture's temporary folder so settings land there; TearDown
    // sets it back to empty before the base teardown runs.
    SetDataFolder(m_dir.Path());
  }
  void TearDown() override {
    SetDataFolder("");
    SimWindowTest::TearDown();
  }
  void UseServer(const LoopbackHttpServer& server) {
    // ASSERT_TRUE inside a void helper returns only from UseServer, not from the calling test, so
    // a failed write lets the test go on with whatever settings were there before.
    ASSERT_TRUE(WriteFileBytes(m_dir.File("settings.ini"),
                               "[settings]\ndownload_page=https://downloads.example.com/x\nupdate_host=" +
                                   server.HostSetting() + "\n"));
    // Points the settings store at the freshly written file so the next window opened reads this
    // server as its update host.
    SettingsStore::Instance().SetPaths(m_dir.File("settings.ini"), "");
  }
};

TEST_F(UpdateLinksTest, SoftwareLinkShowsOnlyForNewerSoftware) {
  struct Case {
    const char* name;
    std::string reply;
    bool shown;
  };
  // The expected URL's csv=2.0.0 is the running software version; a listed wq_sw of 2.1.0 shows
  // the link, an equal version or a 404 with no list shows nothing.
  const Case cases[] = {
      {"newer", LoopbackHttpServer::Reply(200, "key,version\nwq_sw,2.1.0\n"), true},
      {"the same", LoopbackHttpServer::Reply(200, "key,version\nwq_sw,2.0.0\n"), false},
      {"no list", LoopbackHttpServer::Reply(404, ""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server;
    server.Answer(c.reply);
    UseServer(server);
    DiagnosticMain* w = Open({});
    w->GetSWUpdateInfo();
    PumpEvents();
    EXPECT_EQ(w->SoftwareLink->IsShown(), c.shown);
    if (c.shown) {
      EXPECT_EQ(w->SoftwareLink->GetURL(), "http://" + server.HostSetting() +
                                               "/su/ud.php?s=wq_sw&sv=2.1.0&csv=2.0.0&rt=wq_sw");
    }
    // No logger is attached in these cases, so the firmware link stays hidden whatever the list
    // holds.
    EXPECT_FALSE(w->FirmwareLink->IsShown());
    // The window is destroyed and events pumped inside the loop so each case starts with a fresh
    // window and its own server.
    w->Destroy();
    PumpEvents();
  }
}

TEST_F(UpdateLinksTest, NoFirmwareIsOfferedBeforeAnAttach) {
  // The placeholder model reads as a first-generation level logger.
  LoopbackHttpServer server;
  // The list holds only a firmware row at 9.000, so a hidden link cannot be explained by the
  // listed version being too old.
  server.Answer(LoopbackHttpServer::Reply(200, "key,version\ntq_onyx_fw,9.000\n"));
  UseServer(server);
  DiagnosticMain* w = Open({});
  w->GetSWUpdateInfo();
  w->GetFWUpdateInfo();
  PumpEvents();
  EXPECT_FALSE(w->FirmwareLink->IsShown());
  EXPECT_EQ(server.Connections(), 1);  // the firmware check fetches nothing itself
  w->Destroy();
  PumpEvents();
}

TEST_F(UpdateLinksTest, NothingInTheWindowStartsTheChecker) {
  LoopbackHttpServer server;
  server.Answer(LoopbackHttpServer::Reply(200, "key,version\nwq_sw,9.0.0\n"));
  UseServer(server);
  DiagnosticMain* w = Open({});
  // Events are pumped for a full second, so a check started by a timer or event during that time
  // would show up as a connection; zero means opening alone fetches nothing.
  const wxLongLong until = wxGetLocalTimeMillis() + 1000;
  while (wxGetLocalTimeMillis() < until) PumpEvents();
  EXPECT_EQ(server.Connections(), 0);
  EXPECT_FALSE(w->SoftwareLink->IsShown());
  EXPECT_FALSE(w->FirmwareLink->IsShown());
  w->Destroy();
  PumpEvents();
}

TEST_F(UpdateLinksTest, FirmwareLinkForTheAttachedLogger) {
  struct Case {
    const char* name;
    const char* list;
    bool shown;
  };
  const Case cases[] = {
      {"newer firmware for its key", "key,version\nwq_sw,2.1.0\ntq_apex_fw,3.000\n", true},
      {"no row for its key", "key,version\nwq_sw,2.1.0\ntq_onyx_fw,9.000\n", false},
      {"the same firmware", "key,version\ntq_apex_fw,2.006\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 2.006 and 12345 passed here reappear as cfwv and sn in the expected URL; only a
    // tq_apex_fw row is matched to this logger, so a tq_onyx_fw row alone offers nothing.
    auto logger = Qzrii(2.006f, 12345);
    LoopbackHttpServer server;
    server.Answer(LoopbackHttpServer::Reply(200, c.list));
    UseServer(server);
    ErrorBoxRecorder boxes;
    DiagnosticMain* w = Open({logger->Path()});
    // Press attaches the logger; the empty box list and LoggerAttached are asserted so the update
    // checks run against an attached logger.
    Press(w);
    ASSERT_TRUE(boxes.Boxes().empty());
    ASSERT_TRUE(w->LoggerAttached());
    w->GetSWUpdateInfo();
    w->GetFWUpdateInfo();
    PumpEvents();
    EXPECT_EQ(w->FirmwareLink->IsShown(), c.shown);
    if (c.shown) {
      EXPECT_EQ(w->FirmwareLink->GetURL(), "http://" + server.HostSetting() +
                                               "/su/ud.php?fw=tq_apex_fw&fwv=3.000&cfwv=2.006&sn=12345"
                                               "&csv=2.0.0&rt=wq_fw");
      // Laid out in the panel, at its full size.
      const wxRect link = w->FirmwareLink->GetRect();
      // The link must lie inside the panel's client area and be at least its best width, proving
      // it was laid out rather than left at a stale position or clipped.
      EXPECT_TRUE(w->Panel->GetClientRect().Contains(link)) << link.x << "," << link.y;
      EXPECT_GE(link.width, w->FirmwareLink->GetBestSize().x);
    }
    w->Destroy();
    PumpEvents();
  }
}

TEST_F(UpdateLinksTest, AFailedAttachOffersNoFirmware) {
  auto logger = Qzrii(2.006f, 12345);
  LoopbackHttpServer server;
  server.Answer(LoopbackHttpServer::Reply(200, "key,version\ntq_apex_fw,9.000\ntq_onyx_fw,9.000\n"));
  UseServer(server);
  ErrorBoxRecorder boxes;
  DiagnosticMain* w = Open({logger->Path()});
  Press(w);
  ASSERT_TRUE(w->LoggerAttached());
  // Silencing the simulated logger makes the second Press fail with error -200 and leaves the
  // window detached; with both firmware keys listed at 9.000 the link must still stay hidden.
  logger->engine->SetStandingFault(SimFault::Silence());
  Press(w);
  ASSERT_EQ(Codes(boxes), std::vector<int>{-200});
  EXPECT_FALSE(w->LoggerAttached());
  w->GetSWUpdateInfo();
  w->GetFWUpdateInfo();
  PumpEvents();
  EXPECT_FALSE(w->FirmwareLink->IsShown());
  w->Destroy();
  PumpEvents();
}

}  // namespace
