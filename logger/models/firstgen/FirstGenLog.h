#pragma once
// One first-generation log as the conductivity and rain loggers hold it: the
// backup header of its data header, the download range, the scratch store
// the records land in, and the conversion cursor. It does no device I/O:
// the model asks it which piece to read next and hands it the bytes, so the
// same range, wrap and bound rules serve the device, a memory image and a
// handheld store.
#include <cstdint>
#include <functional>

#include "logger/LoggerSettings.h"
#include "logger/mmf_handler.h"
#include "logger/models/firstgen/FirstGenMap.h"
#include "logger/models/common/BackupHeader.h"
#include "logger/models/common/LogArea.h"
#include "logger/models/common/LogLoader.h"

class hex_file_handler;
class LoggerLog;
class TimeStampTable;
struct RecordLayout;

// The conductivity and rain loggers keep the level logger's 28-byte backup
// headers.
using FirstGenBackupHeader = struct_BU_Hdr;
using struct_CXQP_BU_Hdr = struct_BU_Hdr;
using struct_DQ_BU_Hdr = struct_BU_Hdr;

class FirstGenLog {
 public:
  static constexpr uint32_t kBackupSize = 28;
  static constexpr uint32_t kSlots = 16;
  static constexpr uint32_t kPieceMax = 256;
  // The memory dump reads device addresses 0 to 0x41FFF.
  static constexpr uint32_t kDumpEnd = 0x42000;

  static constexpr uint32_t kSettingsAddr = 0x40000;
  // The settings byte the block's mode byte 3 is kept in.
  static constexpr uint32_t kMode3Addr = 0x41FFD;
  static constexpr uint32_t kSerialAt = 36;
  // A data header and its backup header, or a settings span, as one buffer
  // holds them.
  static constexpr uint32_t kMaxHeaderBytes = 472 + kBackupSize;

  FirstGenLog(const FirstGenMap& map, LogArea area, uint32_t recordLength, uint32_t limit,
              uint32_t pauseMs);
  const FirstGenMap& Map() const { return m_map; }

  void SetFormat(uint32_t recordLength, uint32_t limit);
  uint32_t RecordLength() const { return m_recordLength; }
  uint32_t Limit() const { return m_limit; }
  const LogArea& Area() const { return m_area; }

  static void DecodeBackup(const uint8_t* bytes, FirstGenBackupHeader* out);
  void SetBackupHeader(const uint8_t* bytes) { DecodeBackup(bytes, &m_backup); }
  const FirstGenBackupHeader& BackupHeader() const { return m_backup; }

  // Takes a decoded data header: the log is valid when its start and end
  // lie in the area, its mode is one the model converts and its record
  // count is within the limit. The range becomes the whole log, cut to the
  // records that lie between start and end. An invalid log has an empty
  // range and answers -420 to a transfer and a conversion.
  bool SetLog(const LoggerSettings& header, bool modeAccepted);
  bool Valid() const { return m_valid; }

  // Narrows the range to records a..b of the log: 1, or 0 with the range
  // unchanged when the range is bad.
  int Narrow(int first, int last);
  uint32_t RangeCount() const { return m_rangeCount; }
  uint32_t RangeFirst() const { return m_rangeFirst; }
  uint32_t RangeStart() const { return m_rangeStart; }
  // Bytes of the range (count × record length).
  uint64_t RangeBytes() const { return uint64_t{m_rangeCount} * m_recordLength; }

  // A device read: address and length in, the bytes read out (valid until
  // the next command).
  using ReadFn = LogLoader::Reader;
  using WriteFn = std::function<int(uint32_t address, const uint8_t* bytes, uint32_t length)>;

  // Block reads and writes, in pieces of at most 256 bytes, each command
  // after the family's pause; the first failing command's result ends them.
  // The settings span at 0x40000 into out (settingsSpan bytes).
  int ReadSettings(const ReadFn& read, uint8_t* out);
  // Data header n and its backup header into out (blockSize + 28 bytes);
  // -210 without a read for a slot beyond 15.
  int ReadHeader(const ReadFn& read, int slot, uint8_t* out);
  // The backup header behind the status slot's, read and not decoded.
  int ReadNextBackup(const ReadFn& read, uint8_t statusSlot);
  // The settings span back to 0x40000, then mode byte 3 to its own byte.
  int WriteSettings(const WriteFn& write, const uint8_t* span, uint8_t mode3);
  static bool SerialMatches(const uint8_t* block, int32_t serial);

  // The same blocks from a memory image (0 or -420 with the tail 0xFF) and
  // from a handheld store (0 or the store's error).
  int ImageSettings(hex_file_handler& file, uint8_t* out);
  int ImageHeader(hex_file_handler& file, int slot, uint8_t* out);
  int StoreSettings(MMF_Handler& store, uint8_t* out);
  int StoreHeader(MMF_Handler& store, uint8_t* out);
  // Marks the log invalid (a header that could not be read whole).
  void Invalidate();

