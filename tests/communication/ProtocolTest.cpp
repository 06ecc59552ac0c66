// The link protocol against a scripted port: frames, ack and CRC checks, the
// reply-length table, retries and pauses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "communication/WQII_protocol.h"
#include "communication/serial/SERIAL.h"
#include "sim/SimCrc.h"
#include "support/SleepRecorder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A port that records every frame written and answers each frame with the
// next scripted step; a step's reply is handed out as the reads ask for it.
class ScriptedPort : public CSerial {
 public:
  // One scripted answer to one written frame. A nonzero writeResult is returned by Write, which
  // then reports zero bytes written. The reply bytes feed the reads that follow, and readError
  // ends those reads once the reply is used up.
  struct Step {
    int writeResult = 0;
    Bytes reply;
    int readError = 0;  // returned once the reply bytes are used up
  };

  // Steps are taken front first, one per Write. Once the deque is empty, each Write gets a default
  // Step: the write succeeds and the reads that follow get no byte.
  std::deque<Step> script;
  // Every frame handed to Write, in order, including frames whose scripted write fails.
  std::vector<Bytes> frames;
  // The size asked by each Read call, so a test can see how many reply bytes the protocol
  // expected.
  std::vector<uint32_t> readSizes;
  // Each value passed to SetupReadTimeouts; the last one is the reply time-out in force.
  std::vector<uint32_t> timeouts;

  // The frame is copied before a step is taken, so failing writes still appear in frames.
  // Assigning m_input drops any bytes left from the previous reply, so each frame's reply starts
  // fresh.
  int Write(const void* data, uint32_t size, uint32_t* written) override {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    frames.emplace_back(p, p + size);
    Step step;
    if (!script.empty()) {
      step = script.front();
      script.pop_front();
    }
    m_input = step.reply;
    m_readError = step.readError;
    *written = step.writeResult ? 0 : size;
    return step.writeResult;
  }

  // Hands out at most size bytes from the front of the pending reply. A full read returns 0. A
  // short read returns the scripted readError if one is set, otherwise 0 when some bytes came and
  // kNoData when none did. Example: with 2 bytes pending and a read of 3, n is 2 and the call
  // returns 0 unless readError is set.
  int Read(void* data, uint32_t size, uint32_t* read) override {
    readSizes.push_back(size);
    const uint32_t n = std::min<uint32_t>(size, static_cast<uint32_t>(m_input.size()));
    if (n) std::memcpy(data, m_input.data(), n);
    m_input.erase(m_input.begin(), m_input.begin() + n);
    *read = n;
    if (n == size) return 0;
    if (m_readError) return m_readError;
    return n ? 0 : kNoData;
  }

  int SetupReadTimeouts(uint32_t ms) override {
    timeouts.push_back(ms);
    return 0;
  }

  // Queues a step whose write succeeds and whose reply is the given bytes.
  void Answer(const Bytes& reply) {
    Step s;
    s.reply = reply;
    script.push_back(s);
  }

 private:
  Bytes m_input;
  int m_readError = 0;
};

// The one-byte address FF used by most exchanges below.
const uint8_t kFF[] = {0xFF};

// Formats bytes as upper-case two-digit hex separated by single spaces, so {0x00, 0x6D} becomes
// "00 6D". cell holds a space, two digits and the terminator.
std::string Hex(const Bytes& b) {
  std::string s;
  char cell[4];
  for (uint8_t x : b) {
    std::snprintf(cell, sizeof cell, s.empty() ? "%02X" : " %02X", x);
    s += cell;
  }
  return s;
}

