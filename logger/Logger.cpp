#include "logger/Logger.h"

#include <wx/debug.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "communication/protocols.h"
#include "logger/CQ_Utility.h"
#include "logger/ErasedBlock.h"
#include "logger/Float24.h"
#include "logger/WQ_func.h"
#include "platform/Time.h"

namespace {

// Results of the link layer that the command set produces itself.
constexpr int kRefused = -100;    // a precondition failed: nothing is sent
constexpr int kShortReply = -210;  // fewer payload bytes than the command decodes
constexpr int kNoPort = -220;
constexpr int kVerifyFailed = -505;
constexpr int kStepMore = 10;
// Room for a copy of the protocol's last frame: its transmit buffer holds
// at most this much (the managers give it 512 bytes).
constexpr size_t kFrameCopySize = 1024;

// A refused call is a caller's error: it is reported in debug builds as
// well as answered with kRefused.
int Refuse(const char* why) {
#ifndef NDEBUG
  wxFAIL_MSG(why);
#else
  (void)why;
#endif
  return kRefused;
}

void PutBig32(uint8_t* out, uint32_t v) {
  out[0] = static_cast<uint8_t>(v >> 24);
  out[1] = static_cast<uint8_t>(v >> 16);
  out[2] = static_cast<uint8_t>(v >> 8);
  out[3] = static_cast<uint8_t>(v);
}

uint32_t GetBig32(const uint8_t* in) {
  return (uint32_t(in[0]) << 24) | (uint32_t(in[1]) << 16) | (uint32_t(in[2]) << 8) | in[3];
}

uint32_t GetBig24(const uint8_t* in) { return (uint32_t(in[0]) << 16) | (uint32_t(in[1]) << 8) | in[2]; }

// Two identity records that lay out the same information block.
bool SameInfoBlock(const struct_Info_FLASH_param& a, const struct_Info_FLASH_param& b) {
  uint8_t first[kInfoBlockLen];
  uint8_t second[kInfoBlockLen];
  Info_FLASH_Encoder(&a, first);
  Info_FLASH_Encoder(&b, second);
  return std::memcmp(first, second, kInfoBlockLen) == 0;
}

// A clock text is exactly 19 characters: a shorter one would be over-read
// when its 19 bytes are sent, a longer one would go out cut.
bool IsClockText(const char* text) {
  return text != nullptr && std::memchr(text, '\0', Logger::kClockTextLen) == nullptr &&
         text[Logger::kClockTextLen] == '\0';
}

constexpr char kClockFormat[] = "%d/%m/%Y %H:%M:%S";
constexpr char kDateFormat[] = "D/M/Y H:m:S";

// Self-test payload the command decodes: n / 2 result bytes while the
// reply length follows n; the longer tests have their own reply rule.
uint32_t SelfTestPayload(uint8_t n) { return (n >= 1 && n <= Logger::kSelfTestMaxFixed) ? n / 2u : 0u; }

}  // namespace

void Logger::TrimSpace(char* field, int length, bool trailing) {
  if (field == nullptr || length <= 0) return;
  if (trailing) {
    for (int i = length - 1; i > 0 && field[i] == ' '; --i) field[i] = '\0';
  } else {
    for (int i = 0; i < length && field[i] == ' '; ++i) field[i] = '\0';
  }
}

char* Logger::StatusToStr(char* text, int state) {
  const char* status = "Unknown";
  switch (state) {
    case 0: status = "Stopped"; break;
    case 1: status = "Started"; break;
    case 2: status = "Future Start"; break;
    default: break;
  }
  std::strcpy(text, status);
  return text;
}

Logger::Logger() = default;

Logger::Logger(CSerial* port, Protocols* protocol, const uint8_t* address, uint8_t addressLength)
    : m_port(port), m_protocol(protocol) {
  m_addressLength = std::min<uint8_t>(std::max<uint8_t>(addressLength, 1), 3);
  if (address != nullptr) std::memcpy(m_address, address, std::min<uint8_t>(addressLength, 3));
}

Logger::~Logger() {
  m_port = nullptr;
  m_protocol = nullptr;
}

char Logger::CommandLetter(char letter, uint8_t addressLength) {
  const unsigned char c = static_cast<unsigned char>(letter);
  return static_cast<char>(addressLength == 3 ? std::toupper(c) : std::tolower(c));
}

