/*
 * Carries out one first-generation log's block reads and writes, range bookkeeping and record
 * conversion through caller-supplied read and write functions, a memory image or a handheld store.
 * SetLog checks a decoded header and resets the range to the whole log, Narrow may cut it, and the
 * transfer or load methods fill the scratch store through the LogLoader. Stored then sets how many
 * complete records conversion may read. Convert reads the record at the conversion cursor, offset
 * by the range's first index, and stamps it from the time-stamp table. The Codec callbacks let the
 * model decode and encode blocks while this class fetches and writes their bytes.
 */
#include "logger/models/firstgen/FirstGenLog.h"

#include <algorithm>
#include <cstring>

#include "datafiles/hex_file_handler.h"
#include "logger/LoggerLog.h"
#include "logger/models/common/BlockCodec.h"
#include "logger/models/common/RecordLayout.h"
#include "logger/models/common/TimeStampTable.h"
#include "platform/SettingsStore.h"
#include "platform/Time.h"

namespace {
// Result of a transfer or dump step that has more pieces to come; the last piece answers 0.
constexpr int kMore = 10;
// Also the answer for an invalid log, a record outside the range and a load that ended early.
constexpr int kOutside = -420;
constexpr int kSerialMismatch = -500;
constexpr int kTooShort = -700;
}  // namespace

// The loader shares the log's area and pause, so transferred pieces wrap and are paced like the
// block reads.
FirstGenLog::FirstGenLog(const FirstGenMap& map, LogArea area, uint32_t recordLength,
                         uint32_t limit, uint32_t pauseMs)
    : m_map(map),
      m_area(area),
      m_recordLength(recordLength),
      m_limit(limit),
      m_pauseMs(pauseMs),
      m_loader(area, pauseMs) {}

// Splits a read into pieces of at most kPieceMax bytes, pausing before each. For example, 458
// bytes read as 256 at address and then 202 at address + 256. Each piece's bytes are copied at
// once because the read's pointer is only good until the next command. A failing piece returns its
// code and leaves out partly filled.
int FirstGenLog::ReadPieces(const ReadFn& read, uint32_t address, uint32_t count, uint8_t* out) {
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = std::min(kPieceMax, count - done);
    SleepMs(m_pauseMs);
    const uint8_t* bytes = nullptr;
    const int rc = read(address + done, n, &bytes);
    if (rc != 0) return rc;
    std::memcpy(out + done, bytes, n);
    done += n;
  }
  return 0;
}

int FirstGenLog::ReadSettings(const ReadFn& read, uint8_t* out) {
  return ReadPieces(read, kSettingsAddr, m_map.settingsSpan, out);
}

int FirstGenLog::ReadHeader(const ReadFn& read, int slot, uint8_t* out) {
  // A bad slot is refused before any command is sent.
  if (slot < 0 || static_cast<uint32_t>(slot) >= kSlots) return -210;
  const uint32_t n = static_cast<uint32_t>(slot);
  const int rc = ReadPieces(read, m_map.blockSize * n, m_map.blockSize, out);
  if (rc != 0) return rc;
  // The backup header lands directly after the blockSize header bytes, the layout that the Codec
  // header callback takes.
  return ReadPieces(read, m_map.backupBase + kBackupSize * n, kBackupSize, out + m_map.blockSize);
}

int FirstGenLog::ReadNextBackup(const ReadFn& read, uint8_t statusSlot) {
  // The status slot is a character code and may name any of 256 slots; the
  // backup headers are 16.
  const uint32_t next = (statusSlot + 1u) % kSlots;
  uint8_t unused[kBackupSize];
  return ReadPieces(read, m_map.backupBase + kBackupSize * next, kBackupSize, unused);
}

// Writes the span in pieces of at most kPieceMax bytes, then mode byte 3 last after its own pause;
// a failed piece stops the write before the mode byte.
int FirstGenLog::WriteSettings(const WriteFn& write, const uint8_t* span, uint8_t mode3) {
  for (uint32_t done = 0; done < m_map.settingsSpan;) {
    const uint32_t n = std::min(kPieceMax, m_map.settingsSpan - done);
    SleepMs(m_pauseMs);
    const int rc = write(kSettingsAddr + done, span + done, n);
    if (rc != 0) return rc;
    done += n;
  }
  SleepMs(m_pauseMs);
  return write(kMode3Addr, &mode3, 1);
}

bool FirstGenLog::SerialMatches(const uint8_t* block, int32_t serial) {
  // The serial number sits in the block as a 24-bit value at kSerialAt.
  return BlockCodec::GetU24(block + kSerialAt) == static_cast<uint32_t>(serial);
}

