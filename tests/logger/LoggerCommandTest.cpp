// The command set against a recording protocol: what goes out for every
// command, what comes back into the records, and what is refused.
#include <gtest/gtest.h>
#include <wx/debug.h>

#include <cstring>
#include <functional>
#include <string>

#include "logger/CXQ_Cal_Record.h"
#include "logger/WQ_func.h"
#include "support/RecordingProtocol.h"
#include "support/SleepRecorder.h"
#include "logger/StubLogger.h"

namespace {

// Counts wx assertions through CountAssert, which the fixture installs. Each test resets the count
// before it checks it.
int g_asserts = 0;
void CountAssert(const wxString&, int, const wxString&, const wxString&, const wxString&) { ++g_asserts; }
// A refused call also asserts where assertions are compiled in; the refusal
// itself holds in every build.
#ifndef NDEBUG
constexpr int kAssertsPerRefusal = 1;
#else
constexpr int kAssertsPerRefusal = 0;
#endif

// The broken-down form of kClock, with tm_mon counting from 0 and tm_year from 1900.
struct tm ClockTm() {
  struct tm t{};
  t.tm_mday = 14;
  t.tm_mon = 11;
  t.tm_year = 126;
  t.tm_hour = 10;
  t.tm_min = 30;
  t.tm_sec = 15;
  return t;
}

const char kClock[] = "14/12/2026 10:30:15";
// The 19 characters of kClock as hex pairs, without the NUL. This is the parameter text expected
// from each command that sends the clock.
const std::string kClockHex = ToHex(std::vector<uint8_t>(kClock, kClock + 19));
const uint8_t kTestBytes[4] = {0xA1, 0xB2, 0xC3, 0xD4};

class LoggerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    g_asserts = 0;
    m_oldHandler = wxSetAssertHandler(CountAssert);
  }
  void TearDown() override { wxSetAssertHandler(m_oldHandler); }

  // Expects exactly one exchange. When there was none, it hands back a static empty call so the
  // caller can still read fields.
  const RecordedCall& Only() {
    EXPECT_EQ(proto.calls.size(), 1u);
    static RecordedCall none;
    return proto.calls.empty() ? none : proto.calls.back();
  }

  SleepRecorder sleeps;
  RecordingProtocol proto;
  // kFF is declared after logger but is a static constexpr member, so its bytes are
  // constant-initialized before this initializer runs.
  StubLogger logger{nullptr, &proto, kFF, 1};
  static constexpr uint8_t kFF[1] = {0xFF};

 private:
  // Saved in SetUp and restored in TearDown, so the counting handler does not outlive the test.
  wxAssertHandler_t m_oldHandler = nullptr;
};

struct CommandCase {
  const char* name;
  std::function<int(Logger&)> run;
  char letter;          // lower case
  const char* params;   // hex pairs
};