class ProtocolTest : public ::testing::Test {
 protected:
  // Before each call, payloadLength is set to 0xFFFF and payload is filled with 0xEE, so a test
  // can tell whether RetrieveData wrote a length or any payload byte. capacity is passed as the
  // caller's buffer size, separately from payload's real 512 bytes.
  int Retrieve(char letter, const Bytes& address, const Bytes& params, size_t capacity = 512) {
    payloadLength = 0xFFFF;
    payload.assign(512, 0xEE);
    return protocol.RetrieveData(&port, &letter, 1, address.data(),
                                 static_cast<uint8_t>(address.size()), params.data(),
                                 static_cast<uint16_t>(params.size()), payload.data(),
                                 &payloadLength, capacity);
  }

  // Tests compare sleeps.Waits() with the pauses they expect an exchange to take.
  SleepRecorder sleeps;
  ScriptedPort port;
  // Both buffer sizes are 512 here; the 64-byte instance in
  // RepliesBeyondTheReceiveBufferAreRefusedBeforeReading shows that they limit the frames sent and
  // the replies read.
  WQII_Protocol protocol{512, 512};
  Bytes payload;
  uint16_t payloadLength = 0;
};

// GenerateBCC returns 0 for a zero length or null data. Its last argument picks the form: the same
// five bytes give 0x53 with 1 and 0xA8 with 0. 0xA8 is the plain sum: 0x6D + 0xFF + 0xD0 + 0x6C =
// 680, whose low byte is 0xA8.
TEST_F(ProtocolTest, ChecksumsHaveTheirPublishedValues) {
  const char* check = "123456789";
  EXPECT_EQ(0xBB3D, protocol.GenerateCRC16(reinterpret_cast<const uint8_t*>(check), 9));
  const uint8_t one[] = {0x12};
  EXPECT_EQ(0, protocol.GenerateBCC(one, 0, 0));
  EXPECT_EQ(0, protocol.GenerateBCC(one, 0, 1));
  EXPECT_EQ(0, protocol.GenerateBCC(nullptr, 5, 1));
  const uint8_t frame[] = {0x00, 0x6D, 0xFF, 0xD0, 0x6C};
  EXPECT_EQ(0x53, protocol.GenerateBCC(frame, 5, 1));
  EXPECT_EQ(0xA8, protocol.GenerateBCC(frame, 5, 0));
}

// A new protocol has five attempts, both delays at 300 ms and an empty transmit buffer.
TEST_F(ProtocolTest, ConstructionDefaults) {
  EXPECT_STREQ("WQII", protocol.GetProtocolName());
  EXPECT_EQ(5, protocol.GetRetryCount());
  uint32_t first = 0, reply = 0;
  protocol.GetDelay(first, reply);
  EXPECT_EQ(300u, first);
  EXPECT_EQ(300u, reply);
  EXPECT_EQ(0, protocol.ReadTxBuf(payload.data()));
}

// One frame, given as a letter with its address and parameters, the hex of the frame sent, and
// every ack value the protocol must accept for it.
struct AckCase {
  char letter;
  Bytes address;
  Bytes params;
  std::string frame;
  std::vector<int> accepted;
};

// Frames, and the ack values each accepts: the complement sum, the plain sum,
// plain + 7 and plain + 56 as whole numbers (no wrap past 255).
const AckCase kAckCases[] = {
    {'m', {0xFF}, {}, "00 6D FF D0 6C", {0x53, 0xA8, 175, 224}},
    {'k', {0xFF}, {0x5F}, "00 6B FF 5F 14 70", {0xAD, 0x4D, 0x54, 0x85}},
    {'m', {0x42}, {}, "00 6D 42 A1 AC", {0xFF, 0xFC}},
    {'m', {0x04}, {}, "00 6D 04 53 2D", {0x0A, 0xF1, 0xF8}},
    {'M', {0x01, 0x02, 0x03}, {}, "00 4D 01 02 03 CD 07", {0xD2, 0x27, 0x2E, 0x5F}},
};

