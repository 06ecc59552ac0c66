#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <wx/debug.h>
#include <wx/init.h>

#include "LoopbackHttpServer.h"
#include "apps/sondwell/UpdateChecker.h"
#include "platform/SettingsStore.h"
#include "platform/Time.h"
#include "support/SleepRecorder.h"
#include "support/TempDir.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::string bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
  std::fclose(f);
  return bytes;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A toolkit assertion is a misuse of the toolkit: it fails the test.
void FailOnAssertion(const wxString& file, int line, const wxString& func, const wxString& cond,
                     const wxString& msg) {
  ADD_FAILURE() << "wx assertion " << cond << " in " << func << " (" << file << ":" << line << "): " << msg;
}

class UpdateCheckerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_wx = std::make_unique<wxInitializer>();
    wxSetAssertHandler(FailOnAssertion);
  }
  static void TearDownTestSuite() {
    wxSetAssertHandler(nullptr);
    s_wx.reset();
  }

  void SetUp() override {
    ASSERT_TRUE(s_wx->IsOk());
    UseHost("127.0.0.1:8080");
    UpdateCheckerOptions options;
    options.socketTimeoutS = 1;
    options.dataFolder = m_dir.Path();
    m_checker.SetOptions(options);
  }
  void TearDown() override { SettingsStore::Instance().UseDefaultPaths(); }

  void UseHost(const std::string& host) {
    ASSERT_TRUE(WriteFileBytes(m_dir.File("settings.ini"), "[settings]\nupdate_host=" + host + "\n"));
    SettingsStore::Instance().SetPaths(m_dir.File("settings.ini"), "");
  }
  // Rows from a local list file, as a download would leave it.
  void LoadList(const std::string& bytes) {
    ASSERT_TRUE(WriteFileBytes(m_checker.LocalFilePath(), bytes));
    ASSERT_EQ(m_checker.Update_prj_info(), 0);
  }
  std::string Local() const { return m_checker.LocalFilePath(); }

  static std::unique_ptr<wxInitializer> s_wx;
  TempDir m_dir;
  UpdateChecker m_checker;
};
std::unique_ptr<wxInitializer> UpdateCheckerTest::s_wx;

TEST_F(UpdateCheckerTest, VersionComparison) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"2.0.0", "2.0.1", -1}, {"2.10", "2.9", 1}, {"3.002", "3.2", 0}, {"2.0", "2.0.5", 0},
      {"a", "a", 0},          {"", "1", 0},       {" 2.1", "2.0", 1},  {"-1", "0", -1},
      {"2.x", "2.0", 0},
      // Far beyond 64 bits: the field saturates instead of overflowing.
      {"99999999999999999999", "1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(m_checker.ver_cmp(wxString::FromUTF8(c.a), wxString::FromUTF8(c.b)), c.expected);
  }
}

TEST_F(UpdateCheckerTest, FirmwareKeys) {
  struct Case {
    unsigned type, hw;
    const char* key;
  };
  const Case cases[] = {{0, 2, "tq_onyx_fw"},  {0, 3, "tq_apex_fw"},     {50, 2, "tq_onyx_fw"},
                        {50, 3, "tq_pt_apex_fw"}, {60, 2, "cxq_pt_fw"},  {60, 3, "cxq_apex_fw"},
                        {30, 2, "dq_onyx_fw"},  {30, 3, "dq_apex_fw"},     {29, 1, "wqdr_onyx_fw"},
                        {29, 5, "wqdr_onyx_fw"}, {10, 2, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.hw));
    EXPECT_EQ(m_checker.prj_str_from_HWID(c.type, c.hw), wxString(c.key));
  }
  LoadList("key,version\ntq_onyx_fw,9.000\n,9.000\n");
  EXPECT_FALSE(m_checker.Is_FW_UpdateAvailable(10, 2, 1.0f));
  EXPECT_TRUE(m_checker.GetLastestFW(10, 2).empty());
}