  // The model's side of the block operations: decode the settings span into
  // CurrentSettings, decode a data header with its backup header (and build
  // the model's table), encode CurrentSettings over a span read first.
  struct Codec {
    std::function<int(const uint8_t* span)> settings;
    std::function<void(const uint8_t* headerAndBackup)> header;
    std::function<int(uint8_t* span)> encode;
  };
  // The settings operations both families run alike: a serial number that
  // differs from the record's gives -500 and nothing is written or sent.
  int WriteSettingsOver(const ReadFn& read, const WriteFn& write, const Codec& codec,
                        int32_t serial, uint8_t mode3);
  // The check before the stop command: 0 when the stop may be sent.
  int CheckBeforeStop(const ReadFn& read, int32_t serial);
  int LoadDataHeader(const ReadFn& read, int slot, const Codec& codec);
  // The same from a memory image and a handheld store of size bytes.
  int HexSettings(hex_file_handler& file, const Codec& codec);
  int HexDataHeader(int slot, hex_file_handler& file, const Codec& codec);
  // 1 when the log's data was loaded, 0 when its header describes no log.
  int HexLog(int slot, hex_file_handler& file, const Codec& codec);
  int WQDRSettings(MMF_Handler& store, const Codec& codec);
  int WQDRDataHeader(MMF_Handler& store, const Codec& codec);
  int WQDRData(MMF_Handler& store, uint32_t size) { return LoadFromStore(store, m_map.StoreData(), size); }
  // -700 for a store too short to hold its header, -420 for a size beyond
  // the store.
  int WQDRLog(MMF_Handler& store, uint32_t size, const Codec& codec);
  // Device transfer of the range, a pause before every read: 10 while more
  // follows, 0 at the end, -420 for an invalid log (no read), or the failed
  // read's error, after which the next call must be a new start. An empty
  // range ends at once without a read.
  int StartTransfer(const ReadFn& read);
  int ContinueTransfer(const ReadFn& read);

  // Loads size bytes from the range's start out of a memory image by device
  // address, wrapping at the area's end, as the split asks for them (the
  // whole log takes its span, start to end). Answers the bytes taken, fewer
  // when the image ends early; -420 for an invalid log; or a store error.
  // Only complete records of the range that the image really holds are
  // offered for conversion, and the range is cut to them.
  int64_t LoadFromImage(hex_file_handler& file, uint64_t size);
  // The same from a handheld store (count bytes of unwrapped data at
  // offset): 0, -420 for an invalid log or a store that ends early, or a
  // store error.
  int LoadFromStore(MMF_Handler& source, uint32_t offset, uint32_t count);
  // Bytes the last transfer or image load took from its source.
  uint64_t BytesRead() const { return m_loader.BytesRead(); }
  // Bytes of the log from its start to its end address inclusive, across
  // the wrap; the whole area and one byte when they coincide.
  uint64_t LogSpan() const { return m_area.Span(m_logStart, m_logEnd); }

  // Records in the scratch store that conversion may read.
  uint32_t RecordsStored() const { return m_recordsStored; }
  // Reads the k-th stored record of the range (record length bytes): 0, or
  // -420 when it was not stored.
  int ReadStored(uint32_t k, uint8_t* out);

  // Converts the record at the conversion cursor: values by the layout,
  // time from the table entry of its log index, decimal places from the
  // header's channels. -420 (sample zeroed, sized to the layout) when the
  // record is outside the range, not stored or has no table entry.
  int Convert(const RecordLayout& layout, const TimeStampTable& table,
              const LoggerSettings& header, LoggerLog& item);
  MMF_Handler& Store() { return m_store; }

  // One memory-dump step into block (256 bytes): the first without a pause,
  // each further one after pauseMs. 10 while more follows, 0 with the last
  // block, or the read's error (the next call must be a new start).
  void BeginDump() { m_dumpOffset = 0; }
  int DumpStep(const ReadFn& read, uint8_t* block, uint32_t pauseMs);

  // Builds the 10 ms-unit time-stamp table of a data header's n records:
  // fixed interval in mode 0, schedule in mode 2, none in any other mode.
  static bool GenerateTable(const LoggerSettings& header, uint32_t n, TimeStampTable* table);

  // The first-generation standard access code from the settings store;
  // false when it is missing.
  static bool StandardAccessCode(uint32_t* code);

  // Conversion cursor (a log index).
  uint32_t ConvIndex() const { return m_convIndex; }
  void SetConvIndex(uint32_t index) { m_convIndex = index; }

 private:
  void Stored(int64_t bytes);

  int ReadPieces(const ReadFn& read, uint32_t address, uint32_t count, uint8_t* out);

  FirstGenMap m_map;
  LogArea m_area;
  uint32_t m_recordLength;
  uint32_t m_limit;
  uint32_t m_pauseMs;
  FirstGenBackupHeader m_backup;
  MMF_Handler m_store;
  LogLoader m_loader;
  bool m_valid = false;
  uint32_t m_logStart = 0;   // the data header's start address
  uint32_t m_logEnd = 0;     // and its end address
  uint32_t m_logRecords = 0;  // records of the whole log that lie in its span
  uint32_t m_rangeCount = 0;
  uint32_t m_rangeFirst = 0;
  uint32_t m_rangeStart = 0;
  uint32_t m_recordsStored = 0;
  uint32_t m_convIndex = 0;
  uint32_t m_dumpOffset = kDumpEnd;  // no dump under way
};