void Logger::SetComDelay(uint32_t ms) {
  if (m_protocol != nullptr) m_protocol->SetDelay(300, ms);
}

void Logger::SetAddr(const uint8_t* address, uint8_t length) {
  if (address != nullptr) std::memcpy(m_address, address, std::min<uint8_t>(length, 3));
}

// ---------------------------------------------------------------- exchange

int Logger::Exchange(char letter, const uint8_t* params, uint32_t paramLength) {
  m_replyLength = 0;
  if (m_protocol == nullptr) return kNoPort;
  const char cmd = CommandLetter(letter);
  uint16_t length = 0;
  const int rc = m_protocol->RetrieveData(m_port, &cmd, 1, m_address, m_addressLength, params,
                                          static_cast<uint16_t>(paramLength), m_replyBuf, &length,
                                          kReplyBufSize);
  if (rc == 0) m_replyLength = std::min<uint32_t>(length, kReplyBufSize);
  return rc;
}

// ---------------------------------------------------------------- A

int Logger::LoggerRTReading(uint8_t mode) {
  m_paramBuf[0] = mode;
  const int rc = Exchange('a', m_paramBuf, 1);
  if (rc == 0) m_replyBuf[m_replyLength] = 0;
  return rc;
}

int Logger::LoggerRTReading() { return LoggerRTReading(63); }

int Logger::LoggerRT_RawReading() { return LoggerRTReading(0); }

// ---------------------------------------------------------------- C, D

// [count - 1][address, 24-bit big-endian]: false when the count is not 1 to
// 256 or the block leaves the 24-bit memory.
bool Logger::LayOutMemoryCommand(uint32_t address, uint32_t count) {
  if (count < 1 || count > kMemBlockMax || uint64_t(address) + count > kMemAddressLimit) return false;
  m_paramBuf[0] = static_cast<uint8_t>(count - 1);
  m_paramBuf[1] = static_cast<uint8_t>(address >> 16);
  m_paramBuf[2] = static_cast<uint8_t>(address >> 8);
  m_paramBuf[3] = static_cast<uint8_t>(address);
  return true;
}

int Logger::Read_Logger_MM(uint32_t address, uint32_t count) {
  if (!LayOutMemoryCommand(address, count)) return Refuse("Read_Logger_MM: count 1 to 256 within 24-bit memory");
  const int rc = Exchange('c', m_paramBuf, 4);
  if (rc != 0) return rc;
  // A device may answer ack and CRC alone; bytes that did not come must not
  // be taken from the previous reply.
  if (m_replyLength < count) return kShortReply;
  return 0;
}

int Logger::Write_Logger_MM(uint32_t address, uint32_t count) {
  if (!LayOutMemoryCommand(address, count)) return Refuse("Write_Logger_MM: count 1 to 256 within 24-bit memory");
  return Exchange('d', m_paramBuf, count + 4);
}

int Logger::ReadMemory(uint32_t address, uint32_t count) { return Read_Logger_MM(address, count); }

int Logger::WriteMemory(uint32_t address, const uint8_t* bytes, uint32_t count) {
  if (count > kMemBlockMax) return Refuse("WriteMemory: at most 256 bytes");
  std::memmove(Param_buf_ptr(), bytes, count);
  return Write_Logger_MM(address, count);
}

// ---------------------------------------------------------------- E, F

int Logger::Read_Logger_Date(char* text20) {
  const int rc = Exchange('e', nullptr, 0);
  if (rc != 0) return rc;
  if (m_replyLength < kClockTextLen) return kShortReply;
  std::memcpy(text20, m_replyBuf, kClockTextLen);
  text20[kClockTextLen] = 0;
  return 0;
}

int Logger::Read_Logger_Date(struct tm& time) {
  char text[kClockTextLen + 1];
  const int rc = Read_Logger_Date(text);
  if (rc == 0) WQIITimeTotm(text, &time);
  return rc;
}

int Logger::Read_Logger_Date(uint32_t& seconds) {
  char text[kClockTextLen + 1];
  const int rc = Read_Logger_Date(text);
  if (rc == 0) seconds = Clock_ExtractDate(kDateFormat, text);
  return rc;
}

int Logger::SendClockText(char letter, const char* text) {
  if (!IsClockText(text)) return Refuse("clock text of 19 characters");
  return Exchange(letter, reinterpret_cast<const uint8_t*>(text), kClockTextLen);
}