TEST_F(UpdateCheckerTest, LocalListRows) {
  LoadList("key,version,comment\n");
  EXPECT_EQ(m_checker.RowCount(), 0u);
  EXPECT_FALSE(m_checker.Is_SW_UpdateAvailable("wq_sw", "1.0.0"));
  EXPECT_TRUE(m_checker.GetLastestSW("wq_sw").empty());

  // The last row of a key counts.
  LoadList("h\nwq_sw,2.1.0,x\nwq_sw,2.0.0,\n");
  EXPECT_FALSE(m_checker.Is_SW_UpdateAvailable("wq_sw", "2.0.0"));
  EXPECT_TRUE(m_checker.Is_SW_UpdateAvailable("wq_sw", "1.9"));

  // A byte-order mark and CR LF give the same rows.
  LoadList("\xEF\xBB\xBFh\r\nwq_sw,2.1.0,x\r\nwq_sw,2.0.0,\r\n");
  ASSERT_EQ(m_checker.RowCount(), 2u);
  EXPECT_EQ(m_checker.Version(1), "2.0.0");
  EXPECT_EQ(m_checker.ThirdColumn(0), "x");

  LoadList("h\nk,v,c,extra\nk\n wq_sw,2.1.0\n");
  ASSERT_EQ(m_checker.RowCount(), 3u);
  EXPECT_EQ(m_checker.ThirdColumn(0), "c");
  EXPECT_EQ(m_checker.Version(1), "");
  EXPECT_EQ(m_checker.ThirdColumn(1), "");
  EXPECT_FALSE(m_checker.Is_SW_UpdateAvailable("wq_sw", "1.0"));  // fields are not trimmed

  // Not UTF-8: ISO-8859-1.
  LoadList("h\ncaf\xE9,1.0\n");
  EXPECT_EQ(m_checker.Key(0), wxString::FromUTF8("caf\xC3\xA9"));

  // A missing file keeps the rows.
  ASSERT_EQ(unlink(Local().c_str()), 0);
  EXPECT_EQ(m_checker.Update_prj_info(), -400);
  EXPECT_EQ(m_checker.RowCount(), 1u);
}

// UTF-16 as the list's own byte order, after its mark.
std::string Utf16(const std::u16string& text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

TEST_F(UpdateCheckerTest, TheSameListInEveryEncodingGivesTheSameRows) {
  // A key beyond ASCII and a third column beyond the 16-bit plane.
  const std::u16string list =
      u"key,version,note\r\nwq_sw,2.1.0,\r\ncaf\u00E9_fw,3.010,\U0001F4A7 x\ntq_apex_fw,3.2\n";
  const std::string utf8 =
      "key,version,note\r\nwq_sw,2.1.0,\r\ncaf\xC3\xA9_fw,3.010,\xF0\x9F\x92\xA7 x\ntq_apex_fw,3.2\n";
  const struct {
    const char* name;
    std::string bytes;
  } encodings[] = {
      {"UTF-8", utf8},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8},
      {"UTF-16 LE", Utf16(list, false)},
      {"UTF-16 BE", Utf16(list, true)},
  };
  for (const auto& e : encodings) {
    SCOPED_TRACE(e.name);
    LoadList(e.bytes);
    ASSERT_EQ(m_checker.RowCount(), 3u);
    EXPECT_EQ(m_checker.Key(0), "wq_sw");
    EXPECT_EQ(m_checker.Version(0), "2.1.0");
    EXPECT_EQ(m_checker.ThirdColumn(0), "");
    EXPECT_EQ(m_checker.Key(1), wxString::FromUTF8("caf\xC3\xA9_fw"));
    EXPECT_EQ(m_checker.Version(1), "3.010");
    EXPECT_EQ(m_checker.ThirdColumn(1), wxString::FromUTF8("\xF0\x9F\x92\xA7 x"));
    EXPECT_EQ(m_checker.Key(2), "tq_apex_fw");
    EXPECT_EQ(m_checker.Version(2), "3.2");
    EXPECT_TRUE(m_checker.Is_SW_UpdateAvailable("wq_sw", "2.0.0"));
    EXPECT_TRUE(m_checker.Is_FW_UpdateAvailable(0, 3, 3.0f));
  }

  // A mark followed by what that encoding cannot hold: the file is not
  // text, and the rows of the last list stay.
  const struct {
    const char* name;
    std::string bytes;
  } broken[] = {
      {"UTF-16 LE of an odd length", Utf16(u"h\nk,1\n", false) + "k"},
      {"UTF-16 BE with a lone surrogate", Utf16(u"h\nk,1\n", true) + std::string("\xD8\x00", 2)},
      {"UTF-8 mark before 8-bit bytes", "\xEF\xBB\xBFh\ncaf\xE9,1.0\n"},
  };
  for (const auto& b : broken) {
    SCOPED_TRACE(b.name);
    ASSERT_TRUE(WriteFileBytes(Local(), b.bytes));
    EXPECT_EQ(m_checker.Update_prj_info(), -400);
    EXPECT_EQ(m_checker.RowCount(), 3u);
  }
  // A mark alone is an empty list.
  LoadList(Utf16(u"", true));
  EXPECT_EQ(m_checker.RowCount(), 0u);
}