int FirstGenLog::ImageSettings(hex_file_handler& file, uint8_t* out) {
  return file.ReadAddrhexData(kSettingsAddr, out, m_map.settingsSpan);
}

int FirstGenLog::ImageHeader(hex_file_handler& file, int slot, uint8_t* out) {
  if (slot < 0 || static_cast<uint32_t>(slot) >= kSlots) return -210;
  const uint32_t n = static_cast<uint32_t>(slot);
  const int rc = file.ReadAddrhexData(m_map.blockSize * n, out, m_map.blockSize);
  // The backup read is tried even when the header read failed; the header read's error is the one
  // returned.
  const int rc2 = file.ReadAddrhexData(m_map.backupBase + kBackupSize * n, out + m_map.blockSize,
                                       kBackupSize);
  return rc != 0 ? rc : rc2;
}

int FirstGenLog::StoreSettings(MMF_Handler& store, uint8_t* out) {
  // A handheld store opens with the settings span at offset 0.
  return store.MMF_Read(0, out, m_map.settingsSpan);
}

int FirstGenLog::StoreHeader(MMF_Handler& store, uint8_t* out) {
  // In the store the backup header comes before the data header, but out gets them in device
  // order, header first, so the Codec sees one layout from every source.
  const int rc = store.MMF_Read(m_map.StoreHeader(), out, m_map.blockSize);
  if (rc != 0) return rc;
  return store.MMF_Read(m_map.StoreBackup(), out + m_map.blockSize, kBackupSize);
}

// With the counts zeroed, ReadStored and Convert answer -420, and the loader drops any transfer
// under way.
void FirstGenLog::Invalidate() {
  m_valid = false;
  m_logRecords = 0;
  m_rangeCount = 0;
  m_recordsStored = 0;
  m_loader.Reset();
}

void FirstGenLog::SetFormat(uint32_t recordLength, uint32_t limit) {
  m_recordLength = recordLength;
  m_limit = limit;
}

void FirstGenLog::DecodeBackup(const uint8_t* b, FirstGenBackupHeader* out) { DecodeBackupHeader(b, *out); }

// CheckHeader answers the log's record count, or a negative value when the header fails its
// checks. Every later range, store and conversion count restarts from this header.
bool FirstGenLog::SetLog(const LoggerSettings& header, bool modeAccepted) {
  m_loader.Reset();
  m_recordsStored = 0;
  m_logStart = header.StartAddress;
  m_logEnd = header.EndAddress;
  const int64_t records = LogLoader::CheckHeader(m_area, header.StartAddress, header.EndAddress,
                                                 modeAccepted, header.NumLogs, m_limit,
                                                 m_recordLength);
  m_valid = records >= 0;
  m_logRecords = m_valid ? static_cast<uint32_t>(records) : 0;
  m_rangeCount = m_logRecords;
  m_rangeFirst = 0;
  m_rangeStart = m_logStart;
  m_convIndex = 0;
  return m_valid;
}

// Example: first 2 and last 5 with 6-byte records give a count of 4 and a start of logStart + 12,
// wrapped into the area. The offset is summed in 64 bits before Wrap, so a large index cannot
// overflow. Any bad bound leaves the range as it was.
int FirstGenLog::Narrow(int first, int last) {
  if (first < 0 || last < first || static_cast<uint32_t>(last) >= m_logRecords) return 0;
  m_rangeFirst = static_cast<uint32_t>(first);
  m_rangeCount = static_cast<uint32_t>(last - first) + 1;
  m_rangeStart = m_area.Wrap(uint64_t{m_logStart} + uint64_t{m_recordLength} * m_rangeFirst);
  return 1;
}

void FirstGenLog::Stored(int64_t bytes) {
  // Only whole records count: 20 bytes of 6-byte records give 3.
  m_recordsStored = bytes > 0 ? static_cast<uint32_t>(bytes / m_recordLength) : 0;
}

// Starts a device transfer of RangeBytes bytes from the range's start address; an invalid log
// resets the loader and sends no read.
int FirstGenLog::StartTransfer(const ReadFn& read) {
  m_recordsStored = 0;
  if (!m_valid) {
    m_loader.Reset();
    return kOutside;
  }
  const int rc = m_loader.Start(m_store, m_rangeStart, RangeBytes(), read);
  Stored(static_cast<int64_t>(m_loader.BytesStored()));
  return rc;
}

int FirstGenLog::ContinueTransfer(const ReadFn& read) {
  const int rc = m_loader.Continue(read);
  // After a failed read the stored count keeps the value from the last good step.
  if (rc == kMore || rc == 0) Stored(static_cast<int64_t>(m_loader.BytesStored()));
  return rc;
}