int Logger::FormatClockText(const struct tm& time, char* text20) {
  if (std::strftime(text20, kClockTextLen + 1, kClockFormat, &time) != kClockTextLen)
    return Refuse("broken-down time does not format to 19 characters");
  return 0;
}

int Logger::Write_Logger_Date(const char* text) { return SendClockText('f', text); }

// ---------------------------------------------------------------- H, I, J

int Logger::LoggerBootstrap(bool fromApplication) {
  m_paramBuf[0] = fromApplication ? 1 : 0;
  return Exchange('h', m_paramBuf, 1);
}

int Logger::LoggerBootstrap() { return Exchange('h', nullptr, 0); }

int Logger::Erase_Logger_Flash(uint8_t firstSector, uint8_t lastSector) {
  m_paramBuf[0] = firstSector;
  m_paramBuf[1] = lastSector;
  return Exchange('i', m_paramBuf, 2);
}

int Logger::LoggerApp() { return Exchange('j', nullptr, 0); }

// ---------------------------------------------------------------- K, M

namespace {
// Runs one identity exchange with its own link settings and leaves the
// settings every later exchange relies on, whatever the result.
template <typename Exchange>
int WithIdentitySettings(Protocols* protocol, Exchange exchange) {
  if (protocol != nullptr) {
    protocol->SetRetryCount(Logger::kIdentityRetry);
    protocol->SetDelay(Logger::kIdentityDelayMs, Logger::kIdentityDelayMs);
  }
  const int rc = exchange();
  if (protocol != nullptr) {
    protocol->SetRetryCount(Logger::kAfterIdentityRetry);
    protocol->SetDelay(Logger::kAfterIdentityDelayMs, Logger::kAfterIdentityDelayMs);
  }
  return rc;
}
}  // namespace

int Logger::LoggerInfo(struct_K_cmd_param& info) {
  return WithIdentitySettings(m_protocol, [&] {
    m_paramBuf[0] = 0x5F;
    const int rc = Exchange('k', m_paramBuf, 1);
    if (rc != 0) return rc;
    m_replyBuf[m_replyLength] = 0;
    K_cmd_decoder(reinterpret_cast<const char*>(m_replyBuf), &info);
    return 0;
  });
}

int Logger::LoggerTimePPMInfo(struct_time_ppm_param& info) {
  return WithIdentitySettings(m_protocol, [&] {
    m_paramBuf[0] = 0;
    const int rc = Exchange('k', m_paramBuf, 1);
    if (rc != 0) return rc;
    // The decoder wants a line feed behind the last token; an empty
    // payload has no last byte to replace.
    if (m_replyLength >= 1) m_replyBuf[m_replyLength - 1] = '\n';
    m_replyBuf[m_replyLength] = 0;
    K_ppm_cmd_decoder(reinterpret_cast<const char*>(m_replyBuf), &info);
    return 0;
  });
}

int Logger::LoggerStatus(struct_M_cmd_param& status) {
  const int rc = Exchange('m', nullptr, 0);
  if (rc != 0) return rc;
  // A zero-filled status would read "Stopped": refuse what did not come.
  if (m_replyLength < kStatusReplyLen) return kShortReply;
  M_cmd_decoder(m_replyBuf, &status);
  return 0;
}

// ---------------------------------------------------------------- O

int Logger::RestoreFactoryCal() {
  std::memset(m_paramBuf, 0, 9);
  return Exchange('o', m_paramBuf, 9);
}

int Logger::Calibrate_Logger(uint32_t a, uint32_t b) {
  m_paramBuf[0] = 1;
  PutBig32(m_paramBuf + 1, a);
  PutBig32(m_paramBuf + 5, b);
  return Exchange('o', m_paramBuf, 9);
}

int Logger::ProgramCalConstant(const float* values, int n) {
  if (values == nullptr || n < 1 || n > kMaxCalConstants) return Refuse("ProgramCalConstant: 1 to 64 values");
  m_paramBuf[0] = 0xFF;
  m_paramBuf[1] = static_cast<uint8_t>(4 * n - 1);
  for (int i = 0; i < n; ++i) {
    uint32_t bits = 0;
    std::memcpy(&bits, &values[n - 1 - i], sizeof bits);
    PutBig32(m_paramBuf + 2 + 4 * i, bits);
  }
  return Exchange('o', m_paramBuf, 2 + 4 * uint32_t(n));
}