TEST_F(UpdateCheckerTest, FirmwareVersionComparesWithThreeDecimals) {
  LoadList("h\ntq_apex_fw,3.010\n");
  EXPECT_TRUE(m_checker.Is_FW_UpdateAvailable(0, 3, 3.0f));
  LoadList("h\ntq_apex_fw,3.0\n");
  EXPECT_FALSE(m_checker.Is_FW_UpdateAvailable(0, 3, 3.0f));
}

TEST_F(UpdateCheckerTest, Links) {
  LoadList("h\nwq_sw,2.1.0,\ntq_apex_fw,3.010\n");
  EXPECT_EQ(m_checker.GetSW("wq_sw", "2.0.0"),
            "http://127.0.0.1:8080/su/ud.php?s=wq_sw&sv=2.1.0&csv=2.0.0&rt=wq_sw");
  EXPECT_EQ(m_checker.GetFW(0, 3, 3.002f, 12345, "2.0.0"),
            "http://127.0.0.1:8080/su/ud.php?fw=tq_apex_fw&fwv=3.010&cfwv=3.002&sn=12345&csv=2.0.0&rt=wq_fw");
  // A row cannot add query items or a fragment.
  LoadList("h\nwq_sw,2.1.0&rt=x#y\n");
  EXPECT_EQ(m_checker.GetLastestSW("wq_sw"), "http://127.0.0.1:8080/su/ud.php?s=wq_sw&sv=2.1.0%26rt%3Dx%23y");
  // Without a usable host there is no link.
  UseHost("h/x");
  EXPECT_TRUE(m_checker.GetLastestSW("wq_sw").empty());
}