int64_t FirstGenLog::LoadFromImage(hex_file_handler& file, uint64_t size) {
  m_recordsStored = 0;
  if (!m_valid) return kOutside;
  // The image is read by device address from the range's start, not from the log's start.
  const int64_t got = m_loader.FromImage(m_store, file, m_rangeStart, size);
  if (got < 0) return got;
  Stored(got);
  // The range shrinks to the records the image really held, so conversion stops there.
  m_rangeCount = std::min(m_rangeCount, m_recordsStored);
  return got;
}

int FirstGenLog::LoadFromStore(MMF_Handler& source, uint32_t offset, uint32_t count) {
  m_recordsStored = 0;
  if (!m_valid) return kOutside;
  // At most RangeBytes bytes are taken however large count is. A short store still keeps the
  // records it gave, but answers -420.
  const uint64_t total = std::min<uint64_t>(RangeBytes(), count);
  const int64_t got = m_loader.FromStore(m_store, source, offset, total);
  if (got < 0) return static_cast<int>(got);
  Stored(got);
  const bool complete = static_cast<uint64_t>(got) >= RangeBytes();
  m_rangeCount = std::min(m_rangeCount, m_recordsStored);
  return complete ? 0 : kOutside;
}

int FirstGenLog::ReadStored(uint32_t k, uint8_t* out) {
  // k is bounded by both the stored and the range count; the store holds the range from its first
  // record, so record k sits at k × record length.
  if (!m_valid || k >= std::min(m_recordsStored, m_rangeCount)) return kOutside;
  return m_store.MMF_Read(k * m_recordLength, out, m_recordLength) == 0 ? 0 : kOutside;
}

// The cursor is a log index; its record sits at index - m_rangeFirst in the store. Any failure
// leaves the sample sized to the layout's channels with time 0, and answers the layout's error or
// -420.
int FirstGenLog::Convert(const RecordLayout& layout, const TimeStampTable& table,
                         const LoggerSettings& header, LoggerLog& item) {
  const uint32_t index = m_convIndex;
  const uint32_t stored = std::min(m_recordsStored, m_rangeCount);
  TimeStamp ts;
  int rc = kOutside;
  // Checking index >= m_rangeFirst first keeps index - m_rangeFirst from wrapping around.
  if (m_valid && index >= m_rangeFirst && table.Get(index, &ts))
    rc = layout.Convert(m_store, index - m_rangeFirst, stored, item, nullptr);
  else
    item.SetNumChannel(layout.channels);
  item.TimeStamp = rc == 0 ? ts.sec : 0;
  item.ms = rc == 0 ? ts.ms : 0;
  // Decimal places are copied only as far as the sample, its channel count and the header all
  // reach.
  for (size_t v = 0; v < item.Dp.size() && v < item.NumChannel && v < header.Channels.size(); ++v)
    item.Dp[v] = header.Channels[v].Dp;
  return rc;
}

// A dump offset at kDumpEnd means no dump is under way, so a step then answers 0 without a read.
int FirstGenLog::DumpStep(const ReadFn& read, uint8_t* block, uint32_t pauseMs) {
  if (m_dumpOffset >= kDumpEnd) return 0;
  const uint32_t length = std::min(kPieceMax, kDumpEnd - m_dumpOffset);
  if (pauseMs != 0) SleepMs(pauseMs);
  const uint8_t* bytes = nullptr;
  const int rc = read(m_dumpOffset, length, &bytes);
  // A failed read, or a missing buffer with a 0 result (answered as -420), ends the dump; later
  // steps answer 0 until BeginDump.
  if (rc != 0 || bytes == nullptr) {
    m_dumpOffset = kDumpEnd;
    return rc != 0 ? rc : kOutside;
  }
  std::memcpy(block, bytes, length);
  m_dumpOffset += length;
  // 0x42000 / 256 gives 1056 steps: 1055 answer 10 and the last answers 0.
  return m_dumpOffset < kDumpEnd ? kMore : 0;
}

// Only fixed mode 0 and schedule mode 2 get a table; any other mode clears it and answers false.
// At most kMaxSchedule schedule entries are copied.
bool FirstGenLog::GenerateTable(const LoggerSettings& header, uint32_t n, TimeStampTable* table) {
  LevelTiming t;
  if (header.SampleMode == 0) {
    t.mode = LevelTiming::Mode::kFixed;
  } else if (header.SampleMode == 2) {
    t.mode = LevelTiming::Mode::kSchedule;
  } else {
    table->Clear();
    return false;
  }
  TimingEntry entries[LoggerSettings::kMaxSchedule];
  const unsigned count = std::min<unsigned>(header.ScheduleCount, LoggerSettings::kMaxSchedule);
  for (unsigned i = 0; i < count; ++i)
    entries[i] = {header.Schedule[i].Rate, header.Schedule[i].Duration};
  t.start = header.StartTime;
  t.rate = header.SampleRate;
  t.schedule = entries;
  t.count = count;
  return table->GenerateTenMs(t, n);
}