// Parameter layouts from these cases: a memory read sends the length minus one, then the three
// address bytes. A write adds the data bytes. Erase sends its two arguments as bytes (10 and 65
// are 0A 41). Calibration sends 00 to restore the factory values, or 01 with two big-endian words.
// Both 115200 and 9600 send 09.
const CommandCase kCommands[] = {
    {"RTReading0", [](Logger& l) { return l.LoggerRTReading(0); }, 'a', "00"},
    {"RTReading5", [](Logger& l) { return l.LoggerRTReading(5); }, 'a', "05"},
    {"RTReadingEng", [](Logger& l) { return l.LoggerRTReading(); }, 'a', "3F"},
    {"RTRaw", [](Logger& l) { return l.LoggerRT_RawReading(); }, 'a', "00"},
    {"ReadMM3", [](Logger& l) { return l.Read_Logger_MM(0x41FC0, 3); }, 'c', "02 04 1F C0"},
    {"ReadMM256", [](Logger& l) { return l.Read_Logger_MM(0x41FC0, 256); }, 'c', "FF 04 1F C0"},
    {"WriteMM1",
     [](Logger& l) {
       l.Param_buf_ptr()[0] = 0xFF;
       return l.Write_Logger_MM(0x41FD5, 1);
     },
     'd', "00 04 1F D5 FF"},
    {"DateTm", [](Logger& l) { struct tm t{}; return l.Read_Logger_Date(t); }, 'e', ""},
    {"DateSeconds", [](Logger& l) { uint32_t s = 0; return l.Read_Logger_Date(s); }, 'e', ""},
    {"DateText", [](Logger& l) { char t[20]; return l.Read_Logger_Date(t); }, 'e', ""},
    {"WriteDate", [](Logger& l) { return l.Write_Logger_Date(kClock); }, 'f', kClockHex.c_str()},
    {"BootTrue", [](Logger& l) { return l.LoggerBootstrap(true); }, 'h', "01"},
    {"BootFalse", [](Logger& l) { return l.LoggerBootstrap(false); }, 'h', "00"},
    {"BootBare", [](Logger& l) { return l.LoggerBootstrap(); }, 'h', ""},
    {"Erase", [](Logger& l) { return l.Erase_Logger_Flash(10, 65); }, 'i', "0A 41"},
    {"App", [](Logger& l) { return l.LoggerApp(); }, 'j', ""},
    {"Info", [](Logger& l) { struct_K_cmd_param k{}; return l.LoggerInfo(k); }, 'k', "5F"},
    {"Ppm", [](Logger& l) { struct_time_ppm_param p{}; return l.LoggerTimePPMInfo(p); }, 'k', "00"},
    {"Status", [](Logger& l) { struct_M_cmd_param m{}; return l.LoggerStatus(m); }, 'm', ""},
    {"FactoryCal", [](Logger& l) { return l.RestoreFactoryCal(); }, 'o', "00 00 00 00 00 00 00 00 00"},
    {"CalA0", [](Logger& l) { return l.Calibrate_Logger(0, 0x01020304); }, 'o', "01 00 00 00 00 01 02 03 04"},
    {"CalA", [](Logger& l) { return l.Calibrate_Logger(0x0A0B0C0E, 0x01020304); }, 'o',
     "01 0A 0B 0C 0E 01 02 03 04"},
    {"CalConst",
     [](Logger& l) {
       const float v[2] = {1.0f, 2.0f};
       return l.ProgramCalConstant(v, 2);
     },
     'o', "FF 07 40 00 00 00 3F 80 00 00"},
    {"StartText", [](Logger& l) { return l.StartLogger(kClock); }, 'p', kClockHex.c_str()},
    {"StartTm", [](Logger& l) { return l.StartLogger(ClockTm()); }, 'p', kClockHex.c_str()},
    {"StopText", [](Logger& l) { return l.StopLogger(kClock); }, 'r', kClockHex.c_str()},
    {"StopTm", [](Logger& l) { return l.StopLogger(ClockTm()); }, 'r', kClockHex.c_str()},
    {"Baud19200", [](Logger& l) { return l.ChangeBaud(19200); }, 'x', "13"},
    {"Baud38400", [](Logger& l) { return l.ChangeBaud(38400); }, 'x', "26"},
    {"Baud115200", [](Logger& l) { return l.ChangeBaud(115200); }, 'x', "09"},
    {"Baud9600", [](Logger& l) { return l.ChangeBaud(9600); }, 'x', "09"},
    {"Unlock", [](Logger& l) { uint8_t m = 0; return l.UnlockPassword(0x5A6B7C8D, m); }, 'y', "5A 6B 7C 8D"},
    {"SelfTest", [](Logger& l) { return l.Logger_Selftest(kTestBytes, 4); }, 'z', "04 A1 B2 C3 D4"},
};

}  // namespace