// With one attempt, every ack from 0 to 255 is tried. The reply body is the expected length minus
// three (ack plus two CRC bytes), so only the ack can fail, and it must fail as kErrAck. Example:
// the frame 00 6D 42 A1 AC has a plain sum of 508, low byte 0xFC. 0xFC + 7 = 259 is past 255, so
// neither added form is accepted, which leaves 0xFF and 0xFC. For 00 6D 04 53 2D the plain sum is
// 0xF1, and 0xF1 + 7 = 0xF8 still fits.
TEST_F(ProtocolTest, FramesAndTheAcksTheyAccept) {
  protocol.SetRetryCount(1);
  for (const AckCase& c : kAckCases) {
    SCOPED_TRACE(c.frame);
    const int expected = CQ_Base_Protocol::ExpectedReplyLength(c.letter, c.params.data(),
                                                               static_cast<uint16_t>(c.params.size()));
    std::vector<int> accepted;
    for (int ack = 0; ack < 256; ++ack) {
      port.frames.clear();
      port.Answer(SimReply(static_cast<uint8_t>(ack), Bytes(expected - 3, 0x11)));
      const int r = Retrieve(c.letter, c.address, c.params);
      ASSERT_EQ(1u, port.frames.size());
      ASSERT_EQ(c.frame, Hex(port.frames[0]));
      // Any result other than success must be the ack error; a frame or length problem would show
      // up here.
      if (r == 0) {
        accepted.push_back(ack);
      } else {
        ASSERT_EQ(Protocols::kErrAck, r) << "ack " << ack;
      }
    }
    std::vector<int> want = c.accepted;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(want, accepted);
  }
}

// One entry of the reply-length table: a letter, its parameters and the whole reply length
// expected.
struct LengthCase {
  char letter;
  Bytes params;
  int expected;
};

// Whole reply lengths, ack and CRC included.
const LengthCase kLengthCases[] = {
    {'A', {0}, 131},    {'A', {1}, 131},     {'A', {63}, 67},    {'B', {5}, 9},
    {'C', {3, 0, 0, 0}, 7}, {'D', {0, 0, 0, 0, 9}, 3}, {'F', {}, 3}, {'H', {}, 3},
    {'I', {1, 2}, 3},   {'J', {}, 3},       {'L', {}, 3},       {'P', {}, 3},
    {'R', {}, 3},       {'S', {}, 3},       {'X', {9}, 3},      {'E', {}, 22},
    {'K', {0}, 36},     {'K', {0x5F}, 99},  {'M', {}, 28},      {'N', {}, 9},
    {'U', {}, 9},       {'O', {1, 0, 0, 0, 0, 0, 0, 0, 0}, 7},
    {'O', {1, 0, 0, 1, 0, 0, 0, 0, 0}, 4},  {'O', {0xFF, 0x07}, 4},
    {'T', {}, 4},       {'Y', {1, 2, 3, 4}, 4}, {'Z', {0}, 4},  {'Z', {255}, 4},
    {'Z', {121}, 63},   {'Z', {122}, 300},  {'Z', {2, 0, 0}, 4}, {'[', {}, 12},
    {']', {}, 3},
};