// ---------------------------------------------------------------- P, R

int Logger::StartLogger(const char* startText) { return SendClockText('p', startText); }

int Logger::StartLogger(const struct tm& startTime) {
  char text[kClockTextLen + 1];
  const int rc = FormatClockText(startTime, text);
  return rc != 0 ? rc : StartLogger(text);
}

int Logger::StopLogger(const char* stopText) { return SendClockText('r', stopText); }

int Logger::StopLogger(const struct tm& stopTime) {
  char text[kClockTextLen + 1];
  const int rc = FormatClockText(stopTime, text);
  return rc != 0 ? rc : StopLogger(static_cast<const char*>(text));  // a model's slot 1
}

// ---------------------------------------------------------------- X, Y

int Logger::ChangeBaud(uint32_t baud) {
  m_paramBuf[0] = baud == 19200 ? 19 : baud == 38400 ? 38 : 9;
  return Exchange('x', m_paramBuf, 1);
}

int Logger::UnlockPassword(uint32_t accessCode, uint8_t& mode) {
  uint8_t code[4];
  PutBig32(code, accessCode);
  const int rc = Exchange('y', code, 4);
  std::memset(code, 0, sizeof code);
  if (rc != 0) return rc;
  mode = m_replyLength >= 1 ? m_replyBuf[0] : 0;
  return 0;
}

// ---------------------------------------------------------------- Z

int Logger::Logger_Selftest(const uint8_t* testBytes, uint8_t n) {
  if (n > 0 && testBytes == nullptr) return Refuse("Logger_Selftest: no test bytes");
  m_paramBuf[0] = n;
  if (n > 0) std::memmove(m_paramBuf + 1, testBytes, n);
  const int rc = Exchange('z', m_paramBuf, 1u + n);
  if (rc != 0) return rc;
  // A zero-filled result byte would read as a pass.
  if (m_replyLength < SelfTestPayload(n)) return kShortReply;
  return 0;
}

int Logger::Logger_St_SelfTst(const uint8_t* testBytes, uint8_t n) {
  if (m_protocol == nullptr) return kNoPort;
  if (n > 0 && testBytes == nullptr) return Refuse("Logger_St_SelfTst: no test bytes");
  m_paramBuf[0] = n;
  if (n > 0) std::memmove(m_paramBuf + 1, testBytes, n);
  const char cmd = CommandLetter('z');
  return m_protocol->SendData(m_port, &cmd, 1, m_address, m_addressLength, m_paramBuf,
                              static_cast<uint16_t>(1u + n));
}

int Logger::Logger_get_tst_result(uint8_t* payload, uint32_t& length) {
  if (m_protocol == nullptr) return kNoPort;
  const uint32_t expected = length;
  if (payload == nullptr || expected < 3 || expected - 3 > kReplyBufSize)
    return Refuse("Logger_get_tst_result: expected length from 3 to the reply buffer's size + 3");
  const uint32_t capacity = expected - 3;
  // The ack sums come from the frame that the start step sent.
  uint8_t frame[kFrameCopySize];
  if (m_protocol->TxLength() > sizeof frame)
    return Refuse("Logger_get_tst_result: last frame longer than the copy buffer");
  const int frameLength = m_protocol->ReadTxBuf(frame);
  uint8_t acks[2] = {0, 0};
  for (int i = 0; i < frameLength; ++i) {
    acks[0] = static_cast<uint8_t>(acks[0] + (0xFF - frame[i]));
    acks[1] = static_cast<uint8_t>(acks[1] + frame[i]);
  }
  // The reply lands in the logger's own buffer: the caller's bytes change
  // only once a whole result has arrived.
  m_replyLength = 0;
  uint16_t got = static_cast<uint16_t>(expected);
  const int rc = m_protocol->RcvData(m_port, acks, nullptr, nullptr, 0, m_replyBuf, &got, capacity);
  if (rc != 0) return rc;
  if (got < capacity) return kShortReply;
  m_replyLength = got;
  std::memcpy(payload, m_replyBuf, got);
  length = got;
  return 0;
}

// ---------------------------------------------------------------- service memory

void Logger::SetLastEventTS(uint32_t, uint16_t) {}

int Logger::StartReadCalRec(CXQ_Cal_Record&) { return 0; }

int Logger::NextReadCalRec(CXQ_Cal_Record&) { return 0; }