TEST_F(LoggerFixture, EveryCommandSendsItsLetterAndParameters) {
  const uint8_t five[5] = {0x01, 0x02, 0x03, 0x04, 0x05};
  for (const CommandCase& c : kCommands) {
    SCOPED_TRACE(c.name);
    // Address FF: lower case, one address byte.
    proto.Clear();
    EXPECT_EQ(c.run(logger), 0);
    ASSERT_EQ(proto.calls.size(), 1u);
    EXPECT_EQ(proto.calls[0].letter, c.letter);
    EXPECT_EQ(ToHex(proto.calls[0].address), "FF");
    EXPECT_EQ(ToHex(proto.calls[0].params), ToHex(HexBytes(c.params)));
    EXPECT_FALSE(proto.calls[0].sendOnly);
    // Every command offers the logger's whole reply buffer to the protocol, whatever reply it
    // expects.
    EXPECT_EQ(proto.calls[0].capacity, Logger::kReplyBufSize);
    // A 5-byte address keeps 3 bytes: upper case with the whole address.
    StubLogger upper(nullptr, &proto, five, 5);
    proto.Clear();
    EXPECT_EQ(c.run(upper), 0);
    ASSERT_EQ(proto.calls.size(), 1u);
    EXPECT_EQ(proto.calls[0].letter, c.letter - 'a' + 'A');
    EXPECT_EQ(ToHex(proto.calls[0].address), "01 02 03");
    EXPECT_EQ(ToHex(proto.calls[0].params), ToHex(HexBytes(c.params)));
  }
  // None of these valid calls may trip an assertion.
  EXPECT_EQ(g_asserts, 0);
  // A single command is one exchange: the command set adds no wait of its own.
  EXPECT_TRUE(sleeps.Waits().empty());
}

TEST_F(LoggerFixture, InfoFrameOnTheWire) {
  struct_K_cmd_param k{};
  ASSERT_EQ(logger.LoggerInfo(k), 0);
  // The letter 'k' travels as 6B, then the address FF and the parameter 5F.
  EXPECT_EQ(ToHex(Only().Frame()), "00 6B FF 5F 14 70");
}

TEST_F(LoggerFixture, SplitSelfTestSendsOnlyThenReceivesWithTheSumsOfThatFrame) {
  ASSERT_EQ(logger.Logger_St_SelfTst(kTestBytes, 4), 0);
  const RecordedCall call = Only();
  EXPECT_TRUE(call.sendOnly);
  EXPECT_EQ(call.letter, 'z');
  EXPECT_EQ(ToHex(call.params), "04 A1 B2 C3 D4");

  // Both sums run over the whole sent frame, mod 256: one adds 0xFF - b for each byte, the other
  // adds b. The receive step must present them as the acks it expects.
  uint8_t complement = 0, plain = 0;
  for (uint8_t b : call.Frame()) {
    complement = static_cast<uint8_t>(complement + (0xFF - b));
    plain = static_cast<uint8_t>(plain + b);
  }
  proto.rcvPayload = {0x01, 0x02};
  uint8_t result[2] = {0, 0};
  // On input this is the number of bytes expected; on return it holds the 2 payload bytes
  // received.
  uint32_t length = 5;
  ASSERT_EQ(logger.Logger_get_tst_result(result, length), 0);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(result[0], 0x01);
  EXPECT_EQ(result[1], 0x02);
  EXPECT_EQ(proto.lastAcks[0], complement);
  EXPECT_EQ(proto.lastAcks[1], plain);
  EXPECT_EQ(proto.lastExpected, 5u);
  EXPECT_EQ(proto.lastCapacity, 2u);  // the copy is bounded by what the caller expects
  EXPECT_EQ(proto.calls.size(), 1u);  // receiving sends nothing
}

// Each identity command runs with its own settings: retry 2 and delays of 100. Afterwards it
// leaves retry 3 and delays of 300, whatever was set before (5 and 300/600) and whether or not the
// exchange failed.
TEST_F(LoggerFixture, IdentityCommandsRunWithTheirOwnLinkSettingsAndLeave3And300) {
  struct_K_cmd_param k{};
  struct_time_ppm_param p{};
  const std::function<int()> commands[] = {[&] { return logger.LoggerInfo(k); },
                                           [&] { return logger.LoggerTimePPMInfo(p); }};
  for (const auto& command : commands) {
    for (int rc : {0, -200}) {
      proto.SetRetryCount(5);
      proto.SetDelay(300, 600);
      proto.Clear();
      if (rc != 0) proto.Fail(rc);
      EXPECT_EQ(command(), rc);
      ASSERT_EQ(proto.calls.size(), 1u);
      EXPECT_EQ(proto.calls[0].retry, 2);
      EXPECT_EQ(proto.calls[0].firstDelay, 100u);
      EXPECT_EQ(proto.calls[0].replyTimeout, 100u);
      uint32_t first = 0, timeout = 0;
      proto.GetDelay(first, timeout);
      EXPECT_EQ(proto.GetRetryCount(), 3);
      EXPECT_EQ(first, 300u);
      EXPECT_EQ(timeout, 300u);
    }
  }
}