// Each table letter is run upper-case with a three-byte address and lower-case with address FF. A
// non-letter runs once, because lower-casing leaves it unchanged. The first read must ask for the
// whole table length, so the reply is requested in one piece. The port has no script, so each
// exchange simply fails after that read.
TEST_F(ProtocolTest, ReplyLengthTableInBothCases) {
  protocol.SetRetryCount(1);
  for (const LengthCase& c : kLengthCases) {
    for (bool upper : {true, false}) {
      char letter = c.letter;
      if (!upper && letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
      if (!upper && letter == c.letter) continue;
      SCOPED_TRACE(std::string(1, letter) + " p0 " + std::to_string(c.params.empty() ? 0 : c.params[0]));
      port.readSizes.clear();
      const Bytes address = upper ? Bytes{1, 2, 3} : Bytes{0xFF};
      Retrieve(letter, address, c.params);
      ASSERT_FALSE(port.readSizes.empty());
      EXPECT_EQ(static_cast<uint32_t>(c.expected), port.readSizes[0]);
    }
  }
}

// RetrieveData refuses letters with no length entry before writing anything and without pausing.
// SendData only applies the frame rules: it frames 'q' and 'Q' and refuses '!'. A frame is 00, the
// letter, the address and a two-byte CRC with the high byte first.
TEST_F(ProtocolTest, LettersOutsideTheTableSendNothing) {
  for (char letter : {'Q', 'q', '!', '0', '\\'}) {
    port.frames.clear();
    EXPECT_EQ(Protocols::kErrLetter, Retrieve(letter, {0xFF}, {}));
    EXPECT_TRUE(port.frames.empty()) << letter;
  }
  EXPECT_TRUE(sleeps.Waits().empty());
  // Sending alone knows only the frame rules.
  const char q = 'q';
  EXPECT_EQ(0, protocol.SendData(&port, &q, 1, kFF, 1, nullptr, 0));
  ASSERT_EQ(1u, port.frames.size());
  EXPECT_EQ(5u, port.frames[0].size());
  EXPECT_EQ(0x71, port.frames[0][1]);
  const char bigQ = 'Q';
  const uint8_t address[] = {0x01, 0x02, 0x03};
  EXPECT_EQ(0, protocol.SendData(&port, &bigQ, 1, address, 3, nullptr, 0));
  ASSERT_EQ(2u, port.frames.size());
  const Bytes frame = port.frames[1];
  ASSERT_EQ(7u, frame.size());
  EXPECT_EQ("00 51 01 02 03", Hex(Bytes(frame.begin(), frame.begin() + 5)));
  EXPECT_EQ(SimCrc16(frame.data(), 5), (frame[5] << 8) | frame[6]);
  // The 'Q' frame is dropped, so the count after the '!' call shows that nothing more was written.
  port.frames.pop_back();
  const char bang = '!';
  EXPECT_EQ(Protocols::kErrLetter, protocol.SendData(&port, &bang, 1, kFF, 1, nullptr, 0));
  EXPECT_EQ(1u, port.frames.size());
  EXPECT_EQ(Protocols::kErrNoPort, protocol.SendData(nullptr, &q, 1, kFF, 1, nullptr, 0));
}

// Replies shorter than ack plus CRC and a flipped CRC bit give kErrReply; a wrong ack gives
// kErrAck. Each failure leaves payloadLength at 0, replacing the 0xFFFF that Retrieve stored.
TEST_F(ProtocolTest, ReplyChecks) {
  protocol.SetRetryCount(1);
  const uint8_t ack = 0x53;  // complement sum of the status frame to FF
  struct Case {
    const char* what;
    Bytes reply;
    int result;
    uint16_t length;
  } cases[] = {
      {"ack and CRC alone", SimReply(ack, {}), 0, 0},
      {"full status", SimReply(ack, Bytes(25, 7)), 0, 25},
      {"two bytes", Bytes{ack, 0x00}, Protocols::kErrReply, 0},
      {"ack alone", Bytes{ack}, Protocols::kErrReply, 0},
      {"wrong CRC", [] { Bytes r = SimReply(0x53, Bytes(25, 7)); r[27] ^= 1; return r; }(),
       Protocols::kErrReply, 0},
      {"wrong ack", SimReply(0x54, Bytes(25, 7)), Protocols::kErrAck, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port.Answer(c.reply);
    EXPECT_EQ(c.result, Retrieve('m', {0xFF}, {}));
    EXPECT_EQ(c.length, payloadLength);
  }
  // Only the three body bytes are copied, so payload[3] keeps its fill. ReadRxBuf reports the
  // whole 6-byte reply (1 + 3 + 2) and ReadTxBuf reports the 5-byte frame.
  port.Answer(SimReply(ack, {1, 2, 3}));
  ASSERT_EQ(0, Retrieve('m', {0xFF}, {}));
  EXPECT_EQ(Bytes({1, 2, 3}), Bytes(payload.begin(), payload.begin() + 3));
  EXPECT_EQ(0xEE, payload[3]);
  EXPECT_EQ(6, protocol.ReadRxBuf(payload.data()));
  EXPECT_EQ(5, protocol.ReadTxBuf(payload.data()));
}

// With no reply, each attempt sends one frame and is followed by a 500 ms pause, whatever delays
// are set. The second value given to SetDelay (450) becomes the read time-out, and GetNumRetry
// equals the attempt count after ClearTotalRetry.
TEST_F(ProtocolTest, AttemptsFollowTheRetryCountWithTheirPauses) {
  for (uint8_t count : {2, 3, 5}) {
    SCOPED_TRACE(static_cast<int>(count));
    sleeps.Clear();
    port.frames.clear();
    protocol.ClearTotalRetry();
    protocol.SetRetryCount(count);
    protocol.SetDelay(300, 450);
    EXPECT_EQ(Protocols::kErrNoReply, Retrieve('m', {0xFF}, {}));
    EXPECT_EQ(count, port.frames.size());
    EXPECT_EQ(std::vector<uint32_t>(count, 500), sleeps.Waits());
    EXPECT_EQ(count, protocol.GetNumRetry());
    EXPECT_EQ(450u, port.timeouts.back());
  }
  protocol.ClearTotalRetry();
  EXPECT_EQ(0u, protocol.GetNumRetry());
}

// Three attempts meet a wrong ack, then two failed writes. The result is the last failure's code
// (5). The pauses are 500 ms after the ack failure and 200 ms after each failed write, and
// GetNumRetry reads 1.
TEST_F(ProtocolTest, TheLastFailedStepGivesTheResult) {
  protocol.SetRetryCount(3);
  ScriptedPort::Step sendFails;
  sendFails.writeResult = 5;
  port.Answer(SimReply(0x00, Bytes(25, 0)));  // wrong ack
  port.script.push_back(sendFails);
  port.script.push_back(sendFails);
  EXPECT_EQ(5, Retrieve('m', {0xFF}, {}));
  EXPECT_EQ(std::vector<uint32_t>({500, 200, 200}), sleeps.Waits());
  EXPECT_EQ(1u, protocol.GetNumRetry());

  // Here a failed write and a wrong ack are followed by a good reply: the pauses are 200 then 500,
  // and none follows the success.
  sleeps.Clear();
  port.script.push_back(sendFails);
  port.Answer(SimReply(0x00, Bytes(25, 0)));
  port.Answer(SimReply(0x53, Bytes(25, 9)));
  EXPECT_EQ(0, Retrieve('m', {0xFF}, {}));
  EXPECT_EQ(25, payloadLength);
  EXPECT_EQ(std::vector<uint32_t>({200, 500}), sleeps.Waits());
}

// With zero attempts, nothing is written and the result is kErrNoReply.
TEST_F(ProtocolTest, NoAttemptsSendNothing) {
  protocol.SetRetryCount(0);
  EXPECT_EQ(Protocols::kErrNoReply, Retrieve('m', {0xFF}, {}));
  EXPECT_TRUE(port.frames.empty());
}

// 'V' and 'w' pass the letter check but have no reply length. Each attempt still sends its frame,
// never reads, and pauses 500 ms; the result is kErrNoLength.
TEST_F(ProtocolTest, LettersWithoutReplyLengthFailEveryAttempt) {
  protocol.SetRetryCount(3);
  for (char letter : {'V', 'w'}) {
    sleeps.Clear();
    port.frames.clear();
    port.readSizes.clear();
    EXPECT_EQ(Protocols::kErrNoLength, Retrieve(letter, {0xFF}, {}));
    EXPECT_EQ(3u, port.frames.size());
    EXPECT_TRUE(port.readSizes.empty());
    EXPECT_EQ(std::vector<uint32_t>(3, 500), sleeps.Waits());
  }
}

// The ack depends on the frame, so the 'z' frame is sent once and its transmit buffer summed in
// the complement form. A first parameter of 122 means a 300-byte reply, so there are 297 payload
// bytes. With capacity 268, the reply is read in full (ReadRxBuf gives 300) but refused, and
// payload keeps its fill. With 512, all 297 bytes are copied.
TEST_F(ProtocolTest, PayloadBeyondTheCallersBufferIsRefused) {
  protocol.SetRetryCount(1);
  // Work out the ack from the frame this exchange sends.
  Bytes params(123, 1);
  params[0] = 122;
  const char z = 'z';
  protocol.SendData(&port, &z, 1, kFF, 1, params.data(), static_cast<uint16_t>(params.size()));
  Bytes sent(512);
  const int n = protocol.ReadTxBuf(sent.data());
  Bytes good = SimReply(protocol.GenerateBCC(sent.data(), n, 1), Bytes(297, 0x5A));
  port.frames.clear();

  port.Answer(good);
  EXPECT_EQ(Protocols::kErrReply, Retrieve('z', {0xFF}, params, 268));
  EXPECT_EQ(0, payloadLength);
  EXPECT_EQ(0xEE, payload[0]);
  EXPECT_EQ(300, protocol.ReadRxBuf(sent.data()));

  port.Answer(good);
  EXPECT_EQ(0, Retrieve('z', {0xFF}, params, 512));
  EXPECT_EQ(297, payloadLength);
  EXPECT_EQ(0x5A, payload[296]);
}

// A 'g' reply is read in two parts: 2 bytes (ack and count), then the rest. With count 2 the whole
// reply is 2 × 3 + 4 = 10 bytes, so the second read asks for 10 − 2 = 8. payloadLength is 7, the
// count byte included.
TEST_F(ProtocolTest, VariableLengthReply) {
  protocol.SetRetryCount(1);
  // Learn the ack for 'g' to FF.
  const char g = 'g';
  protocol.SendData(&port, &g, 1, kFF, 1, nullptr, 0);
  Bytes sent(16);
  const int n = protocol.ReadTxBuf(sent.data());
  const uint8_t ack = protocol.GenerateBCC(sent.data(), n, 1);
  port.frames.clear();

  Bytes body = {0x02, 1, 2, 3, 4, 5, 6};  // count 2: 2 x 3 + 4 bytes in all
  port.Answer(SimReply(ack, body));
  EXPECT_EQ(0, Retrieve('g', {0xFF}, {}));
  EXPECT_EQ(7, payloadLength);
  EXPECT_EQ(std::vector<uint32_t>({2, 8}), port.readSizes);
}

// A count byte of 0xFF ends each attempt after the 2-byte read with kErrReply. All three attempts
// do this, and the receive buffer then holds those 2 bytes.
TEST_F(ProtocolTest, NegativeVariableCountStopsAfterTwoBytes) {
  protocol.SetRetryCount(3);
  for (int i = 0; i < 3; ++i) port.Answer(Bytes{0x00, 0xFF, 1, 2, 3, 4, 5, 6});
  EXPECT_EQ(Protocols::kErrReply, Retrieve('g', {0xFF}, {}));
  EXPECT_EQ(3u, port.frames.size());
  EXPECT_EQ(std::vector<uint32_t>({2, 2, 2}), port.readSizes);
  EXPECT_EQ(2, protocol.ReadRxBuf(payload.data()));
}

// With 64-byte buffers, 'a' with parameter 0 needs 131 bytes, so it is refused before any read.
// For 'g', a count of 0x7F means 127 × 3 + 4 = 385 bytes, so the exchange stops after the 2-byte
// read.
TEST_F(ProtocolTest, RepliesBeyondTheReceiveBufferAreRefusedBeforeReading) {
  WQII_Protocol small(64, 64);
  small.SetRetryCount(1);
  payload.assign(512, 0);
  char a = 'a';
  const uint8_t p0[] = {0};
  uint16_t length = 0;
  EXPECT_EQ(Protocols::kErrReply,
            small.RetrieveData(&port, &a, 1, kFF, 1, p0, 1, payload.data(), &length, 512));
  EXPECT_TRUE(port.readSizes.empty());
  // An announced count that overflows it stops after the count.
  char g = 'g';
  port.Answer(Bytes{0x00, 0x7F, 1, 2, 3});
  EXPECT_EQ(Protocols::kErrReply,
            small.RetrieveData(&port, &g, 1, kFF, 1, nullptr, 0, payload.data(), &length, 512));
  EXPECT_EQ(std::vector<uint32_t>({2}), port.readSizes);
  // A frame that would not fit the transmit buffer is not sent.
  Bytes params(60, 0);
  port.frames.clear();
  char d = 'd';
  EXPECT_EQ(Protocols::kErrLetter, small.SendData(&port, &d, 1, kFF, 1, params.data(), 60));
  EXPECT_TRUE(port.frames.empty());
  EXPECT_EQ(0, small.SendData(&port, &d, 1, kFF, 1, params.data(), 59));
  EXPECT_EQ(64u, port.frames[0].size());
}

// The 9-byte 'c' frame leaves bytes in the transmit buffer. The lower-case 'm' frame then sends
// only the first address byte, and its ack 0xAB is the plain sum of the 5 bytes actually sent:
// 0x6D + 0x01 + 0x50 + 0xED = 427, low byte 0xAB.
TEST_F(ProtocolTest, SumsRunOverTheFrameActuallySent) {
  protocol.SetRetryCount(1);
  // A longer frame first leaves its bytes behind in the transmit buffer.
  port.Answer(SimReply(0x00, {}));
  Retrieve('c', {0xFF}, {0x02, 0x04, 0x1F, 0xC0});
  ASSERT_EQ("00 63 FF 02 04 1F C0 9E 55", Hex(port.frames.back()));
  port.Answer(SimReply(0xAB, Bytes(25, 1)));
  EXPECT_EQ(0, Retrieve('m', {0x01, 0x02}, {}));
  EXPECT_EQ("00 6D 01 50 ED", Hex(port.frames.back()));
}

// TimeRetrieveData rejects 0x53 and accepts 0x54 on the second attempt. Only one 200 ms pause lies
// between the attempts, and GetNumRetry stays 0. It keeps its own letter set and lengths: 'l' is
// refused, and 'h' first reads 4 bytes where RetrieveData's table gives 'H' 3.
TEST_F(ProtocolTest, TimedExchange) {
  protocol.SetRetryCount(2);
  const char m = 'm';
  uint16_t length = 0;
  payload.assign(512, 0);
  // Its sums leave out the lead byte: the complement sum is one higher.
  port.Answer(SimReply(0x53, Bytes(25, 1)));
  port.Answer(SimReply(0x54, Bytes(25, 1)));
  const int r = protocol.TimeRetrieveData(&port, &m, 1, kFF, 1, nullptr, 0, payload.data(),
                                          &length, 512);
  EXPECT_GE(r, 0);
  EXPECT_EQ(25, length);
  EXPECT_EQ(2u, port.frames.size());
  EXPECT_EQ(std::vector<uint32_t>({200}), sleeps.Waits());
  EXPECT_EQ(0u, protocol.GetNumRetry());

  const char l = 'l';
  EXPECT_EQ(Protocols::kErrLetter, protocol.TimeRetrieveData(&port, &l, 1, kFF, 1, nullptr, 0,
                                                             payload.data(), &length, 512));
  const char h = 'h';
  port.readSizes.clear();
  protocol.TimeRetrieveData(&port, &h, 1, kFF, 1, nullptr, 0, payload.data(), &length, 512);
  EXPECT_EQ(4u, port.readSizes[0]);
}

}  // namespace