int Logger::Read_Logger_Info_mem() { return ReadMemory(m_flashBase + kInfoOffsetFromFlashBase, kInfoBlockSize); }

int Logger::RetrieveInfoMem(struct_Info_FLASH_param& info) {
  const int rc = ReadMemory(kInfoBlockAddr, kInfoBlockSize);
  if (rc == 0) Info_FLASH_decoder(m_replyBuf, &info);
  return rc;
}

int Logger::SendInfoMem(const struct_Info_FLASH_param& info) {
  Info_FLASH_Encoder(&info, Param_buf_ptr());
  return Write_Logger_MM(kInfoBlockAddr, kInfoBlockSize);
}

int Logger::UpdateFWinfo(const struct_Info_FLASH_param& newInfo) {
  struct_Info_FLASH_param work{};
  int rc = RetrieveInfoMem(work);
  if (rc != 0) return rc;
  SleepMs(kServicePauseMs);
  work.FW_Chksum = newInfo.FW_Chksum;
  work.FW_Major = newInfo.FW_Major;
  work.FW_Minor = newInfo.FW_Minor;
  InfoFlashChksum(&work);
  SleepMs(kServicePauseMs);
  // The erased block holds the whole identity (hardware, type, serial). An
  // erase that reports an error may have been carried out with its reply
  // lost: the block then reads erased and the record goes in, or no upgrade
  // would accept the logger; read back as written, the update is done. Had
  // the erase not run, the old record stays as it is: ANDed with the new one
  // it would give a version that the next attempt's lifetime-clear decision
  // reads as the logger's. The erase's error then ends it.
  const int erased = Erase_Logger_Flash(0, 0);
  SleepMs(kServicePauseMs);
  return WriteAfterErase(
      erased, kServicePauseMs,
      [&](bool* blank) {
        const int read = InfoMemErased(*blank);
        if (read == 0 && *blank) SleepMs(kServicePauseMs);
        return read;
      },
      [&] { return SendInfoMem(work); },
      [&](bool* same) {
        struct_Info_FLASH_param back{};
        const int read = RetrieveInfoMem(back);
        if (read == 0) *same = SameInfoBlock(back, work);
        return read;
      });
}

int Logger::InfoMemErased(bool& erased) {
  const int rc = ReadMemory(kInfoBlockAddr, kInfoBlockSize);
  if (rc == 0) erased = ReadsErased(m_replyBuf, kInfoBlockSize);
  return rc;
}

int Logger::Read_Logger_BL_info(struct_BL_param& info) {
  int rc = ReadMemory(kBLVersionAddr, 2);
  if (rc != 0) return rc;
  info.Version = FW_16BIT_TO_FLOAT(m_replyBuf);
  SleepMs(kServicePauseMs);
  rc = ReadMemory(kBLChecksumAddr, 4);
  if (rc != 0) return rc;
  info.Chksum = GetBig32(m_replyBuf);
  return 0;
}

int Logger::UpdateDiagInfo(struct_diag_info& diag) {
  float* const extremes[] = {&diag.MinTemperature, &diag.MaxTemperature, &diag.MaxPressure,
                             &diag.MaxConductivity};
  const uint32_t addresses[] = {kMinTempAddr, kMaxTempAddr, kMaxPressureAddr, kMaxCondAddr};
  for (int i = 0; i < 4; ++i) {
    const int rc = ReadMemory(addresses[i], kFloat24Len);
    if (rc != 0) return rc;
    *extremes[i] = Float24_F24ToReal(m_replyBuf);
    SleepMs(kServicePauseMs);
  }
  const int rc = ReadMemory(kLifetimeCounterAddr, 3);
  if (rc != 0) return rc;
  // One counter serves both figures.
  diag.ElapsedTime = GetBig24(m_replyBuf);
  diag.EstimatedLogs = diag.ElapsedTime;
  SleepMs(kServicePauseMs);
  return 0;
}

