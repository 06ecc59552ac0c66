/*
 * Drives a logger's loader over a serial protocol. Each command is a single letter with optional
 * parameter bytes, sent through Exchange; the reply is left in m_replyBuf with its length in
 * m_replyLength. Memory is reached through a 24-bit address inside a window chosen by the
 * address's top byte, and m_window remembers which window was last selected. Firmware records are
 * gathered into contiguous blocks and written by Start_FW_Pgm, Load_FW_Pgm and End_FW_Pgm.
 * Templates are decoded from device slots into m_dft and encoded back. A stored log is found
 * through LoadSettings and LoadLogAddressTable, copied into m_store step by step, then parsed by
 * the model that SetFileLogger builds.
 */
#include "devices/Loader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "communication/protocols.h"
#include "logger/CQ_Utility.h"
#include "logger/ErasedBlock.h"
#include "logger/Float24.h"
#include "logger/Logger.h"
#include "logger/models/firstgen/CXQP.h"
#include "logger/models/firstgen/DQ.h"
#include "logger/models/firstgen/QZRI.h"
#include "logger/models/firstgen/TQ.h"
#include "logger/models/newgen/QZRII.h"
#include "logger/models/newgen/TQ_NG.h"
#include "platform/Time.h"

namespace {

// Read_Loader_Date passes this pattern to Clock_ExtractDate to turn the clock text into seconds.
constexpr char kClockPattern[] = "D/M/Y H:m:S";
// This is the only parameter byte of the 'k' identity command in LoaderInfo.
constexpr unsigned char kIdentityParam = 0x5F;
// The one-byte address given to every model built in this file: the decoders and the parsing
// model.
constexpr unsigned char kModelAddress[1] = {0xFF};

// Template layout (offsets in one 435-byte slot).
enum : uint32_t {
  // Each 32-byte text field ends where the next field begins. For example, kTProject 9 + 32 = 41 =
  // kTLocation, and 41 + 32 = 73 = kTMode. The rate is 4 bytes (76 to 79). Altitude, density and
  // offset are 3-byte Float24 values, for example 80 to 82 and 83 to 85. Schedule items are 8
  // bytes each, starting at 195.
  kTTag = 0,
  kTType = 8,
  kTProject = 9,
  kTLocation = 41,
  kTMode = 73,
  kTThreshold = 74,
  kTThresholdTenths = 75,
  kTRate = 76,
  kTAltitude = 80,
  kTDensity = 83,
  kTCh0Name = 86,
  kTCh0Unit = 118,
  kTOffset = 119,
  kTCh0Dp = 122,
  kTCh1Name = 123,
  kTCh1Unit = 155,
  kTCh1Dp = 156,
  kTCh2Name = 157,
  kTCh2Unit = 189,
  kTCh2Dp = 190,
  kTTempCoef = 191,
  kTScheduleCount = 194,
  kTSchedule = 195,
  kTextLen = 32,
  kScheduleItemLen = 8,
};
// Slots and settings blocks move in two transfers: the first 256 bytes, then the rest.
constexpr uint32_t kSlotFirstRead = 256;
// The stored threshold: tenths from 0 to 255.9.
constexpr long kThresholdTenthsMax = 2559;

// Type codes of the templates.
constexpr uint8_t kDftLevel = 0;
// Code 0 serves both kDftLevel and kDftLevelOld. A template read with code 0 decodes as a level
// template. It is written back as 0 when its firmware is at or below kFwTypeSplit.
constexpr uint8_t kDftCond = 9;
constexpr uint8_t kDftLevelNew = 10;
constexpr uint8_t kDftLevel15 = 241;
constexpr uint8_t kDftLevelOld = 0;
constexpr uint8_t kDftId10 = 1;
constexpr uint8_t kDftRainNew = 12;
constexpr uint8_t kDftRainOld = 7;
constexpr uint8_t kDftPetite = 8;
constexpr uint8_t kDftPetiteNew = 11;
// This is a hardware id, compared with HW_ID. It is not a template code, even though it shares the
// value 10 with kDftLevelNew.
constexpr uint8_t kHwId10 = 10;

// First-generation level firmware above this version is written with code 241. LoadDFT gives code
// 241 the firmware version 1.019, which is above 1.0185, so a read followed by a write keeps 241.
constexpr float kFwTypeSplit = 1.0185f;
constexpr float kRainFwSplit = 1.5f;

// These unit texts are compared with Same when a template is encoded, and copied into records when
// one is decoded.
const char kUnitM[] = "m";
const char kUnitCm[] = "cm";
const char kUnitFt[] = "ft";
const char kUnitMm[] = "mm";
const char kUnitMmHr[] = "mm/hr";
const char kUnitDensity[] = "kg/L";
const char kUnitDegC[] = "Deg C";
const char kUnitDegreeC[] = "\xB0" "C";
const char kUnitDegreeF[] = "\xB0" "F";
const char kUnitMsCm[] = "mS/cm";
const char kUnitUsCm[] = "\xB5" "S/cm";
const char kUnitPercent[] = "%";

// Copies at most N - 1 bytes and always ends the field with a terminator, so a longer text is cut
// short.
template <size_t N>
void SetText(char (&field)[N], const char* text) {
  std::strncpy(field, text, N - 1);
  field[N - 1] = '\0';
}

bool Same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// True for a unit whose second byte is 'F'. The second byte is read only when the first is not the
// terminator, so an empty unit is never read past its end.
bool Fahrenheit(const char* unit) { return unit[0] != '\0' && unit[1] == 'F'; }

// Assembles n bytes with the least significant byte first. For example, bytes 0x34 0x12 give
// 0x1234.
uint32_t Little(const unsigned char* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The inverse of Little. Any bits of v beyond the n bytes are dropped.
void PutLittle(uint32_t v, unsigned char* p, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Grows a channel or parameter list to hold index i, keeping what is there.
void HoldChannel(LoggerSettings& s, size_t i) {
  // Channels added here start from LoadDefSettings. NumChannel is raised to the list size but
  // never lowered, and it is kept in 8 bits.
  if (s.Channels.size() <= i) {
    const size_t old = s.Channels.size();
    s.Channels.resize(i + 1);
    for (size_t c = old; c <= i; ++c) s.Channels[c].LoadDefSettings();
  }
  s.NumChannel = static_cast<uint8_t>(std::max<size_t>(s.NumChannel, s.Channels.size()));
}

void HoldParam(ChSettings& ch, size_t i) {
  // Parameters added here are value-initialised. NumParam only grows.
  if (ch.Params.size() <= i) ch.Params.resize(i + 1, ChParam{});
  ch.NumParam = static_cast<uint8_t>(std::max<size_t>(ch.NumParam, ch.Params.size()));
}

// Answers null past the end of the list, so callers can skip a missing channel or parameter
// instead of indexing past it.
const ChSettings* ChannelOf(const LoggerSettings& s, size_t i) {
  return i < s.Channels.size() ? &s.Channels[i] : nullptr;
}

const ChParam* ParamOf(const ChSettings* ch, size_t i) {
  return ch != nullptr && i < ch->Params.size() ? &ch->Params[i] : nullptr;
}

// The type code a template is written with; false when the hardware id has
// none.
bool TypeCodeFor(const LoggerSettings& s, uint8_t* code) {
  // First generation means hardware 1.0 up to, but not including, 3.0. For example, a level logger
  // with hardware 1.0 and firmware 1.019 gets 241, one with firmware 1.0 gets 0, and one with
  // hardware 3.0 gets 10.
  const bool firstGen = s.HW_Version >= 1.0f && s.HW_Version < 3.0f;
  switch (s.HW_ID) {
    case kTypeLevel:
      *code = firstGen ? (s.FW_Version > kFwTypeSplit ? kDftLevel15 : kDftLevelOld) : kDftLevelNew;
      return true;
    case kHwId10:
      *code = kDftId10;
      return true;
    case kTypeRain:
      *code = s.FW_Version > kRainFwSplit ? kDftRainNew : kDftRainOld;
      return true;
    case kTypePetite:
      *code = firstGen ? kDftPetite : kDftPetiteNew;
      return true;
    case kTypeConductivity:
      *code = kDftCond;
      return true;
    default:
      return false;
  }
}

// The threshold in the stored unit, in tenths (rounded half away from
// zero); false when it falls outside 0-255.9.
bool ThresholdTenths(const LoggerSettings& s, long* tenths) {
  // The threshold is stored in metres for event channel 0 and in Celsius for channel 1. For
  // example, 77 on a Fahrenheit channel 1 becomes 25, which gives 250 tenths.
  float t = s.EventThreshold;
  const ChSettings* ch0 = ChannelOf(s, 0);
  const ChSettings* ch1 = ChannelOf(s, 1);
  if (s.EventCh == 0 && ch0 != nullptr) LevelUnitConToM(&t, ch0->Unit);
  if (s.EventCh == 1 && ch1 != nullptr && Fahrenheit(ch1->Unit)) t = static_cast<float>((t - 32.0) * 0.5555555555555556);
  const double scaled = static_cast<double>(t) * 10.0;
  // NaN and infinity are refused here, before lround could turn them into a meaningless value.
  if (!std::isfinite(scaled)) return false;
  const long v = std::lround(scaled);
  // For example, 255.96 scales to 2559.6, which rounds to 2560 and is refused. A negative
  // threshold is refused as well.
  if (v < 0 || v > kThresholdTenthsMax) return false;
  *tenths = v;
  return true;
}

// A temporary model that decodes one stored log's settings block.
struct BlockDecoder {
  // The model is owned by the decoder. decode is a captureless lambda that casts back to the
  // concrete model so that its own GetSettings reads the block.
  std::unique_ptr<Logger> model;
  uint32_t blockLen = 0;
  int (*decode)(Logger&, const uint8_t*) = nullptr;
};

template <typename Model>
BlockDecoder MakeDecoder(CSerial* port, Protocols* protocol, uint32_t blockLen) {
  BlockDecoder d;
  d.model = std::make_unique<Model>(port, protocol, kModelAddress, 1);
  d.blockLen = blockLen;
  d.decode = [](Logger& m, const uint8_t* block) {
    static_cast<Model&>(m).GetSettings(block);
    return 0;
  };
  return d;
}

// These are the block lengths of the three decoders. The buffer in IdentifyLogHW is sized by the
// largest of them, kTqNgBlockLen.
constexpr uint32_t kTqBlockLen = 430;
constexpr uint32_t kTqNgBlockLen = 480;
constexpr uint32_t kCxqpBlockLen = 472;
constexpr uint8_t kNewGenHardware = 3;

}  // namespace

// ---------------------------------------------------------------- construction

Loader::Loader() = default;

// At most three address bytes are kept. The length is raised to at least 1 even when no address
// was given.
Loader::Loader(CSerial* port, Protocols* protocol, unsigned char* address, unsigned char length)
    : m_port(port), m_protocol(protocol) {
  const unsigned char n = std::min<unsigned char>(length, 3);
  if (address != nullptr && n > 0) std::memcpy(m_address, address, n);
  // A lower-case frame carries the first byte anyway.
  m_addressLength = std::max<unsigned char>(n, 1);
}

// The port and protocol are only forgotten here, not deleted. Resetting m_parsing destroys the
// parsing model.
Loader::~Loader() {
  m_port = nullptr;
  m_protocol = nullptr;
  m_parsing.reset();
}

// Changes only the protocol's second delay; the first stays at kFirstDelayMs. Nothing happens
// without a protocol.
void Loader::SetComDelay(unsigned ms) {
  if (m_protocol != nullptr) m_protocol->SetDelay(kFirstDelayMs, ms);
}

// Replaces up to three address bytes but leaves m_addressLength as it was.
void Loader::SetAddr(unsigned char* address, unsigned char n) {
  if (address != nullptr) std::memcpy(m_address, address, std::min<unsigned char>(n, 3));
}

// ---------------------------------------------------------------- command set

int Loader::Exchange(char letter, const unsigned char* params, unsigned length) {
  // The reply length is cleared first, so a failed exchange never leaves the length of an earlier
  // reply behind.
  m_replyLength = 0;
  if (m_protocol == nullptr) return kErrNoPort;
  const char cmd = Logger::CommandLetter(letter, m_addressLength);
  uint16_t got = 0;
  const int rc = m_protocol->RetrieveData(m_port, &cmd, 1, m_address, m_addressLength, params,
                                          static_cast<uint16_t>(length), m_replyBuf, &got, kBufSize);
  // The reply length is capped at kBufSize, so readers of m_replyBuf stay inside it.
  if (rc == 0) m_replyLength = std::min<uint32_t>(got, kBufSize);
  return rc;
}

// The identity command runs with its own retry count and delays. The after-identity values are
// restored whether or not the exchange succeeded.
int Loader::LoaderInfo(struct_K_cmd_param* info) {
  if (m_protocol != nullptr) {
    m_protocol->SetRetryCount(kIdentityRetry);
    m_protocol->SetDelay(kIdentityDelayMs, kIdentityDelayMs);
  }
  const unsigned char param = kIdentityParam;
  const int rc = Exchange('k', &param, 1);
  if (m_protocol != nullptr) {
    m_protocol->SetRetryCount(kAfterIdentityRetry);
    m_protocol->SetDelay(kAfterIdentityDelayMs, kAfterIdentityDelayMs);
  }
  if (rc != 0) return rc;
  // The text ends where the payload does.
  char text[kBufSize + 1];
  std::memcpy(text, m_replyBuf, m_replyLength);
  text[m_replyLength] = '\0';
  if (info != nullptr) K_cmd_decoder(text, info);
  return 0;
}

// text must hold kClockTextLen + 1 bytes. A shorter reply gives a shorter text, and ReadWholeClock
// refuses that.
int Loader::Read_Loader_Date(char* text) {
  if (text == nullptr) return kErrRefused;
  const int rc = Exchange('e', nullptr, 0);
  if (rc != 0) return rc;
  const uint32_t n = std::min<uint32_t>(m_replyLength, kClockTextLen);
  std::memcpy(text, m_replyBuf, n);
  text[n] = '\0';
  return 0;
}

int Loader::ReadWholeClock(char* text) {
  const int rc = Read_Loader_Date(text);
  if (rc != 0) return rc;
  // The fields sit at fixed positions: a shorter text would be read from
  // what did not come.
  return std::strlen(text) < kClockTextLen ? kErrReply : 0;
}

int Loader::Read_Loader_Date(tm* time) {
  char text[kClockTextLen + 1];
  const int rc = ReadWholeClock(text);
  if (rc == 0 && time != nullptr) WQIITimeTotm(text, time);
  return rc;
}

int Loader::Read_Loader_Date(unsigned* seconds) {
  char text[kClockTextLen + 1];
  const int rc = ReadWholeClock(text);
  if (rc == 0 && seconds != nullptr) *seconds = Clock_ExtractDate(kClockPattern, text);
  return rc;
}

// The text must be exactly kClockTextLen characters. strnlen stops at kClockTextLen + 1, so an
// unterminated buffer is not scanned without end.
int Loader::Write_Loader_Date(char* text) {
  if (text == nullptr || strnlen(text, kClockTextLen + 1) != kClockTextLen) return kErrRefused;
  return Exchange('f', reinterpret_cast<const unsigned char*>(text), kClockTextLen);
}

int Loader::SwichMSAddrByte(unsigned char window) { return Exchange('l', &window, 1); }

// The four parameter bytes are the count minus one, followed by the low 24 address bits in
// big-endian order. For example, address 0x01123456 with n 16 gives 0x0F 0x12 0x34 0x56; the top
// byte 0x01 is reached by switching the window. A block may not cross the window's 16 MB end.
bool Loader::LayOutMemoryCommand(unsigned address, unsigned n) {
  const uint32_t low = address & 0xFFFFFFu;
  if (n < 1 || n > kMemBlockMax || uint64_t(low) + n > 0x1000000u) return false;
  m_paramBuf[0] = static_cast<unsigned char>(n - 1);
  m_paramBuf[1] = static_cast<unsigned char>(low >> 16);
  m_paramBuf[2] = static_cast<unsigned char>(low >> 8);
  m_paramBuf[3] = static_cast<unsigned char>(low);
  return true;
}

// m_window caches the window last selected, so the switch command and its pause are sent only when
// the top byte changes.
int Loader::SwitchWindowFor(unsigned address) {
  const unsigned char window = static_cast<unsigned char>(address >> 24);
  if (window == m_window) return 0;
  // A failed switch keeps the old window, so the next access tries again.
  const int rc = SwichMSAddrByte(window);
  if (rc != 0) return rc;
  m_window = window;
  SleepMs(kWindowPauseMs);
  return 0;
}

int Loader::Read_Loader_MM(unsigned address, unsigned n) {
  // The range check is repeated here because LayOutMemoryCommand's answer is ignored below. Once
  // this check passes, the layout always succeeds.
  if (n < 1 || n > kMemBlockMax || uint64_t(address & 0xFFFFFFu) + n > 0x1000000u) return kErrRefused;
  int rc = SwitchWindowFor(address);
  if (rc != 0) return rc;
  LayOutMemoryCommand(address, n);
  rc = Exchange('c', m_paramBuf, 4);
  if (rc != 0) return rc;
  // A reply of ack and CRC alone, or a short one, holds no memory bytes.
  if (m_replyLength != n) return kErrReply;
  return 0;
}

int Loader::Write_Loader_MM(unsigned address, unsigned n) {
  // The 'd' command sends 4 + n bytes of m_paramBuf, so the data are expected to follow the four
  // layout bytes.
  if (n < 1 || n > kMemBlockMax || uint64_t(address & 0xFFFFFFu) + n > 0x1000000u) return kErrRefused;
  const int rc = SwitchWindowFor(address);
  if (rc != 0) return rc;
  LayOutMemoryCommand(address, n);
  return Exchange('d', m_paramBuf, 4 + n);
}

// out must hold n bytes. It is left untouched when the read fails.
int Loader::ReadInto(unsigned address, unsigned n, unsigned char* out) {
  const int rc = Read_Loader_MM(address, n);
  if (rc == 0) std::memcpy(out, m_replyBuf, n);
  return rc;
}

int Loader::LoaderBootstrap(bool fromApplication) {
  const unsigned char flag = fromApplication ? 1 : 0;
  return Exchange('h', &flag, 1);
}

int Loader::LoaderBootstrap() { return Exchange('h', nullptr, 0); }

int Loader::LoaderApp() { return Exchange('j', nullptr, 0); }

// Erases the sectors from first to last, sent as two parameter bytes.
int Loader::Erase_Loader_Flash(unsigned char first, unsigned char last) {
  const unsigned char sectors[2] = {first, last};
  return Exchange('i', sectors, 2);
}

// The code goes out as four big-endian bytes. The local copy is cleared right after the exchange,
// before any return.
int Loader::UnlockPassword(unsigned code, char* mode) {
  unsigned char bytes[4];
  WriteBigEndian(code, bytes, 4);
  const int rc = Exchange('y', bytes, 4);
  std::memset(bytes, 0, sizeof bytes);
  if (rc != 0) return rc;
  // An answer without its mode byte is taken as the application running.
  if (mode != nullptr) *mode = m_replyLength >= 1 ? static_cast<char>(m_replyBuf[0]) : 0;
  return 0;
}

int Loader::Loader_Selftest(unsigned char* data, unsigned char n) {
  // Null data is accepted only when there are no bytes to send.
  if (n > 0 && data == nullptr) return kErrRefused;
  return Exchange('z', data, n);
}

// ---------------------------------------------------------------- information memory

int Loader::Erase_Loader_Log() {
  // Zeroes kLogEraseLen bytes starting at the settings header, through the parameter buffer.
  std::memset(Param_buf_ptr(), 0, kLogEraseLen);
  return Write_Loader_MM(kHeaderAddr, kLogEraseLen);
}

int Loader::Read_Loader_Info_mem(WQDR_FlashInfo* info) {
  // Forgetting the cached window makes the reads below assume window 0.
  m_window = 0;
  const int rc = Read_Loader_MM(kInfoAddr, kInfoLen);
  if (rc != 0 || info == nullptr) return rc;
  // Both minor codes are read packed, so a read and a write-back keep them.
  WQDR_FlashInfo_decoder(m_replyBuf, info);
  return 0;
}

// The image starts as 0xFF, so bytes no field covers keep that value. The checksum at bytes 4 and
// 5 sums bytes 0 to 3 and 6 to the end: every byte except itself.
void Loader::LayOutInfoMem(const WQDR_FlashInfo& info, unsigned char* b) {
  std::memset(b, 0xFF, kInfoLen);
  WriteBigEndian(info.FW_Chksum, b, 4);
  WriteBigEndian(info.BL_Chksum, b + 6, 4);
  b[14] = info.HW_Ver;
  b[15] = info.Type_Code;
  WQDR_VersionCode(info.FW_Ver, &b[16], &b[17]);
  WriteBigEndian(info.Extra, b + 22, 4);
  WQDR_VersionCode(info.BL_Ver, &b[26], &b[27]);
  const uint16_t sum =
      static_cast<uint16_t>(Generate16BitChksum(b, 4) + Generate16BitChksum(b + 6, kInfoLen - 6));
  WriteBigEndian(sum, b + 4, 2);
}

int Loader::SendInfoMem(WQDR_FlashInfo* info) {
  if (info == nullptr) return kErrRefused;
  LayOutInfoMem(*info, Param_buf_ptr());
  return Write_Loader_MM(kInfoAddr, kInfoLen);
}

// erased must not be null. Only a successful read sets it.
int Loader::InfoMemErased(bool* erased) {
  const int rc = Read_Loader_MM(kInfoAddr, kInfoLen);
  if (rc == 0) *erased = ReadsErased(m_replyBuf, kInfoLen);
  return rc;
}

// Compared as bytes: the minor codes keep only some versions whole, so a
// record decoded back need not equal the one written.
int Loader::InfoMemHolds(const WQDR_FlashInfo& info, bool* same) {
  // The expected image is laid out in a local buffer, so m_replyBuf can then hold the read-back
  // for comparison.
  unsigned char written[kInfoLen];
  LayOutInfoMem(info, written);
  const int rc = Read_Loader_MM(kInfoAddr, kInfoLen);
  if (rc == 0) *same = std::memcmp(m_replyBuf, written, kInfoLen) == 0;
  return rc;
}

int Loader::UpdateFWinfo(WQDR_FlashInfo* info) {
  // Without a record to write, the identity is not erased either.
  if (info == nullptr) return kErrRefused;
  // The sector erase runs with the longer kInfoEraseTimeoutMs reply wait. Normal timing is
  // restored right after, whatever the result.
  SetComDelay(kInfoEraseTimeoutMs);
  const int erased = Erase_Loader_Flash(kInfoSector, kInfoSector);
  SetComDelay(kAfterInfoEraseTimeoutMs);
  // Sector 39 holds the unit's whole identity (hardware, type, extra value,
  // boot loader). An erase that reports an error may have been carried out
  // with its reply lost: the block then reads erased, and the record goes in,
  // or the unit would read as erased and its next upgrade take the boot-image
  // road; read back as written, the update is done. Had the erase not run,
  // the block still holds the old record, which is kept rather than ANDed
  // with the new one, and the erase's error is the result, so the update is
  // done again.
  SleepMs(kBlockPauseMs);
  return WriteAfterErase(
      erased, kBlockPauseMs, [&](bool* blank) { return InfoMemErased(blank); }, [&] { return SendInfoMem(info); },
      [&](bool* same) { return InfoMemHolds(*info, same); });
}

// ---------------------------------------------------------------- firmware

int Loader::Start_FW_Pgm() {
  // Clears the gathered block and the next expected address, and assumes window 0 before the first
  // record.
  m_pendingAddr = 0;
  m_paramLength = 0;
  m_nextAddr = 0;
  m_window = 0;
  return 0;
}

// On failure the pending block and its length stay as they were, so it can be written again.
int Loader::WritePending() {
  const int rc = Write_Loader_MM(m_pendingAddr, m_paramLength);
  if (rc != 0) return rc;
  SleepMs(kBlockPauseMs);
  return 0;
}

// A piece joins the pending block only when it starts where the last one ended and still fits.
// Otherwise the block is written first. For example, a block holding 200 bytes from 0x4000 expects
// 0x40C8 next. m_nextAddr follows the record addresses, while m_pendingAddr is shifted by
// kPgmShift.
int Loader::GatherPiece(uint32_t address, const unsigned char* bytes, uint32_t n) {
  if (m_paramLength > 0) {
    if (address == m_nextAddr && m_paramLength + n <= kMemBlockMax) {
      std::memcpy(Param_buf_ptr() + m_paramLength, bytes, n);
      m_paramLength += n;
      m_nextAddr = address + n;
      return 0;
    }
    // The record is not taken when the pending block cannot be written.
    const int rc = WritePending();
    if (rc != 0) return rc;
  }
  m_pendingAddr = address + kPgmShift;
  std::memcpy(Param_buf_ptr(), bytes, n);
  m_paramLength = n;
  m_nextAddr = address + n;
  return 0;
}

// Clamps the record to the range from kPgmFirst up to kPgmEnd, using 64-bit arithmetic so that
// address + n cannot wrap. A record wholly outside gives an empty span.
Loader::FirmwareSpan Loader::FirmwarePart(unsigned address, unsigned n) {
  const uint64_t first = std::max<uint64_t>(address, kPgmFirst);
  const uint64_t end = std::min<uint64_t>(uint64_t(address) + n, kPgmEnd);
  return first < end ? FirmwareSpan{first, end} : FirmwareSpan{first, first};
}

int Loader::Load_FW_Pgm(unsigned address, char* data, unsigned n) {
  if (n == 0) return 0;
  if (data == nullptr) return kErrRefused;
  // Only the part inside the firmware memory is written: a record that runs
  // on past it must not reach the information memory, nor one below it the
  // boot loader's sectors.
  const FirmwareSpan part = FirmwarePart(address, n);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
  for (uint64_t at = part.first; at < part.end; at += kMemBlockMax) {
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(part.end - at, kMemBlockMax));
    // at is never below address, because the span starts no lower than it, so the source offset at
    // - address is always valid.
    const int rc = GatherPiece(static_cast<uint32_t>(at), bytes + (at - address), piece);
    if (rc != 0) return rc;
  }
  return 0;
}

// Writes the last gathered block. Firmware loading is complete only after this answers 0.
int Loader::End_FW_Pgm() {
  if (m_paramLength == 0) return 0;
  const int rc = WritePending();
  if (rc != 0) return rc;  // the block stays pending
  m_pendingAddr = 0;
  m_paramLength = 0;
  return 0;
}

// ---------------------------------------------------------------- settings header

int Loader::LoadSettings() {
  // The header fields are little-endian: the log count at 0, bytes used at 2, Fields16 from 16,
  // Value24 from 150, and a single byte at 153.
  m_window = 0;
  const int rc = Read_Loader_MM(kHeaderAddr, kHeaderLen);
  if (rc != 0) return rc;
  const unsigned char* b = m_replyBuf;
  m_settings.LogCount = static_cast<uint16_t>(Little(b, 2));
  m_settings.BytesUsed = Little(b + 2, 4);
  std::memcpy(m_settings.Fields16, b + 16, sizeof m_settings.Fields16);
  std::memcpy(m_settings.Value24, b + 150, sizeof m_settings.Value24);
  m_settings.Byte153 = b[153];
  return 0;
}

// The header is read back first so that bytes this record does not hold keep their values. Value24
// is not put back, so its bytes stay as read. memmove tolerates the reply and parameter buffers
// overlapping.
int Loader::WriteSettings() {
  int rc = Read_Loader_MM(kHeaderAddr, kHeaderLen);
  if (rc != 0) return rc;
  SleepMs(kMemoryPauseMs);
  unsigned char* b = Param_buf_ptr();
  std::memmove(b, m_replyBuf, kHeaderLen);
  PutLittle(m_settings.LogCount, b, 2);
  PutLittle(m_settings.BytesUsed, b + 2, 4);
  std::memcpy(b + 16, m_settings.Fields16, sizeof m_settings.Fields16);
  b[153] = m_settings.Byte153;
  rc = Write_Loader_MM(kHeaderAddr, kHeaderLen);
  return rc;
}

// ---------------------------------------------------------------- templates

int Loader::LoadAllDFT() {
  // The stored count is kept, but every one of the kSlots slots is read and decoded, whether or
  // not it is in use.
  m_window = 0;
  int rc = Read_Loader_MM(kDftCountAddr, 1);
  if (rc != 0) return rc;
  m_dftCount = m_replyBuf[0];
  SleepMs(kMemoryPauseMs);
  unsigned char slot[kDftLen];
  for (unsigned i = 0; i < kSlots; ++i) {
    const uint32_t at = kDftFirstAddr + kDftLen * i;
    rc = ReadInto(at, kSlotFirstRead, slot);
    if (rc != 0) return rc;
    SleepMs(kMemoryPauseMs);
    rc = ReadInto(at + kSlotFirstRead, kDftLen - kSlotFirstRead, slot + kSlotFirstRead);
    if (rc != 0) return rc;
    LoadDFT(static_cast<unsigned char>(i), slot);
    SleepMs(kMemoryPauseMs);
  }
  return 0;
}

int Loader::LoadDFT(unsigned char slot, unsigned char* data) {
  // HW and FW versions restart at 1.0. A type code outside the four below keeps the record's
  // earlier HW_ID and channels.
  if (slot >= kSlots || data == nullptr) return kErrStoredLog;
  LoggerSettings& s = m_dft[slot];
  std::memcpy(m_tags[slot], data + kTTag, kTagLen);
  s.HW_Version = 1.0f;
  s.FW_Version = 1.0f;
  switch (data[kTType]) {
    case kDftLevel:
      s.HW_ID = kTypeLevel;
      s.SetSettingsCh(2);
      break;
    case kDftCond:
      s.HW_ID = kTypeConductivity;
      s.SetSettingsCh(3);
      s.Channels[2].SetNumParam(1);
      break;
    case kDftLevelNew:
      s.HW_ID = kTypeLevel;
      s.HW_Version = 3.0f;
      s.SetSettingsCh(2);
      std::memcpy(s.ModelNum, "Z10", 3);
      break;
    case kDftLevel15:
      s.HW_ID = kTypeLevel;
      s.FW_Version = 1.019f;
      s.SetSettingsCh(2);
      std::memcpy(s.ModelNum, "Z1.5", 4);
      break;
    default:
      // The record keeps its own channels; the steps below add what they need.
      break;
  }
  // Channel 1 is always present. Channel 2 exists only for hardware id 10 and conductivity
  // loggers.
  HoldChannel(s, 1);
  if (s.HW_ID == kHwId10 || s.HW_ID == kTypeConductivity) HoldChannel(s, 2);
  ChSettings& ch0 = s.Channels[0];
  if (data[kTType] == kDftLevel || data[kTType] == kDftCond || data[kTType] == kDftLevelNew ||
      data[kTType] == kDftLevel15)
    ch0.SetNumParam(3);
  // Index 0 is the offset, 1 the altitude and 2 the density parameter, so three parameters are
  // always present.
  HoldParam(ch0, 2);

  std::memcpy(s.ProjectID, data + kTProject, kTextLen);
  std::memcpy(s.Location, data + kTLocation, kTextLen);
  const unsigned char mode = data[kTMode];
  // The low five bits hold the sample mode. The top three bits hold the event channel, or in mode
  // 2 the flag, which is 1 only when they equal 1. For example, 0x41 reads as mode 1 with event
  // channel 2.
  s.SampleMode = mode & 0x1F;
  if (s.SampleMode == 2) {
    s.Flag = (mode >> 5) == 1 ? 1 : 0;
    s.EventCh = 1;
  } else {
    s.EventCh = mode >> 5;
  }

  s.SampleRate = ReadBigEndian(data + kTRate, 4);
  std::memcpy(ch0.Name, data + kTCh0Name, kTextLen);
  ch0.Dp = data[kTCh0Dp];
  ChParam& offset = ch0.Params[0];
  ChParam& altitude = ch0.Params[1];
  ChParam& density = ch0.Params[2];
  SetText(offset.Name, "Offset");
  SetText(altitude.Name, "Altitude");
  SetText(density.Name, "Density");
  const unsigned char unitCode = data[kTCh0Unit];
  // Code 0 means metres and 1 means centimetres. Any other code leaves the channel and offset
  // units as they were, and the conversions below follow those units.
  if (unitCode == 0 || unitCode == 1) {
    const char* unit = unitCode == 1 ? kUnitCm : kUnitM;
    SetText(ch0.Unit, unit);
    SetText(offset.Unit, unit);
    SetText(altitude.Unit, kUnitM);
  }
  SetText(density.Unit, kUnitDensity);
  offset.Value = Float24_F24ToReal(data + kTOffset);
  LevelUnitConFromM(&offset.Value, offset.Unit);
  altitude.Value = Float24_F24ToReal(data + kTAltitude);
  LevelUnitConFromM(&altitude.Value, altitude.Unit);
  altitude.Value = std::floor(altitude.Value + 0.5f);
  density.Value = Float24_F24ToReal(data + kTDensity);

  ChSettings& ch1 = s.Channels[1];
  std::memcpy(ch1.Name, data + kTCh1Name, kTextLen);
  ch1.Dp = data[kTCh1Dp];
  if (s.HW_Version < 3.0f)
    SetText(ch1.Unit, kUnitDegC);
  else
    SetText(ch1.Unit, data[kTCh1Unit] != 0 ? kUnitDegreeF : kUnitDegreeC);

  if (s.HW_ID == kHwId10 || s.HW_ID == kTypeConductivity) {
    ChSettings& ch2 = s.Channels[2];
    std::memcpy(ch2.Name, data + kTCh2Name, kTextLen);
    ch2.Dp = data[kTCh2Dp];
    SetText(ch2.Unit, data[kTCh2Unit] == 1 ? kUnitUsCm : kUnitMsCm);
    HoldParam(ch2, 0);
    SetText(ch2.Params[0].Name, "Temp. Coefficient");
    ch2.Params[0].Value = Float24_F24ToReal(data + kTTempCoef);
    SetText(ch2.Params[0].Unit, kUnitPercent);
  }

  // The whole part and the tenths digit are stored separately. For example, 12 and 5 give 12.5,
  // and on a Fahrenheit channel 1 a stored 25.0 becomes 77.
  float t = data[kTThreshold] + data[kTThresholdTenths] / 10.0f;
  if (s.EventCh == 0)
    LevelUnitConFromM(&t, ch0.Unit);
  else if (s.EventCh == 1 && Fahrenheit(ch1.Unit))
    t = t * 1.8f + 32.0f;
  s.EventThreshold = t;

  // A count the slot cannot hold reads no items.
  const unsigned char count = data[kTScheduleCount];
  s.ScheduleCount = count <= LoggerSettings::kMaxSchedule ? count : 0;
  for (unsigned i = 0; i < s.ScheduleCount; ++i) {
    const unsigned char* item = data + kTSchedule + kScheduleItemLen * i;
    s.Schedule[i].Rate = ReadBigEndian(item, 4);
    s.Schedule[i].Duration = ReadBigEndian(item + 4, 4);
  }
  return 0;
}

bool Loader::TemplateWritable(const LoggerSettings& s) const {
  uint8_t code = 0;
  long tenths = 0;
  return TypeCodeFor(s, &code) && ThresholdTenths(s, &tenths);
}

bool Loader::SendDFT(unsigned char slot, unsigned char* data) {
  // A slot whose tag begins with 0 is treated as empty and is not encoded.
  if (slot >= kSlots || data == nullptr || m_tags[slot][0] == 0) return false;
  const LoggerSettings& s = m_dft[slot];
  uint8_t code = 0;
  long tenths = 0;
  if (!TypeCodeFor(s, &code) || !ThresholdTenths(s, &tenths)) return false;
  // Bytes no step sets stay 0, so a text field reads empty.
  std::memset(data, 0, kDftLen);
  std::memcpy(data + kTTag, m_tags[slot], kTagLen);
  data[kTType] = code;
  std::memcpy(data + kTProject, s.ProjectID, kTextLen);
  std::memcpy(data + kTLocation, s.Location, kTextLen);
  // The top bits carry the event channel only in mode 1 and the flag only in mode 2. In any other
  // mode they stay 0.
  unsigned char mode = s.SampleMode & 0x1F;
  if (s.SampleMode == 1) mode |= static_cast<unsigned char>(s.EventCh << 5);
  if (s.SampleMode == 2) mode |= static_cast<unsigned char>(s.Flag << 5);
  data[kTMode] = mode;
  // The tenths are split back into the whole part and the tenths digit. For example, 2559 gives
  // 255 and 9.
  data[kTThreshold] = static_cast<unsigned char>(tenths / 10);
  data[kTThresholdTenths] = static_cast<unsigned char>(tenths % 10);
  WriteBigEndian(s.SampleRate, data + kTRate, 4);

  const ChSettings* ch0 = ChannelOf(s, 0);
  if (ch0 != nullptr) {
    std::memcpy(data + kTCh0Name, ch0->Name, kTextLen);
    data[kTCh0Dp] = ch0->Dp;
    const ChParam* p0 = ParamOf(ch0, 0);
    const ChParam* p1 = ParamOf(ch0, 1);
    const ChParam* p2 = ParamOf(ch0, 2);
    if (s.HW_ID == kTypeRain) {
      // Rain loggers store unit code 0 for mm and 1 otherwise, and the offset as it is, without
      // unit conversion.
      data[kTCh0Unit] = Same(ch0->Unit, kUnitMm) ? 0 : 1;
      if (p0 != nullptr) Float24_RealTo24(p0->Value, data + kTOffset);
    } else {
      if (p0 != nullptr) {
        float v = p0->Value;
        LevelUnitConToM(&v, ch0->Unit);
        Float24_RealTo24(v, data + kTOffset);
      }
      if (p1 != nullptr) {
        float v = p1->Value;
        // The altitude is converted to metres only when channel 0 is in feet. The unit code is 1
        // for cm, 0 for m and 2 for anything else.
        if (Same(ch0->Unit, kUnitFt)) LevelUnitConToM(&v, p1->Unit);
        Float24_RealTo24(v, data + kTAltitude);
      }
      if (p2 != nullptr) Float24_RealTo24(p2->Value, data + kTDensity);
      data[kTCh0Unit] = Same(ch0->Unit, kUnitCm) ? 1 : Same(ch0->Unit, kUnitM) ? 0 : 2;
    }
  }

  const ChSettings* ch1 = ChannelOf(s, 1);
  if (ch1 != nullptr) {
    if (s.HW_ID == kTypeRain) {
      if (s.FW_Version < kRainFwSplit) {
        std::memcpy(data + kTCh1Name, ch1->Name, kTextLen);
        data[kTCh1Dp] = ch1->Dp;
        data[kTCh1Unit] = Same(ch1->Unit, kUnitMmHr) ? 0 : 1;
      }
    } else {
      std::memcpy(data + kTCh1Name, ch1->Name, kTextLen);
      data[kTCh1Dp] = ch1->Dp;
      data[kTCh1Unit] = (s.HW_Version >= 3.0f && Same(ch1->Unit, kUnitDegreeF)) ? 1 : 0;
    }
  }

  const ChSettings* ch2 = ChannelOf(s, 2);
  if ((s.HW_ID == kHwId10 || s.HW_ID == kTypeConductivity) && ch2 != nullptr) {
    std::memcpy(data + kTCh2Name, ch2->Name, kTextLen);
    data[kTCh2Dp] = ch2->Dp;
    // For three-channel kinds this clears the channel 1 unit byte set above.
    data[kTCh1Unit] = 0;
    const ChParam* coefficient = ParamOf(ch2, 0);
    if (coefficient != nullptr) Float24_RealTo24(coefficient->Value, data + kTTempCoef);
    data[kTCh2Unit] = Same(ch2->Unit, kUnitMsCm) ? 0 : 1;
  }

  // The count byte is always written, but items are written only when the count fits the schedule.
  data[kTScheduleCount] = s.ScheduleCount;
  if (s.ScheduleCount <= LoggerSettings::kMaxSchedule) {
    for (unsigned i = 0; i < s.ScheduleCount; ++i) {
      unsigned char* item = data + kTSchedule + kScheduleItemLen * i;
      WriteBigEndian(s.Schedule[i].Rate, item, 4);
      WriteBigEndian(s.Schedule[i].Duration, item + 4, 4);
    }
  }
  return true;
}

int Loader::SendAllDFT() {
  // Every template is checked before the first write: none goes out when
  // one cannot be stored.
  for (unsigned i = 0; i < kSlots; ++i)
    if (m_tags[i][0] != 0 && !TemplateWritable(m_dft[i])) return kErrInvalidInput;
  m_dftCount = 0;
  m_window = 0;
  unsigned char slot[kDftLen];
  for (unsigned i = 0; i < kSlots; ++i) {
    const uint32_t at = kDftFirstAddr + kDftLen * i;
    int rc = 0;
    // A slot SendDFT refuses has its tag cleared both in m_tags and on the device, so it reads as
    // empty from then on.
    if (SendDFT(static_cast<unsigned char>(i), slot)) {
      std::memcpy(Param_buf_ptr(), slot, kSlotFirstRead);
      rc = Write_Loader_MM(at, kSlotFirstRead);
      if (rc != 0) return rc;
      SleepMs(kMemoryPauseMs);
      std::memcpy(Param_buf_ptr(), slot + kSlotFirstRead, kDftLen - kSlotFirstRead);
      rc = Write_Loader_MM(at + kSlotFirstRead, kDftLen - kSlotFirstRead);
      if (rc != 0) return rc;
      SleepMs(kMemoryPauseMs);
      ++m_dftCount;
    } else {
      std::memset(m_tags[i], 0, kTagLen);
      std::memset(Param_buf_ptr(), 0, kTagLen);
      rc = Write_Loader_MM(at, kTagLen);
      if (rc != 0) return rc;
      SleepMs(kMemoryPauseMs);
    }
  }
  // The count is written last and holds only the slots written in this pass. An error partway
  // leaves the stored count as it was.
  Param_buf_ptr()[0] = m_dftCount;
  return Write_Loader_MM(kDftCountAddr, 1);
}

// ---------------------------------------------------------------- stored logs

unsigned Loader::LogCount() const { return std::min<unsigned>(m_settings.LogCount, kMaxLogs); }

// Starts are 3-byte little-endian values, and each log's size is the difference to the next start.
// For example, starts 0x0000 and 0x0400 with 0x0900 bytes used give sizes 0x400 and 0x500. Every
// start gets kWindowBase added as high bits.
int Loader::LoadLogAddressTable() {
  const unsigned count = m_settings.LogCount;
  if (count == 0) return 0;
  // Beyond the table's 1227 entries one more start is read: it sizes the
  // last log kept.
  const unsigned wanted = std::min<unsigned>(count, kMaxLogs + 1);
  const uint32_t total = wanted * 3;
  uint32_t previous = 0;
  unsigned index = 0;
  for (uint32_t done = 0; done < total;) {
    const uint32_t n = std::min<uint32_t>(total - done, kTablePieceMax);
    const int rc = Read_Loader_MM(kLogTableAddr + done, n);
    if (rc != 0) return rc;
    for (uint32_t k = 0; k + 3 <= n; k += 3, ++index) {
      const uint32_t value = Little(m_replyBuf + k, 3);
      if (index > 0) m_logSize[index - 1] = value - previous;
      if (index < kMaxLogs) m_logStart[index] = kWindowBase | value;
      previous = value;
    }
    done += n;
    SleepMs(kMemoryPauseMs);
  }
  // When the count exceeds kMaxLogs, the extra start read above has already sized the last log
  // kept. BytesUsed sizes only the last log when all logs fit.
  if (count <= kMaxLogs) m_logSize[count - 1] = m_settings.BytesUsed - previous;
  return 0;
}

int Loader::SetLogDescFromBuf(logFileDesc* desc, unsigned char* data) {
  // Answers 1 only for a block beginning with "FDES". The firmware version is the major byte plus
  // the minor byte over 1000; for example, 1 and 19 give 1.019.
  if (desc == nullptr || data == nullptr || std::memcmp(data, "FDES", 4) != 0) return 0;
  std::memcpy(desc->Tag, data, 4);
  desc->HW_Ver = data[4];
  desc->Type_Code = data[5];
  desc->FW_Ver = static_cast<float>(data[6] + data[7] / 1000.0);
  desc->Value24 = ReadBigEndian(data + 8, 3);
  return 1;
}

// A probe of the log's first bytes decides where the settings block lies. It follows the header
// when one is present; otherwise it is at the log's start, and the type is taken from its byte at
// kHeaderlessTypeOffset.
int Loader::IdentifyLogHW(unsigned index, LoggerSettings* settings) {
  if (index >= LogCount() || settings == nullptr) return kErrStoredLog;
  const uint32_t start = m_logStart[index];
  int rc = Read_Loader_MM(start, kLogProbeLen);
  if (rc != 0) return rc;
  unsigned char probe[kLogProbeLen];
  std::memcpy(probe, m_replyBuf, kLogProbeLen);
  logFileDesc& desc = m_desc[index];
  uint32_t block = start;
  if (SetLogDescFromBuf(&desc, probe) == 1) {
    block = start + kLogHeaderLen;
  } else if (std::memcmp(probe, "ZUMX", 4) == 0) {
    return kErrStoredLog;
  } else {
    SetHeaderlessDesc(&desc, probe[kHeaderlessTypeOffset]);
  }
  SleepMs(kMemoryPauseMs);
  BlockDecoder decoder;
  switch (desc.Type_Code) {
    case kTypeLevel:
    case kTypePetite:
      // Only hardware version exactly 3 selects the new-generation decoder here.
      if (desc.HW_Ver == kNewGenHardware)
        decoder = MakeDecoder<TQ_NG>(m_port, m_protocol, kTqNgBlockLen);
      else
        decoder = MakeDecoder<TQ>(m_port, m_protocol, kTqBlockLen);
      break;
    case kTypeRain:
      decoder = MakeDecoder<DQ>(m_port, m_protocol, kTqBlockLen);
      break;
    case kTypeConductivity:
      decoder = MakeDecoder<CXQP>(m_port, m_protocol, kCxqpBlockLen);
      break;
    default:
      return kErrStoredLog;
  }
  // The decoders lay the block out by the versions, which come first.
  LoggerSettings& current = decoder.model->CurrentSettings;
  current.HW_ID = desc.Type_Code;
  current.HW_Version = desc.HW_Ver;
  current.FW_Version = desc.FW_Ver;
  unsigned char bytes[kTqNgBlockLen];
  rc = ReadInto(block, kSlotFirstRead, bytes);
  if (rc != 0) return rc;
  SleepMs(kMemoryPauseMs);
  rc = ReadInto(block + kSlotFirstRead, decoder.blockLen - kSlotFirstRead, bytes + kSlotFirstRead);
  if (rc != 0) return rc;
  decoder.decode(*decoder.model, bytes);
  *settings = current;
  settings->HW_ID = desc.Type_Code;
  settings->HW_Version = desc.HW_Ver;
  settings->FW_Version = desc.FW_Ver;
  return 0;
}

// A log without a header is taken as hardware 1 and firmware 1.0, with a cleared tag.
void Loader::SetHeaderlessDesc(logFileDesc* desc, unsigned char type) {
  std::memset(desc->Tag, 0, sizeof desc->Tag);
  desc->HW_Ver = 1;
  desc->FW_Ver = 1.0f;
  desc->Type_Code = type;
  desc->Value24 = 0;
}

void Loader::EndTransfer() { m_transferIndex = kNoLog; }

// Any earlier transfer is dropped, the store is created, and the first step runs at once. Later
// steps come through ContinueLoadDataLog.
int Loader::StartLoadDataLog(unsigned index) {
  EndTransfer();
  if (index >= LogCount()) return kErrStoredLog;
  // The store is about to change: it no longer holds a finished log.
  m_transferredIndex = kNoLog;
  m_cursor = 0;
  m_headerFlag = false;
  int rc = m_store.CreateMMF();
  if (rc != 0) return rc;
  const uint32_t size = m_logSize[index];
  if (size <= kLogHeaderLen) return kErrLogTooShort;
  rc = Read_Loader_MM(m_logStart[index], kLogHeaderLen);
  if (rc != 0) return rc;
  // The descriptor comes from the log itself, so a log converts by its own
  // kind whether it was listed first or not.
  m_headerFlag = SetLogDescFromBuf(&m_desc[index], m_replyBuf) == 1;
  m_cursor = m_headerFlag ? kLogHeaderLen : 0;
  // A size wrapped by a descending table or a short bytes-used count
  // cannot fit the store: refuse it before anything is written.
  if (size - m_cursor > MMF_Handler::kDefaultSize ||
      uint64_t(m_logStart[index] & 0xFFFFFFu) + size > 0x1000000u)
    return kErrStoredLog;
  SleepMs(kMemoryPauseMs);
  m_transferIndex = index;
  return TransferStep();
}

int Loader::ContinueLoadDataLog(unsigned index) {
  if (m_transferIndex == kNoLog || index != m_transferIndex) return kErrStoredLog;
  return TransferStep();
}

// Each step reads up to kMemBlockMax bytes. The store offset leaves out the header, so with a
// header the first bytes after it land at offset 0. The step answers kStepMore until the whole log
// has been copied.
int Loader::TransferStep() {
  const unsigned index = m_transferIndex;
  const uint32_t size = m_logSize[index];
  const uint32_t n = std::min<uint32_t>(kMemBlockMax, size - m_cursor);
  int rc = Read_Loader_MM(m_logStart[index] + m_cursor, n);
  if (rc == 0) {
    SleepMs(kMemoryPauseMs);
    rc = m_store.MMF_Write(m_cursor - (m_headerFlag ? kLogHeaderLen : 0), m_replyBuf, n);
  }
  if (rc != 0) {
    // The next call must be a new start.
    EndTransfer();
    return rc;
  }
  m_cursor += n;
  if (m_cursor < size) return kStepMore;
  EndTransfer();
  // The headerless kind is read from the copied bytes, since no descriptor came with the log.
  if (!m_headerFlag) {
    // A log without a header names its kind in its settings block.
    unsigned char type = 0;
    if (m_store.MMF_Read(kHeaderlessTypeOffset, &type, 1) != 0) return kErrStoredLog;
    SetHeaderlessDesc(&m_desc[index], type);
  }
  m_transferredIndex = index;
  return 0;
}

// A model is built only for the log transferred last, and only for level and conductivity kinds.
// The size passed excludes the header that was skipped when copying.
Logger* Loader::SetFileLogger(unsigned index) {
  m_parsing.reset();
  if (index >= LogCount() || index != m_transferredIndex) return nullptr;
  const logFileDesc& desc = m_desc[index];
  const unsigned char* address = kModelAddress;
  switch (desc.Type_Code) {
    case kTypeLevel:
      // Unlike IdentifyLogHW, any hardware version from 3 up selects the new-generation model
      // here.
      if (desc.HW_Ver >= kNewGenHardware)
        m_parsing = std::make_unique<QZRII>(m_port, m_protocol, address, 1);
      else
        m_parsing = std::make_unique<QZRI>(m_port, m_protocol, address, 1);
      break;
    case kTypeConductivity:
      m_parsing = std::make_unique<CXQP>(m_port, m_protocol, address, 1);
      break;
    default:
      return nullptr;
  }
  // Both records get the descriptor's type and versions before parsing, since the model's layout
  // depends on them.
  for (LoggerSettings* s : {&m_parsing->CurrentSettings, &m_parsing->DataHeader}) {
    s->HW_ID = desc.Type_Code;
    s->HW_Version = desc.HW_Ver;
    s->FW_Version = desc.FW_Ver;
  }
  const uint32_t size = m_logSize[index] - (m_headerFlag ? kLogHeaderLen : 0);
  if (m_parsing->GetWQDRLog(m_store, size) < 0) {
    m_parsing.reset();
    return nullptr;
  }
  return m_parsing.get();
}
