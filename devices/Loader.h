#pragma once
// Loader: the driver of the handheld data-transfer unit. It speaks the
// unit's command set over the link protocol, reaches the unit's 32-bit
// memory through a one-byte memory window (C and D carry address bits 23-0,
// L switches bits 31-24), reads and writes the unit's information memory,
// programs its firmware, and holds the unit's settings header, its ten
// settings templates and its table of stored logs, which it lists,
// transfers into a scratch store and hands to a model for conversion.
//
// The port and protocol belong to the owner (LoaderManager), which opens the
// port around each call. The parsing model that SetFileLogger makes belongs
// to the Loader: the next SetFileLogger replaces it.
//
// Results are int codes: 0; 10 another transfer step follows; -100 a call
// refused before anything is sent; the link's -200/-210/-220/-230; -250 a
// stored log or index refused; -570 a template that cannot be written;
// -700 a stored log too short; the scratch store's own codes. Nothing throws.
#include <cstdint>
#include <ctime>
#include <memory>

#include "logger/LoggerSettings.h"
#include "logger/WQ_func.h"
#include "logger/mmf_handler.h"

class CSerial;
class Protocols;
class Logger;
struct struct_K_cmd_param;

// The unit's settings header (154 bytes at 0x01000000, counters little-endian).
struct WQDR_Settings {
  uint16_t LogCount;
  uint32_t BytesUsed;
  uint8_t Fields16[6];  // bytes 16-21, read and written as they are
  uint8_t Value24[3];   // bytes 150-152, read, never written
  uint8_t Byte153;
};

// What the 32-byte header of a stored log (or its defaults) says.
struct logFileDesc {
  char Tag[4];
  uint8_t HW_Ver;
  uint8_t Type_Code;
  float FW_Ver;
  uint32_t Value24;
};

class Loader {
 public:
  static constexpr int kErrRefused = -100;
  static constexpr int kErrReply = -210;
  static constexpr int kErrNoPort = -220;
  static constexpr int kErrStoredLog = -250;
  static constexpr int kErrInvalidInput = -570;
  static constexpr int kErrLogTooShort = -700;
  static constexpr int kStepMore = 10;

  static constexpr uint32_t kBufSize = 312;
  static constexpr uint32_t kMemBlockMax = 256;
  static constexpr unsigned kSlots = 10;
  static constexpr unsigned kTagLen = 8;
  static constexpr uint32_t kDftLen = 435;
  static constexpr unsigned kMaxLogs = 1227;
  static constexpr uint32_t kClockTextLen = 19;

  // Unit addresses.
  static constexpr uint32_t kWindowBase = 0x01000000;
  static constexpr uint32_t kHeaderAddr = 0x01000000;
  static constexpr uint32_t kHeaderLen = 154;
  static constexpr uint32_t kLogEraseLen = 6;
  static constexpr uint32_t kDftCountAddr = 0x0100009A;
  static constexpr uint32_t kDftFirstAddr = 0x0100009B;
  static constexpr uint32_t kLogTableAddr = 0x01001199;
  static constexpr uint32_t kTablePieceMax = 255;  // 85 addresses
  static constexpr uint32_t kInfoAddr = 0x01200000;
  static constexpr uint32_t kInfoLen = 256;
  static constexpr uint32_t kPgmFirst = 0x01000000;
  static constexpr uint32_t kPgmEnd = 0x011F0000;  // one past the last image address taken
  static constexpr uint32_t kPgmShift = 0x10000;   // image address to unit address
  static constexpr uint8_t kInfoSector = 39;
  static constexpr uint32_t kLogHeaderLen = 32;
  static constexpr uint32_t kLogProbeLen = 96;
  // Where a log without a header holds its type code (its settings block's
  // hardware id).
  static constexpr uint32_t kHeaderlessTypeOffset = 41;