int Logger::ClearLifeTimeParam() {
  int rc = ReadMemory(kMinTempAddr, kExtremesSize);
  if (rc != 0) return rc;
  uint8_t extremes[kExtremesSize];
  std::memcpy(extremes, m_replyBuf, kExtremesSize);
  SleepMs(kServicePauseMs);
  const uint8_t guardSet = 0xFF;
  rc = WriteMemory(kLifetimeGuardAddr, &guardSet, 1);
  if (rc != 0) return rc;
  SleepMs(kServicePauseMs);
  // From here on the guard is set: the extremes are written back and the
  // guard cleared even when a step fails (a self-test that ran but whose
  // reply was lost has already cleared them), and the first failure is
  // reported.
  int first = Logger_Selftest(nullptr, 0);
  if (first == 0) SleepMs(kServicePauseMs);
  rc = WriteMemory(kMinTempAddr, extremes, kExtremesSize);
  if (rc == 0) SleepMs(kServicePauseMs);
  if (first == 0) first = rc;
  const uint8_t guardClear = 0;
  rc = WriteMemory(kLifetimeGuardAddr, &guardClear, 1);
  if (first == 0) first = rc;
  return first;
}

int Logger::ClearBeta_Text_LED() {
  const uint8_t clear = 0;
  const int rc = WriteMemory(kBetaTextFlagAddr, &clear, 1);
  if (rc != 0) return rc;
  SleepMs(kServicePauseMs);
  return Logger_Selftest(nullptr, 0);
}

int Logger::ResetFRAMParam() { return ResetFRAMParamWith(kParamBlockFirstWord); }

int Logger::ResetFRAMParamWith(uint32_t firstWord) {
  int rc = ReadMemory(kParamBlockAddr, kParamBlockSize);
  if (rc != 0) return rc;
  uint8_t block[kParamBlockSize];
  std::memcpy(block, m_replyBuf, kParamBlockSize);
  SleepMs(kServicePauseMs);
  rc = ReadMemory(kParamBlockSumAddr, 4);
  if (rc != 0) return rc;
  const uint32_t stored = GetBig32(m_replyBuf);
  SleepMs(kServicePauseMs);
  uint8_t sum[4] = {0, 0, 0, 0};
  if (Generate32BitChksum(block, kParamBlockSize) != stored) {
    // Marks the block invalid.
    rc = WriteMemory(kParamBlockSumAddr, sum, 4);
    if (rc == 0) SleepMs(kServicePauseMs);
    return rc;
  }
  // The block goes back in the order it was read, with the new first word
  // big-endian like every number in logger memory.
  PutBig32(block, firstWord);
  PutBig32(sum, Generate32BitChksum(block, kParamBlockSize));
  rc = WriteMemory(kParamBlockAddr, block, kParamBlockSize);
  if (rc != 0) return rc;
  SleepMs(kServicePauseMs);
  return WriteMemory(kParamBlockSumAddr, sum, 4);
}

// ---------------------------------------------------------------- erase

int Logger::ErasePgmMem() {
  const int rc = Erase_Logger_Flash(static_cast<uint8_t>(m_pgmEraseFirst), static_cast<uint8_t>(m_pgmEraseLast));
  if (rc != 0) return rc;
  SleepMs(kServicePauseMs);
  return Erase_Logger_Flash(static_cast<uint8_t>(m_pgm2EraseFirst), static_cast<uint8_t>(m_pgm2EraseLast));
}

int Logger::EraseBLMem() {
  const int rc = Erase_Logger_Flash(static_cast<uint8_t>(m_blEraseFirst), static_cast<uint8_t>(m_blEraseLast));
  if (rc != 0) return rc;
  SleepMs(kServicePauseMs);
  return 0;
}

// ---------------------------------------------------------------- firmware writer

void Logger::ClearPending() {
  m_pendingAddr = 0;
  m_paramLength = 0;
  m_nextOffset = 0;
}

void Logger::Start_FW_Pgm() { ClearPending(); }

void Logger::Start_BL_Pgm() { ClearPending(); }

int Logger::WritePending() {
  const int rc = Write_Logger_MM(m_pendingAddr, m_paramLength);
  if (rc != 0) return rc;
  SleepMs(kServicePauseMs);
  return 0;
}

int Logger::GatherPiece(uint32_t offset, const uint8_t* bytes, uint32_t count) {
  if (m_paramLength > 0) {
    if (offset == m_nextOffset && m_paramLength + count <= kMemBlockMax) {
      std::memcpy(Param_buf_ptr() + m_paramLength, bytes, count);
      m_paramLength += count;
      m_nextOffset += count;
      return 0;
    }
    const int rc = WritePending();
    if (rc != 0) return rc;
  }
  m_pendingAddr = m_flashBase + offset;
  std::memcpy(Param_buf_ptr(), bytes, count);
  m_paramLength = count;
  m_nextOffset = offset + count;
  return 0;
}