bool FirstGenLog::StandardAccessCode(uint32_t* code) {
  // The same "tq" key the level logger's unlock reads.
  return SettingsStore::Instance().GetAccessCode("tq", code);
}

// Read, modify, write: encode patches the span read from the device, so the bytes it does not set
// keep their device values. The serial check comes before encode, so a mismatch writes nothing.
int FirstGenLog::WriteSettingsOver(const ReadFn& read, const WriteFn& write, const Codec& codec,
                                   int32_t serial, uint8_t mode3) {
  uint8_t span[kMaxHeaderBytes];
  int rc = ReadSettings(read, span);
  if (rc != 0) return rc;
  if (!SerialMatches(span, serial)) return kSerialMismatch;
  rc = codec.encode(span);
  if (rc != 0) return rc;
  return WriteSettings(write, span, mode3);
}

// ReadSettings pauses before each piece, and the pauses after the read and after the check leave
// two pauses before the caller's stop command.
int FirstGenLog::CheckBeforeStop(const ReadFn& read, int32_t serial) {
  uint8_t span[kMaxHeaderBytes];
  const int rc = ReadSettings(read, span);
  if (rc != 0) return rc;
  SleepMs(m_pauseMs);
  if (!SerialMatches(span, serial)) return kSerialMismatch;
  SleepMs(m_pauseMs);
  return 0;
}

int FirstGenLog::LoadDataHeader(const ReadFn& read, int slot, const Codec& codec) {
  uint8_t bytes[kMaxHeaderBytes];
  const int rc = ReadHeader(read, slot, bytes);
  if (rc != 0) return rc;
  // The header callback returns nothing, so 0 here means only that the bytes were read.
  codec.header(bytes);
  return 0;
}

int FirstGenLog::HexSettings(hex_file_handler& file, const Codec& codec) {
  uint8_t span[kMaxHeaderBytes];
  const int rc = ImageSettings(file, span);
  // A block the image does not hold whole is not decoded.
  return rc != 0 ? rc : codec.settings(span);
}

int FirstGenLog::HexDataHeader(int slot, hex_file_handler& file, const Codec& codec) {
  uint8_t bytes[kMaxHeaderBytes];
  const int rc = ImageHeader(file, slot, bytes);
  // Only a bad slot skips decoding. For any other image error the bytes are still decoded, and the
  // log is then invalidated.
  if (rc == -210) return rc;
  codec.header(bytes);
  // A header the image does not hold whole describes no log.
  if (rc != 0) Invalidate();
  return rc;
}

// The settings result is ignored; the header decides. The data load takes the log's whole span,
// and its own result does not change the 1.
int FirstGenLog::HexLog(int slot, hex_file_handler& file, const Codec& codec) {
  if (slot < 0 || static_cast<uint32_t>(slot) >= kSlots) return 0;
  HexSettings(file, codec);
  if (HexDataHeader(slot, file, codec) != 0 || !m_valid) return 0;
  LoadFromImage(file, LogSpan());
  return 1;
}

int FirstGenLog::WQDRSettings(MMF_Handler& store, const Codec& codec) {
  uint8_t span[kMaxHeaderBytes];
  const int rc = StoreSettings(store, span);
  return rc != 0 ? rc : codec.settings(span);
}

int FirstGenLog::WQDRDataHeader(MMF_Handler& store, const Codec& codec) {
  uint8_t bytes[kMaxHeaderBytes];
  const int rc = StoreHeader(store, bytes);
  if (rc != 0) return rc;
  codec.header(bytes);
  return 0;
}

int FirstGenLog::WQDRLog(MMF_Handler& store, uint32_t size, const Codec& codec) {
  // With blockSize and settingsSpan both 430, for example, the backup sits at 430, the header at
  // 458 and the data at 888. A size below 888 then gives -700, and the data gets size - 888 bytes.
  if (size < m_map.StoreData()) return kTooShort;
  if (size > store.Size()) return kOutside;
  int rc = WQDRSettings(store, codec);
  if (rc == 0) rc = WQDRDataHeader(store, codec);
  if (rc == 0) rc = WQDRData(store, size - m_map.StoreData());
  return rc;
}