TEST_F(LoggerFixture, InfoAndStatusDecode) {
  struct_K_cmd_param k{};
  ASSERT_EQ(logger.LoggerInfo(k), 0);
  EXPECT_FLOAT_EQ(k.Battery_Voltage, 3.60f);
  EXPECT_FLOAT_EQ(k.FW_Version, 1.004f);
  EXPECT_STREQ(k.Model, "TQ");
  EXPECT_EQ(k.ID, 'O');

  // Counter1 is 00 01 02 read big-endian, which is 258, and Value2 is the last four bytes.
  proto.status = HexBytes("00 01 02 42 00 00 10 00 00 20 00 00 30 FF FF FF 02 00 00 00 05 12 34 56 78");
  struct_M_cmd_param m{};
  ASSERT_EQ(logger.LoggerStatus(m), 0);
  EXPECT_EQ(m.Counter1, 258u);
  EXPECT_EQ(m.LogSlot, 11);
  EXPECT_EQ(m.LogState, 2);
  EXPECT_EQ(m.Value2, 0x12345678u);
}

TEST_F(LoggerFixture, ClockReadInThreeForms) {
  uint32_t seconds = 0;
  ASSERT_EQ(logger.Read_Logger_Date(seconds), 0);
  // The same seconds count that CQUtilityTest works out for this clock text.
  EXPECT_EQ(seconds, 1797244215u);

  struct tm t;
  // Filled with 0x55 so that every checked field, tm_isdst included, must actually be written.
  std::memset(&t, 0x55, sizeof t);
  ASSERT_EQ(logger.Read_Logger_Date(t), 0);
  EXPECT_EQ(t.tm_mday, 14);
  EXPECT_EQ(t.tm_mon, 11);
  EXPECT_EQ(t.tm_year, 126);
  EXPECT_EQ(t.tm_hour, 10);
  EXPECT_EQ(t.tm_min, 30);
  EXPECT_EQ(t.tm_sec, 15);
  EXPECT_EQ(t.tm_isdst, 0);

  char text[20];
  std::memset(text, 'x', sizeof text);
  ASSERT_EQ(logger.Read_Logger_Date(text), 0);
  EXPECT_STREQ(text, kClock);

  // A longer reply is cut to the 19 characters of the clock text.
  proto.clockText = std::string(kClock) + "99";
  std::memset(&t, 0, sizeof t);
  ASSERT_EQ(logger.Read_Logger_Date(t), 0);
  EXPECT_EQ(t.tm_sec, 15);
  ASSERT_EQ(logger.Read_Logger_Date(text), 0);
  EXPECT_STREQ(text, kClock);
}

TEST_F(LoggerFixture, UnlockStoresTheDeviceMode) {
  uint8_t mode = 7;
  // A one-byte payload becomes the mode. A failed exchange returns the protocol's code and leaves
  // the mode as it was.
  proto.Reply({0x03});
  ASSERT_EQ(logger.UnlockPassword(0x5A6B7C8D, mode), 0);
  EXPECT_EQ(mode, 3);
  proto.Reply({});
  ASSERT_EQ(logger.UnlockPassword(0x5A6B7C8D, mode), 0);
  EXPECT_EQ(mode, 0);  // ack and CRC alone: the application runs
  mode = 7;
  proto.Fail(-200);
  EXPECT_EQ(logger.UnlockPassword(0x5A6B7C8D, mode), -200);
  EXPECT_EQ(mode, 7);
}

namespace {
// Overrides only the text form of StopLogger. The using-declaration keeps the tm overload visible,
// which the override would otherwise hide.
class StopOverride : public StubLogger {
 public:
  using StubLogger::StubLogger;
  using Logger::StopLogger;
  int StopLogger(const char* text) override {
    seen = text;
    return 42;
  }
  std::string seen;
};
}  // namespace

