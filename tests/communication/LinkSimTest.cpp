// The link end to end: WQII_Protocol and CSerial against the simulated
// device on a pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "communication/WQII_protocol.h"
#include "communication/serial/SERIAL.h"
#include "sim/MinimalResponder.h"
#include "sim/SimCrc.h"
#include "sim/SimEngine.h"
#include "support/SleepRecorder.h"

namespace {

using Bytes = std::vector<uint8_t>;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

const uint8_t kFF[] = {0xFF};

class LinkSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine.Start());
    ASSERT_EQ(0, port.Open(engine.SlavePath().c_str(), 2048, 2048));
    // Short reply windows keep silent attempts quick; the windows themselves
    // are the serial tests' business.
    protocol.SetDelay(300, 60);
    protocol.SetRetryCount(3);
    payload.assign(512, 0xEE);
  }

  int Exchange(char letter, const Bytes& params) {
    length = 0;
    return protocol.RetrieveData(&port, &letter, 1, kFF, 1, params.data(),
                                 static_cast<uint16_t>(params.size()), payload.data(), &length,
                                 payload.size());
  }
  Bytes Payload() const { return Bytes(payload.begin(), payload.begin() + length); }

  SleepRecorder sleeps;
  MinimalResponder device;
  SimEngine engine{device};
  CSerial port;
  WQII_Protocol protocol{512, 512};
  Bytes payload;
  uint16_t length = 0;
};

TEST_F(LinkSimTest, IdentityStatusAndMemoryPayloads) {
  device.SetIdentity("+3.6V+1.004SW TQ+3HWO\r");
  ASSERT_EQ(0, Exchange('k', {0x5F}));
  ASSERT_EQ(96, length);
  EXPECT_EQ("+3.6V+1.004SW TQ+3HWO\r", std::string(payload.begin(), payload.begin() + 22));
  EXPECT_EQ(0, payload[22]);

  Bytes status(25);
  for (int i = 0; i < 25; ++i) status[i] = static_cast<uint8_t>(0xA0 + i);
  device.SetStatus(status);
  ASSERT_EQ(0, Exchange('m', {}));
  EXPECT_EQ(status, Payload());

  Bytes memory(0x42000, 0);
  for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i * 7);
  device.SetMemory(memory);
  ASSERT_EQ(0, Exchange('c', {0x02, 0x04, 0x1F, 0xC0}));
  EXPECT_EQ(Bytes(memory.begin() + 0x41FC0, memory.begin() + 0x41FC3), Payload());
  ASSERT_EQ(0, Exchange('c', {0xFF, 0x00, 0x01, 0x00}));
  EXPECT_EQ(Bytes(memory.begin() + 0x100, memory.begin() + 0x200), Payload());

  const auto requests = engine.Requests();
  ASSERT_EQ(4u, requests.size());
  EXPECT_EQ('k', requests[0].letter);
  EXPECT_EQ(Bytes({0x00, 0x6B, 0xFF, 0x5F, 0x14, 0x70}), requests[0].frame);
  EXPECT_TRUE(sleeps.Waits().size() == 1);  // Open's settle time only
}

TEST_F(LinkSimTest, EveryAckFormIsAccepted) {
  for (SimAckForm form : {SimAckForm::Complement, SimAckForm::Plain, SimAckForm::Plus7,
                          SimAckForm::Plus56}) {
    engine.SetAckForm(form);
    EXPECT_EQ(0, Exchange('m', {})) << static_cast<int>(form);
    EXPECT_EQ(25, length);
  }
}

TEST_F(LinkSimTest, FaultsGiveTheirResults) {
  struct Case {
    const char* what;
    SimFault fault;
    int result;
    uint16_t length;
  } cases[] = {
      {"bad CRC", SimFault::BadCrc(), Protocols::kErrReply, 0},
      {"bad ack", SimFault::BadAck(), Protocols::kErrAck, 0},
      {"ack and CRC only", SimFault::AckOnly(), 0, 0},
      {"three bytes", SimFault::Short(3), Protocols::kErrReply, 0},
      {"cut short", SimFault::Short(10), Protocols::kErrReply, 0},
      {"a pause inside the reply", SimFault::Gap(5, 150), 0, 25},
  };
  protocol.SetRetryCount(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.QueueFaults({c.fault});
    EXPECT_EQ(c.result, Exchange('m', {}));
    EXPECT_EQ(c.length, length);
  }

  // Cut after three bytes, a reply whose first two payload bytes are the CRC
  // of its ack reads as a complete empty reply, and is taken as one.
  const uint8_t ack = 0x53;  // complement sum of 00 6D FF D0 6C
  const uint16_t crc = SimCrc16(&ack, 1);
  Bytes status(25, 0x11);
  status[0] = static_cast<uint8_t>(crc >> 8);
  status[1] = static_cast<uint8_t>(crc & 0xFF);
  device.SetStatus(status);
  engine.QueueFaults({SimFault::Short(3)});
  EXPECT_EQ(0, Exchange('m', {}));
  EXPECT_EQ(0, length);
  EXPECT_EQ(3, protocol.ReadRxBuf(payload.data()));
}