// The download against a server on this machine.
TEST_F(UpdateCheckerTest, DownloadAnswers) {
  struct Case {
    const char* name;
    std::string reply;
    bool stored;
  };
  const std::string body = "key,version\nwq_sw,2.1.0,\n";
  const std::string latin1 = "key,version\ncaf\xE9,1.0\n";
  const Case cases[] = {
      {"200 with a length", LoopbackHttpServer::Reply(200, body), true},
      {"200 to the close", LoopbackHttpServer::Reply(200, body, false), true},
      {"200 with 8-bit bytes", LoopbackHttpServer::Reply(200, latin1), true},
      {"404", LoopbackHttpServer::Reply(404, "missing"), false},
      {"500", LoopbackHttpServer::Reply(500, "broken"), false},
      {"301 with a body", LoopbackHttpServer::Reply(301, body), false},
      {"cut short", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(20, 'a'), false},
      {"longer than its length", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n" + std::string(12, 'a'), false},
      {"above the cap", LoopbackHttpServer::Reply(200, std::string(UpdateChecker::kMaxListBytes + 1, 'a'), false),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server;
    server.Answer(c.reply);
    UseHost(server.HostSetting());
    SleepRecorder sleeps;
    EXPECT_EQ(m_checker.GetUpdateInfoFile(), c.stored);
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_TRUE(sleeps.Waits().empty());
    if (c.stored) {
      const size_t split = c.reply.find("\r\n\r\n") + 4;
      EXPECT_EQ(ReadAll(Local()), c.reply.substr(split));
    } else {
      EXPECT_FALSE(Exists(Local()));
    }
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("GET /su/WQ_Update.csv HTTP/1.0\r\n", 0), 0u) << requests[0];
    EXPECT_NE(requests[0].find("Content-type: text/html; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(requests[0].find("Host: " + server.HostSetting() + "\r\n"), std::string::npos);
  }
}

// A server may keep the connection open after a body of its named length.
// Here it holds it past the socket time-out, so a reader that waited for
// the close would give up and lose a complete list.
TEST_F(UpdateCheckerTest, ABodyOfItsNamedLengthIsCompleteWhileTheConnectionStaysOpen) {
  const uint32_t holdMs = 4000;
  ASSERT_GT(holdMs, static_cast<uint32_t>(m_checker.Options().socketTimeoutS) * 1000u);
  const std::string body = "key,version\nwq_sw,2.1.0,\n";
  const std::string reply = LoopbackHttpServer::Reply(200, body);
  const size_t headLength = reply.find("\r\n\r\n") + 4;
  const struct {
    const char* name;
    std::string reply;
    size_t atOnce;  // then one byte every 20 ms
    std::string body;
  } cases[] = {
      {"in one piece", reply, reply.size(), body},
      {"the body after pauses", reply, headLength + 3, body},
      {"an empty body", LoopbackHttpServer::Reply(200, ""), std::string::npos, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server;
    server.AnswerSlowly(c.reply, c.atOnce, 20);
    server.KeepOpen(holdMs);
    UseHost(server.HostSetting());
    EXPECT_TRUE(m_checker.GetUpdateInfoFile());
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(ReadAll(Local()), c.body);
    EXPECT_EQ(m_checker.Update_prj_info(), 0);
  }
}

// Status 200, the Content-Length lines given, then the body and the close.
std::string ReplyWithLengths(const std::vector<std::string>& lengths, const std::string& body) {
  std::string reply = "HTTP/1.0 200 OK\r\n";
  for (const std::string& length : lengths) reply += "Content-Length:" + length + "\r\n";
  return reply + "Content-Type: text/csv\r\n\r\n" + body;
}

// A length that is not one decimal number, or two lengths that differ,
// leave unknown where the body ends: such a reply stores nothing.
TEST_F(UpdateCheckerTest, TheBodyLengthIsOneDecimalNumber) {
  // 80 bytes, the length most of the refused forms could be taken for.
  std::string body = "key,version\nwq_sw,2.1.0,\n";
  body += std::string(80 - body.size() - 1, 'x') + "\n";
  ASSERT_EQ(body.size(), 80u);
  const struct {
    const char* name;
    std::vector<std::string> lengths;
    bool stored;
  } cases[] = {
      {"one length", {" 80"}, true},
      {"one length between blanks", {" \t80 \t"}, true},
      {"the same length twice", {" 80", " 80"}, true},
      {"no digits", {" "}, false},
      {"a unit after the digits", {" 80 bytes"}, false},
      {"a sign", {" +80"}, false},
      {"hexadecimal", {" 0x50"}, false},
      {"a decimal point", {" 1.0"}, false},
      {"a word", {" eighty"}, false},
      {"two lengths, the body's first", {" 80", " 81"}, false},
      {"two lengths, the body's last", {" 81", " 80"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server;
    server.Answer(ReplyWithLengths(c.lengths, body));
    UseHost(server.HostSetting());
    EXPECT_EQ(m_checker.GetUpdateInfoFile(), c.stored);
    EXPECT_EQ(server.Connections(), 1);
    if (c.stored)
      EXPECT_EQ(ReadAll(Local()), body);
    else
      EXPECT_FALSE(Exists(Local()));
  }
}

// A 200 reply whose status and header lines take exactly `headBytes`, padded
// with header lines of at most `lineBytes` each.
std::string ReplyWithHead(size_t headBytes, size_t lineBytes, const std::string& body) {
  std::string head = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  const std::string pad = "X-Pad: ";
  size_t left = headBytes - head.size() - 2;  // the blank line ends the head
  while (left > 0) {
    // The shortest pad line is its name and CR LF.
    size_t line = std::min(left, lineBytes);
    if (left - line != 0 && left - line < pad.size() + 2) line = left - (pad.size() + 2);
    head += pad + std::string(line - pad.size() - 2, 'p') + "\r\n";
    left -= line;
  }
  return head + "\r\n" + body;
}

TEST_F(UpdateCheckerTest, HeaderLinesAreBoundedInAll) {
  const std::string body = "key,version\nwq_sw,2.1.0,\n";
  const size_t bound = UpdateChecker::kMaxHeaderBytes;
  const struct {
    const char* name;
    std::string reply;
    bool stored;
  } cases[] = {
      {"one long line, at the bound", ReplyWithHead(bound, bound, body), true},
      {"one long line, a byte past it", ReplyWithHead(bound + 1, bound, body), false},
      {"short lines, at the bound", ReplyWithHead(bound, 40, body), true},
      {"short lines, a byte past it", ReplyWithHead(bound + 1, 40, body), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.reply.find("\r\n\r\n"), (c.stored ? bound : bound + 1) - 4);
    LoopbackHttpServer server;
    server.Answer(c.reply);
    UseHost(server.HostSetting());
    EXPECT_EQ(m_checker.GetUpdateInfoFile(), c.stored);
    if (c.stored)
      EXPECT_EQ(ReadAll(Local()), body);
    else
      EXPECT_FALSE(Exists(Local()));
  }
}

TEST_F(UpdateCheckerTest, AnEndlessHeaderLineIsNotReadToItsEnd) {
  LoopbackHttpServer server;
  const size_t total = 64u << 20;
  server.AnswerEndlessly("HTTP/1.0 200 OK\r\nX-Pad: ", 'p', total);
  UseHost(server.HostSetting());
  EXPECT_FALSE(m_checker.GetUpdateInfoFile());
  EXPECT_FALSE(Exists(Local()));
  // The checker closed soon after the bound; what the server got out before
  // its sends failed is the bound and the two sides' socket buffers.
  EXPECT_LT(server.BytesSent(), total / 2);
}

// A server that keeps every wait short of the socket time-out is cut off at
// the fetch's limit, wherever in the reply it dawdles.
TEST_F(UpdateCheckerTest, TheWholeFetchIsBounded) {
  const std::string body = "key,version\nwq_sw,2.1.0,\n" + std::string(120, 'x') + "\n";
  const std::string reply = LoopbackHttpServer::Reply(200, body);
  const size_t headLength = reply.find("\r\n\r\n") + 4;
  const struct {
    const char* name;
    size_t atOnce;
  } cases[] = {
      {"in its header lines", 10},
      {"in its body", headLength + 10},
  };
  UpdateCheckerOptions options = m_checker.Options();
  options.fetchLimitMs = 300;
  m_checker.SetOptions(options);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server;
    // 20 ms between bytes, far inside the 1 s time-out; the whole reply
    // would take two seconds and more.
    ASSERT_GT(reply.size() - c.atOnce, 100u);
    server.AnswerSlowly(reply, c.atOnce, 20);
    UseHost(server.HostSetting());
    EXPECT_FALSE(m_checker.GetUpdateInfoFile());
    EXPECT_FALSE(Exists(Local()));
    EXPECT_LT(server.BytesSent(), reply.size());
  }
}

TEST_F(UpdateCheckerTest, ASilentServerFailsOnceAfterItsTimeOut) {
  LoopbackHttpServer server;
  server.AnswerSilently();
  UseHost(server.HostSetting());
  SleepRecorder sleeps;
  EXPECT_FALSE(m_checker.GetUpdateInfoFile());
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_TRUE(sleeps.Waits().empty());
  EXPECT_FALSE(Exists(Local()));
}

TEST_F(UpdateCheckerTest, RefusedConnectionsAreTriedSixTimes) {
  LoopbackHttpServer server(false);
  UseHost(server.HostSetting());
  SleepRecorder sleeps;
  EXPECT_FALSE(m_checker.GetUpdateInfoFile());
  EXPECT_EQ(sleeps.Waits(), std::vector<uint32_t>(5, 5000));
}

TEST_F(UpdateCheckerTest, AServerThatListensOnlyForTheSixthAttemptIsReached) {
  LoopbackHttpServer server(false);
  server.Answer(LoopbackHttpServer::Reply(200, "h\nwq_sw,2.1.0\n"));
  UseHost(server.HostSetting());
  // The waits between attempts are not the fetch's time: here they take
  // 500 ms in all against a limit of 300 ms.
  UpdateCheckerOptions options = m_checker.Options();
  options.fetchLimitMs = 300;
  m_checker.SetOptions(options);
  std::vector<uint32_t> waits;
  SetSleepHook([&](uint32_t ms) {
    waits.push_back(ms);
    RealSleepMs(100);
    if (waits.size() == 5) server.Listen();
  });
  const bool stored = m_checker.GetUpdateInfoFile();
  ClearSleepHook();
  EXPECT_TRUE(stored);
  EXPECT_EQ(waits.size(), 5u);
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_EQ(m_checker.Update_prj_info(), 0);
  EXPECT_TRUE(m_checker.Is_SW_UpdateAvailable("wq_sw", "2.0.0"));
}

TEST_F(UpdateCheckerTest, NothingIsLeftWhenTheListCannotBeStored) {
  LoopbackHttpServer server;
  server.Answer(LoopbackHttpServer::Reply(200, "h\nwq_sw,2.1.0\n"));
  UseHost(server.HostSetting());
  // A data folder under a regular file: even root cannot write there.
  ASSERT_TRUE(WriteFileBytes(m_dir.File("plain"), "x"));
  UpdateCheckerOptions options = m_checker.Options();
  options.dataFolder = m_dir.File("plain");
  m_checker.SetOptions(options);
  EXPECT_FALSE(m_checker.GetUpdateInfoFile());
  EXPECT_FALSE(Exists(Local()));
}

TEST_F(UpdateCheckerTest, AFailedDownloadRemovesTheOldList) {
  LoadList("h\nwq_sw,2.1.0\n");
  LoopbackHttpServer server;
  server.Answer(LoopbackHttpServer::Reply(404, ""));
  UseHost(server.HostSetting());
  EXPECT_FALSE(m_checker.GetUpdateInfoFile());
  EXPECT_FALSE(Exists(Local()));
  EXPECT_EQ(m_checker.Update_prj_info(), -400);
  EXPECT_EQ(m_checker.RowCount(), 1u);
}

TEST_F(UpdateCheckerTest, HostsOfAnotherFormAreNeverContacted) {
  LoopbackHttpServer server;
  server.Answer(LoopbackHttpServer::Reply(200, "h\n"));
  for (const std::string& host : {std::string(""), std::string("a b"), std::string("h/x"), std::string("h:0"),
                                  std::string("h:70000"), "127.0.0.1:" + std::to_string(server.Port()) + "/x"}) {
    SCOPED_TRACE(host);
    UseHost(host);
    SleepRecorder sleeps;
    EXPECT_FALSE(m_checker.GetUpdateInfoFile());
    EXPECT_TRUE(sleeps.Waits().empty());
  }
  EXPECT_EQ(server.Connections(), 0);
}

}  // namespace