int Logger::LoadRecord(const Window* windows, int windowCount, uint32_t offset, const uint8_t* bytes,
                       uint32_t count) {
  if (count == 0) return 0;
  if (bytes == nullptr) return Refuse("firmware record without bytes");
  // Only the part of a record that lies inside a window is written; an image
  // record may start inside the program area and run on into the boot
  // loader. Computed in 64 bits so that no offset wraps into a window.
  const uint64_t recFirst = uint64_t(m_flashBase) + offset;
  const uint64_t recEnd = recFirst + count;  // one past the last byte
  for (int w = 0; w < windowCount; ++w) {
    const uint64_t first = std::max<uint64_t>(recFirst, windows[w].first);
    const uint64_t end = std::min<uint64_t>(recEnd, uint64_t(windows[w].last) + 1);
    // A block longer than 256 bytes cannot be one write: feed it in pieces.
    for (uint64_t at = first; at < end; at += kMemBlockMax) {
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(end - at, kMemBlockMax));
      const int rc = GatherPiece(static_cast<uint32_t>(at - m_flashBase), bytes + (at - recFirst), n);
      if (rc != 0) return rc;
    }
  }
  return 0;
}

int Logger::Load_FW_Pgm(uint32_t offset, const uint8_t* bytes, uint32_t count) {
  Window windows[2] = {{m_pgmStart, m_pgmEnd}, {m_pgm2Start, m_pgm2End}};
  if (windows[1].first < windows[0].first) std::swap(windows[0], windows[1]);
  return LoadRecord(windows, 2, offset, bytes, count);
}

int Logger::Load_BL_Pgm(uint32_t offset, const uint8_t* bytes, uint32_t count) {
  const Window window = {m_blStart, m_blEnd};
  return LoadRecord(&window, 1, offset, bytes, count);
}

int Logger::End_FW_Pgm() {
  if (m_paramLength == 0) return 0;
  const int rc = WritePending();
  if (rc != 0) return rc;  // the block stays pending for another try
  ClearPending();
  return 0;
}

int Logger::End_BL_Pgm() { return End_FW_Pgm(); }

// ---------------------------------------------------------------- verification

int Logger::SumMemory(uint32_t first, uint32_t last, uint32_t& sum) {
  for (uint64_t at = first; at <= last; at += kMemBlockMax) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(last) - at + 1, kMemBlockMax));
    const int rc = ReadMemory(static_cast<uint32_t>(at), n);
    if (rc != 0) return rc;
    sum += Generate32BitChksum(m_replyBuf, n);
    SleepMs(kServicePauseMs);
  }
  return 0;
}

int Logger::VerifyPgmMem(uint32_t expectedSum) {
  uint32_t sum = 0;
  int rc = SumMemory(m_pgmStart, m_pgmEnd, sum);
  if (rc != 0) return rc;
  rc = SumMemory(m_pgm2Start, m_pgm2End, sum);
  if (rc != 0) return rc;
  return sum == expectedSum ? 0 : kVerifyFailed;
}

int Logger::VerifyBLMem(uint32_t expectedSum) {
  // The area's last 4 bytes hold the stored boot-loader checksum.
  uint32_t sum = 0;
  const int rc = SumMemory(m_blStart, m_blEnd - 4, sum);
  if (rc != 0) return rc;
  return sum == expectedSum ? 0 : kVerifyFailed;
}

void Logger::StartCalPGMChksum(uint32_t& sum) {
  sum = 0;
  m_chkCursor = m_pgmStart;
  m_chkEnd = m_pgmEnd;
}

int Logger::CalPGMChksum(uint32_t& sum) {
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(m_chkEnd) - m_chkCursor + 1, kMemBlockMax));
  const int rc = ReadMemory(m_chkCursor, n);
  if (rc != 0) return rc;  // the cursor stays: the next call reads this block again
  sum += Generate32BitChksum(m_replyBuf, n);
  SleepMs(kServicePauseMs);
  if (uint64_t(m_chkCursor) + n - 1 < m_chkEnd) {
    m_chkCursor += kMemBlockMax;
    return kStepMore;
  }
  if (m_chkEnd != m_pgm2End) {
    m_chkCursor = m_pgm2Start;
    m_chkEnd = m_pgm2End;
    return kStepMore;
  }
  return 0;
}