TEST_F(LoggerFixture, StopWithBrokenDownTimeRunsTheModelsTextForm) {
  StopOverride model(nullptr, &proto, kFF, 1);
  Logger& base = model;
  // Called through the base, the tm overload formats the time as kClock and passes it to the
  // virtual text form. Here that form returns 42 and nothing is sent.
  EXPECT_EQ(base.StopLogger(ClockTm()), 42);
  EXPECT_EQ(model.seen, kClock);
  EXPECT_TRUE(proto.calls.empty());
}

// A short reply (ack and CRC alone, or a few bytes) passes the link check;
// the command must not decode what did not come.
TEST_F(LoggerFixture, ShortRepliesAreRefusedAndRecordsKeepTheirContents) {
  // A full reply first, so stale bytes sit in the reply buffer.
  std::fill(proto.memory.begin(), proto.memory.begin() + 256, 0xAA);
  // 256 bytes of 0xAA fill the reply buffer, so a command that decoded a short reply would pick up
  // these stale bytes.
  ASSERT_EQ(logger.Read_Logger_MM(0, 256), 0);

  struct Case {
    const char* name;
    size_t shortBy;  // payload bytes the device sends
    std::function<int()> run;
    std::function<bool()> unchanged;
  };
  struct_M_cmd_param m;
  std::memset(&m, 0x5C, sizeof m);
  const struct_M_cmd_param mBefore = m;
  struct tm t;
  std::memset(&t, 0x5C, sizeof t);
  const struct tm tBefore = t;
  uint32_t seconds = 12345;
  char text[20] = "unchanged";
  uint8_t result[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  uint32_t resultLength = 11;

  const Case cases[] = {
      {"read 4 gets 3", 3, [&] { return logger.Read_Logger_MM(0, 4); }, [] { return true; }},
      {"status 24", 24, [&] { return logger.LoggerStatus(m); },
       [&] { return std::memcmp(&m, &mBefore, sizeof m) == 0; }},
      {"status empty", 0, [&] { return logger.LoggerStatus(m); },
       [&] { return std::memcmp(&m, &mBefore, sizeof m) == 0; }},
      {"date tm 18", 18, [&] { return logger.Read_Logger_Date(t); },
       [&] { return std::memcmp(&t, &tBefore, sizeof t) == 0; }},
      {"date seconds 18", 18, [&] { return logger.Read_Logger_Date(seconds); }, [&] { return seconds == 12345; }},
      {"date text 0", 0, [&] { return logger.Read_Logger_Date(text); },
       [&] { return std::strcmp(text, "unchanged") == 0; }},
      {"self-test 8 gets 3", 3, [&] { return logger.Logger_Selftest(result, 8); }, [] { return true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    proto.Reply(std::vector<uint8_t>(c.shortBy, 0x00));
    // -210 is the refusal for a reply shorter than the command needs. It comes before any
    // decoding, so the record stays unchanged.
    EXPECT_EQ(c.run(), -210);
    EXPECT_TRUE(c.unchanged());
  }

  // The split self-test's receive step: 11 expected, 8 payload bytes due.
  ASSERT_EQ(logger.Logger_St_SelfTst(kTestBytes, 4), 0);
  // Six bytes arrive where eight are due. The result is refused, the length stays 11 and no byte
  // is copied.
  proto.rcvPayload = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(logger.Logger_get_tst_result(result, resultLength), -210);
  EXPECT_EQ(resultLength, 11u);
  EXPECT_EQ(std::vector<uint8_t>(result, result + 8), std::vector<uint8_t>(8, 9)) << "nothing copied";
}

TEST_F(LoggerFixture, EmptyClockRateReplyWritesNothingBeforeTheReplyBuffer) {
  // The pending count of the firmware writer sits just before the reply
  // buffer: an empty reply must not put its line feed there.
  const uint8_t record[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Loading one 8-byte record leaves a pending count of 8, which the empty reply below must not
  // disturb.
  logger.Start_FW_Pgm();
  ASSERT_EQ(logger.Load_FW_Pgm(0x8000, record, 8), 0);
  proto.Reply({});
  struct_time_ppm_param p{};
  EXPECT_EQ(logger.LoggerTimePPMInfo(p), 0);
  EXPECT_EQ(p.PPM, 0.0f);
  EXPECT_EQ(logger.PendingCount(), 8u);
  EXPECT_EQ(logger.Logger_buf_ptr()[0], 0);
}

TEST_F(LoggerFixture, ClockRateTextGetsItsLineFeed) {
  const std::string ppm = "+FFFF+32768.25+32768.0+21.4 ";  // last byte replaced by the line feed
  proto.ppm.assign(ppm.begin(), ppm.end());
  struct_time_ppm_param p{};
  ASSERT_EQ(logger.LoggerTimePPMInfo(p), 0);
  // 7.6293945 matches (32768.25 - 32768.0) / 32768 × 1e6.
  EXPECT_NEAR(p.PPM, 7.6293945f, 1e-3);
  EXPECT_FLOAT_EQ(p.Value4, 21.4f);
}

TEST_F(LoggerFixture, LongSelfTestReplyFitsTheReplyBuffer) {
  // 297 payload bytes answer 122 tests. The whole reply must stay in the reply buffer, and
  // Logger_buf_len must report all of it.
  std::vector<uint8_t> payload(297);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i);
  proto.Reply(payload);
  std::vector<uint8_t> tests(122, 0x11);
  ASSERT_EQ(logger.Logger_Selftest(tests.data(), 122), 0);
  EXPECT_EQ(logger.Logger_buf_len(), 297u);
  EXPECT_EQ(std::vector<uint8_t>(logger.Logger_buf_ptr(), logger.Logger_buf_ptr() + 297), payload);
}

TEST_F(LoggerFixture, PreconditionsRefuseBeforeSending) {
  const float values[65] = {};
  struct tm longYear = ClockTm();
  // Clock texts must be exactly 19 characters. The cases below are too short or too long, and a
  // five-digit year makes the tm form 20 characters.
  longYear.tm_year = 12026 - 1900;  // five-digit year: 20 characters
  // Read lengths must be 1 to 256 and write lengths at least 1. The address plus the length must
  // not pass 0x1000000: 0xFFFF00 plus 256 ends exactly there, but 0xFFFFFF plus 2 goes past it.
  // Calibration takes 1 to 64 constants.
  const std::function<int()> refused[] = {
      [&] { return logger.Read_Logger_MM(0x1000, 0); },
      [&] { return logger.Read_Logger_MM(0x1000, 257); },
      [&] { return logger.Read_Logger_MM(0xFFFFFF, 2); },
      [&] { return logger.Write_Logger_MM(0x1000, 0); },
      [&] { return logger.Write_Logger_MM(0x1000, 265); },
      [&] { return logger.Write_Logger_MM(0xFFFF00, 257); },
      [&] { return logger.ProgramCalConstant(values, 0); },
      [&] { return logger.ProgramCalConstant(values, 65); },
      [&] { return logger.Write_Logger_Date("14/12/2026 10:30"); },
      [&] { return logger.StartLogger("14/12/2026"); },
      [&] { return logger.StopLogger(""); },
      [&] { return logger.Write_Logger_Date("14/12/2026 10:30:001"); },
      [&] { return logger.StartLogger("14/12/2026 10:30:00 14/12/2026 10:30:00 "); },
      [&] { return logger.StopLogger("14/12/2026 10:30:00 "); },
      [&] { return logger.StartLogger(longYear); },
      [&] { return logger.StopLogger(longYear); },
  };
  int n = 0;
  for (const auto& run : refused) {
    SCOPED_TRACE(n++);
    g_asserts = 0;
    // -100 is the precondition refusal. It returns before anything is sent, so no call is
    // recorded.
    EXPECT_EQ(run(), -100);
    EXPECT_EQ(g_asserts, kAssertsPerRefusal);
  }
  EXPECT_TRUE(proto.calls.empty());
  // The edges that are allowed.
  EXPECT_EQ(logger.Read_Logger_MM(0xFFFF00, 256), 0);
  EXPECT_EQ(logger.ProgramCalConstant(values, 64), 0);
  // 64 constants give a count byte of 4 × 64 - 1 = 255.
  EXPECT_EQ(proto.calls.back().params[1], 255);
}

// A protocol whose last frame is longer than the copy the result step sums.
class LongFrameProtocol : public RecordingProtocol {
 public:
  // Sets the length recorded for the last sent frame without sending anything.
  void SetTxLength(uint16_t n) { m_txLength = n; }
};

// No frame was sent, but the recorded length of 2000 is more than the result step copies to sum.
// The call is refused before receiving: length and result are left untouched and lastExpected
// stays 0.
TEST(LoggerSelfTestResult, FrameLongerThanTheSumCopyIsRefusedBeforeReceiving) {
  LongFrameProtocol proto;
  const uint8_t address[] = {0xFF};
  StubLogger logger(nullptr, &proto, address, 1);
  proto.SetTxLength(2000);
  g_asserts = 0;
  const wxAssertHandler_t oldHandler = wxSetAssertHandler(CountAssert);
  uint8_t result[2] = {0xAA, 0xAA};
  uint32_t length = 5;
  EXPECT_EQ(logger.Logger_get_tst_result(result, length), -100);
  EXPECT_EQ(g_asserts, kAssertsPerRefusal);
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(result[0], 0xAA);
  EXPECT_EQ(proto.lastExpected, 0u);  // nothing was received
  // Restored by hand, since this test has no fixture to do it.
  wxSetAssertHandler(oldHandler);
}

TEST_F(LoggerFixture, RootDefaultsAndAddress) {
  // A default StubLogger has address FF of length 1 and no port or protocol. Its parameter area
  // starts 4 bytes into ParamBuf. A command without a protocol returns -220.
  StubLogger plain;
  EXPECT_EQ(plain.GetAddr()[0], 0xFF);
  EXPECT_EQ(plain.GetAddrLength(), 1);
  EXPECT_EQ(plain.GetComPort(), nullptr);
  EXPECT_EQ(plain.GetProtocol(), nullptr);
  EXPECT_EQ(plain.Param_buf_ptr(), plain.ParamBuf() + 4);
  EXPECT_EQ(plain.ChecksumCursor(), 0u);
  struct_M_cmd_param status{};
  EXPECT_EQ(plain.LoggerStatus(status), -220);

  const uint8_t five[5] = {1, 2, 3, 4, 5};
  StubLogger three(nullptr, &proto, five, 5);
  EXPECT_EQ(three.GetAddrLength(), 3);
  EXPECT_EQ(ToHex(std::vector<uint8_t>(three.GetAddr(), three.GetAddr() + 3)), "01 02 03");
  // A zero-length address falls back to FF with length 1.
  StubLogger none(nullptr, &proto, five, 0);
  EXPECT_EQ(none.GetAddrLength(), 1);
  EXPECT_EQ(none.GetAddr()[0], 0xFF);

  const uint8_t other[4] = {9, 8, 7, 6};
  logger.SetAddr(other, 4);
  EXPECT_EQ(logger.GetAddrLength(), 1);
  EXPECT_EQ(ToHex(std::vector<uint8_t>(logger.GetAddr(), logger.GetAddr() + 3)), "09 08 07");

  // SetComDelay changes only the reply timeout; the first delay stays at 300.
  logger.SetComDelay(2000);
  uint32_t first = 0, timeout = 0;
  proto.GetDelay(first, timeout);
  EXPECT_EQ(first, 300u);
  EXPECT_EQ(timeout, 2000u);

  // The address length alone decides the case: 3 gives upper case, 1 or 2 lower case, whatever
  // case is passed in.
  EXPECT_EQ(Logger::CommandLetter('m', 3), 'M');
  EXPECT_EQ(Logger::CommandLetter('M', 1), 'm');
  EXPECT_EQ(Logger::CommandLetter('M', 2), 'm');
}

TEST_F(LoggerFixture, CalibrationRecordsAndEventTimeAreNoOpsAtTheRoot) {
  CXQ_Cal_Record record;
  // At the root the calibration record reads return 0 and SetLastEventTS sends nothing.
  EXPECT_EQ(logger.StartReadCalRec(record), 0);
  EXPECT_EQ(logger.NextReadCalRec(record), 0);
  logger.SetLastEventTS(100, 5);
  EXPECT_TRUE(proto.calls.empty());
}