TEST_F(LinkSimTest, ASilentDeviceGetsEveryAttempt) {
  engine.SetStandingFault(SimFault::Silence());
  sleeps.Clear();
  EXPECT_EQ(Protocols::kErrNoReply, Exchange('m', {}));
  EXPECT_EQ(3u, engine.RequestCount());
  EXPECT_EQ(std::vector<uint32_t>({500, 500, 500}), sleeps.Waits());
  // A device that answers after two silent attempts.
  engine.ClearFaults();
  engine.ClearRequests();
  engine.QueueFaults({SimFault::Silence(), SimFault::Silence()});
  EXPECT_EQ(0, Exchange('m', {}));
  EXPECT_EQ(3u, engine.RequestCount());
}

TEST_F(LinkSimTest, TheMinimalResponderIsSilentToEveryOtherRequest) {
  protocol.SetRetryCount(1);
  const struct Case {
    char letter;
    Bytes params;
  } cases[] = {
      {'k', {0x00}}, {'k', {0x10}}, {'e', {}}, {'a', {0x00}}, {'h', {}}, {'y', {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter));
    engine.ClearRequests();
    EXPECT_EQ(Protocols::kErrNoReply, Exchange(c.letter, c.params));
    const auto requests = engine.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_TRUE(requests[0].forUs);
    EXPECT_FALSE(requests[0].answered);
  }
}

TEST(LinkLateReplyTest, ALateReplyIsPurgedBeforeTheNextAttempt) {
  // The retry pause runs for real (scaled) so the late reply lands in it.
  SleepRecorder sleeps(0.5);
  MinimalResponder device;
  Bytes first(25, 0x11), second(25, 0x22);
  device.SetStatusSequence({first, second});
  SimEngine engine(device);
  ASSERT_TRUE(engine.Start());
  CSerial port;
  ASSERT_EQ(0, port.Open(engine.SlavePath().c_str()));
  WQII_Protocol protocol(512, 512);
  protocol.SetRetryCount(2);
  protocol.SetDelay(300, 100);  // window 100 + 28 ms; the pause is 250 ms
  engine.QueueFaults({SimFault::Delay(250)});
  Bytes payload(512);
  uint16_t length = 0;
  const char m = 'm';
  ASSERT_EQ(0, protocol.RetrieveData(&port, &m, 1, kFF, 1, nullptr, 0, payload.data(), &length,
                                     payload.size()));
  EXPECT_EQ(second, Bytes(payload.begin(), payload.begin() + length));
  EXPECT_EQ(2u, engine.RequestCount());
  EXPECT_EQ(1u, protocol.GetNumRetry());
}

TEST_F(LinkSimTest, TheTimedExchangeAnswersTheMillisecondsTheReplyTook) {
  protocol.SetDelay(300, 1000);
  protocol.SetRetryCount(1);
  Bytes status(25);
  for (int i = 0; i < 25; ++i) status[i] = static_cast<uint8_t>(i + 1);
  device.SetStatus(status);
  // The timed exchange sums its frame without the lead byte 00, which leaves
  // the plain sum as it is: the device acks with that form.
  engine.SetAckForm(SimAckForm::Plain);
  engine.QueueFaults({SimFault::Delay(300)});
  const char m = 'm';
  length = 0;
  const int r = protocol.TimeRetrieveData(&port, &m, 1, kFF, 1, nullptr, 0, payload.data(), &length,
                                          payload.size());
  // The device holds its reply back 300 ms; the frames themselves take a
  // few milliseconds more.
  EXPECT_GE(r, 300);
  EXPECT_LE(r, 550);
  EXPECT_EQ(status, Payload());
}

TEST_F(LinkSimTest, AHangUpEndsTheExchangeWithoutWaitingOutDeadlines) {
  protocol.SetDelay(300, 2000);
  engine.QueueFaults({SimFault::HangUp()});
  const int64_t start = NowMs();
  const int r = Exchange('m', {});
  const int64_t elapsed = NowMs() - start;
  EXPECT_NE(0, r);
  EXPECT_LT(elapsed, 1000);
  EXPECT_TRUE(engine.HungUp());
}