  // Fixed waits and link settings (ms).
  static constexpr uint32_t kWindowPauseMs = 10;
  static constexpr uint32_t kMemoryPauseMs = 10;
  static constexpr uint32_t kBlockPauseMs = 50;
  static constexpr uint32_t kFirstDelayMs = 300;
  static constexpr uint8_t kIdentityRetry = 2;
  static constexpr uint32_t kIdentityDelayMs = 30;
  static constexpr uint8_t kAfterIdentityRetry = 3;
  static constexpr uint32_t kAfterIdentityDelayMs = 300;
  static constexpr uint32_t kInfoEraseTimeoutMs = 2000;
  static constexpr uint32_t kAfterInfoEraseTimeoutMs = 500;

  Loader();
  Loader(CSerial* port, Protocols* protocol, unsigned char* address, unsigned char length);
  ~Loader();
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  // ---- command set ----
  int LoaderInfo(struct_K_cmd_param* info);
  int Read_Loader_Date(tm* time);
  int Read_Loader_Date(unsigned* seconds);
  // text: room for 20 bytes.
  int Read_Loader_Date(char* text);
  int Write_Loader_Date(char* text);
  int SwichMSAddrByte(unsigned char window);
  int Read_Loader_MM(unsigned address, unsigned n);
  int Write_Loader_MM(unsigned address, unsigned n);
  int LoaderBootstrap(bool fromApplication);
  int LoaderBootstrap();
  int LoaderApp();
  int Erase_Loader_Flash(unsigned char first, unsigned char last);
  int UnlockPassword(unsigned code, char* mode);
  int Loader_Selftest(unsigned char* data, unsigned char n);

  // ---- plain members ----
  void SetComPort(CSerial* port) { m_port = port; }
  void SetProtocol(Protocols* protocol) { m_protocol = protocol; }
  void SetComDelay(unsigned ms);
  void SetAddr(unsigned char* address, unsigned char n);
  const unsigned char* GetAddr() const { return m_address; }
  unsigned char* Logger_buf_ptr() { return m_replyBuf; }
  unsigned Logger_buf_len() const { return m_replyLength; }
  unsigned char* Param_buf_ptr() { return m_paramBuf + 4; }
  // The remembered window; 0 = the next access switches.
  unsigned char MemoryWindow() const { return m_window; }
  void ResetMemoryWindow() { m_window = 0; }

  // ---- information memory and firmware ----
  int Erase_Loader_Log();
  int Read_Loader_Info_mem(WQDR_FlashInfo* info);
  int SendInfoMem(WQDR_FlashInfo* info);
  int UpdateFWinfo(WQDR_FlashInfo* info);
  int Start_FW_Pgm();
  // Writes the part of the record that lies in the firmware memory (see
  // FirmwarePart); a record wholly outside it is skipped with 0.
  int Load_FW_Pgm(unsigned address, char* data, unsigned n);
  int End_FW_Pgm();

  // The image addresses [first, end) of an n-byte record at `address` that
  // lie in the firmware memory (kPgmFirst to kPgmEnd): what Load_FW_Pgm
  // writes of it, and what an image check holds it against. Empty (first
  // == end) for a record wholly outside; 64 bits, so no end wraps round.
  struct FirmwareSpan {
    uint64_t first;
    uint64_t end;
    bool Empty() const { return first >= end; }
  };
  static FirmwareSpan FirmwarePart(unsigned address, unsigned n);

  // ---- settings header and templates ----
  int LoadSettings();
  int WriteSettings();
  unsigned UsedMemInBytes() const { return m_settings.BytesUsed; }
  WQDR_Settings& Settings() { return m_settings; }
  unsigned char DFTCount() const { return m_dftCount; }
  int LoadAllDFT();
  // 0, or -250 for a slot above 9.
  int LoadDFT(unsigned char slot, unsigned char* data);
  int SendAllDFT();
  // false, writing nothing else, for an empty slot (tag's first byte 0), a
  // slot above 9, or a template that has no type code or whose threshold
  // cannot be stored.
  bool SendDFT(unsigned char slot, unsigned char* data);
  // The slot's tag (8 bytes) and settings; null above slot 9.
  unsigned char* DFTTag(unsigned slot) { return slot < kSlots ? m_tags[slot] : nullptr; }
  LoggerSettings* DFTSettings(unsigned slot) { return slot < kSlots ? &m_dft[slot] : nullptr; }