TEST_F(LinkSimTest, OtherAddressesAndBadFramesGetNoReply) {
  protocol.SetRetryCount(1);
  const uint8_t other[] = {0x01};
  const char m = 'm';
  EXPECT_EQ(Protocols::kErrNoReply,
            protocol.RetrieveData(&port, &m, 1, other, 1, nullptr, 0, payload.data(), &length, 512));
  // Garbage before a frame: the device finds the lead byte again.
  uint32_t n = 0;
  const uint8_t junk[] = {0x00, 0x6D, 0x42, 0x13};
  ASSERT_EQ(0, port.Write(junk, sizeof junk, &n));
  EXPECT_EQ(0, Exchange('m', {}));
  const auto requests = engine.Requests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_FALSE(requests[0].forUs);
  EXPECT_TRUE(requests[1].forUs);
  EXPECT_TRUE(requests[1].answered);
}

TEST_F(LinkSimTest, UpperCaseFramesCarryTheWholeAddress) {
  engine.SetAddress({0x01, 0x02, 0x03});
  const uint8_t address[] = {0x01, 0x02, 0x03};
  const char m = 'M';
  EXPECT_EQ(0, protocol.RetrieveData(&port, &m, 1, address, 3, nullptr, 0, payload.data(), &length,
                                     512));
  EXPECT_EQ(25, length);
  const uint8_t wrong[] = {0x01, 0x02, 0x04};
  protocol.SetRetryCount(1);
  EXPECT_EQ(Protocols::kErrNoReply,
            protocol.RetrieveData(&port, &m, 1, wrong, 3, nullptr, 0, payload.data(), &length, 512));
}

// Answers every request with ack and CRC alone.
class AnyLetterDevice : public SimPersonality {
 public:
  void Attach(SimEngine& engine) override {
    // A letter of this device's own: two parameter bytes.
    engine.SetRequestShape('q', RequestShape::Fixed(2));
  }
  std::optional<std::vector<uint8_t>> Answer(const SimRequest&, SimEngine&) override {
    return std::vector<uint8_t>();
  }
};

TEST(SimFramingTest, RequestsAreFramedByTheirLettersShapes) {
  SleepRecorder sleeps;
  AnyLetterDevice device;
  SimEngine engine(device);
  ASSERT_TRUE(engine.Start());
  CSerial port;
  ASSERT_EQ(0, port.Open(engine.SlavePath().c_str()));
  WQII_Protocol protocol(512, 512);

  Bytes write(260, 0x33);
  write[0] = 0xFF;  // 256 data bytes
  Bytes constants(2 + 8, 0x44);
  constants[0] = 0xFF;
  constants[1] = 7;
  Bytes selfTest(1 + 9, 0x55);
  selfTest[0] = 9;
  struct Case {
    char letter;
    Bytes params;
  };
  std::vector<Case> cases = {
      {'h', {}},        {'h', {0}},        {'h', {1}},         {'H', {}},
      {'d', {0, 0, 0, 0, 9}},               {'d', write},       {'o', Bytes(9, 0)},
      {'o', constants}, {'z', selfTest},   {'z', {0}},         {'y', {1, 2, 3, 4}},
      {'f', Bytes(19, '0')},               {'q', {7, 8}},      {'e', {}},
      {'[', {}},        {'m', {}},
  };
  // The boot letter's bare form is taken when the CRC sits where its flag
  // would: at address FF no flag and its CRC can be mistaken for that.
  for (int flag = 2; flag < 256; ++flag) cases.push_back({'h', {static_cast<uint8_t>(flag)}});
  size_t sent = 0;
  for (const Case& c : cases) {
    ASSERT_EQ(0, protocol.SendData(&port, &c.letter, 1, kFF, 1, c.params.data(),
                                   static_cast<uint16_t>(c.params.size())));
    // Each frame alone on the wire: the next send purges nothing of it.
    ASSERT_TRUE(engine.WaitForRequests(++sent, 2000)) << c.letter;
  }
  const auto requests = engine.Requests();
  ASSERT_EQ(cases.size(), requests.size());
  for (size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(std::string(1, cases[i].letter) + " #" + std::to_string(i));
    EXPECT_EQ(cases[i].letter, requests[i].letter);
    EXPECT_EQ(cases[i].params, requests[i].params);
    EXPECT_TRUE(requests[i].forUs);
  }
}

TEST(SimRequestTest, PrintoutsMaskTheUnlockCode) {
  SimRequest r;
  r.letter = 'y';
  r.address = {0xFF};
  r.params = {0x12, 0x34, 0x56, 0x78};
  r.frame = {0x00, 0x79, 0xFF, 0x12, 0x34, 0x56, 0x78, 0xAA, 0xBB};
  const std::string text = r.ToText();
  EXPECT_EQ("y FF [** ** ** **] | 00 79 FF ** ** ** ** ** **", text);
  r.letter = 'c';
  r.frame[1] = 0x63;
  EXPECT_EQ("c FF [12 34 56 78] | 00 63 FF 12 34 56 78 AA BB", r.ToText());
}

}  // namespace