  // ---- stored logs ----
  int LoadLogAddressTable();
  // Logs the table holds: the header's count, at most 1227.
  unsigned LogCount() const;
  const logFileDesc* LogDesc(unsigned index) const { return index < kMaxLogs ? &m_desc[index] : nullptr; }
  uint32_t LogStart(unsigned index) const { return index < kMaxLogs ? m_logStart[index] : 0; }
  uint32_t LogSize(unsigned index) const { return index < kMaxLogs ? m_logSize[index] : 0; }
  int IdentifyLogHW(unsigned index, LoggerSettings* settings);
  int SetLogDescFromBuf(logFileDesc* desc, unsigned char* data);
  int StartLoadDataLog(unsigned index);
  int ContinueLoadDataLog(unsigned index);
  // The model of the last stored log transferred completely (index must be
  // that log), its settings, data header and data read from the scratch
  // store; null for another index, an unfinished transfer, a log no model
  // converts, or a log the model refuses. The object is the Loader's until
  // the next call.
  Logger* SetFileLogger(unsigned index);
  MMF_Handler& Store() { return m_store; }

 private:
  int Exchange(char letter, const unsigned char* params, unsigned length);
  int SwitchWindowFor(unsigned address);
  // E into text; -210 when fewer than 19 characters came.
  int ReadWholeClock(char* text);
  bool LayOutMemoryCommand(unsigned address, unsigned n);
  int ReadInto(unsigned address, unsigned n, unsigned char* out);
  int WritePending();
  // Reads the information memory back; *erased when every byte reads 0xFF.
  int InfoMemErased(bool* erased);
  // The information memory that holds info: kInfoLen bytes into block.
  static void LayOutInfoMem(const WQDR_FlashInfo& info, unsigned char* block);
  // Reads the information memory back; *same when it holds info as written.
  int InfoMemHolds(const WQDR_FlashInfo& info, bool* same);
  int GatherPiece(uint32_t address, const unsigned char* bytes, uint32_t n);
  int TransferStep();
  void EndTransfer();
  static void SetHeaderlessDesc(logFileDesc* desc, unsigned char type);
  bool TemplateWritable(const LoggerSettings& settings) const;

  WQDR_Settings m_settings{};
  unsigned char m_dftCount = 0;
  unsigned char m_tags[kSlots][kTagLen] = {};
  LoggerSettings m_dft[kSlots];
  logFileDesc m_desc[kMaxLogs]{};
  uint32_t m_logStart[kMaxLogs]{};
  uint32_t m_logSize[kMaxLogs]{};
  std::unique_ptr<Logger> m_parsing;
  unsigned char m_address[3] = {0xFF, 0, 0};
  unsigned char m_addressLength = 1;
  unsigned char m_paramBuf[kBufSize] = {};
  uint32_t m_paramLength = 0;
  unsigned char m_replyBuf[kBufSize] = {};
  uint32_t m_replyLength = 0;
  CSerial* m_port = nullptr;
  Protocols* m_protocol = nullptr;
  unsigned char m_window = 0;
  uint32_t m_pendingAddr = 0;
  uint32_t m_nextAddr = 0;
  uint32_t m_cursor = 0;
  bool m_headerFlag = false;
  MMF_Handler m_store;
  // The transfer under way, and the log the store holds completely.
  static constexpr unsigned kNoLog = ~0u;
  unsigned m_transferIndex = kNoLog;
  unsigned m_transferredIndex = kNoLog;
};
