#pragma once
// Device memory of the second-generation level and rain loggers. Both
// families lay their memory out the same way; every address here is a device
// address as the memory read and write commands take it.
#include <cstdint>

#include "logger/Logger.h"
#include "logger/models/common/LogArea.h"

namespace ngmap {

// Sixteen header slots from address 0, 816 bytes apart; the first 480 bytes
// of a slot are the settings and data-header block of that log.
constexpr uint32_t kSlotStride = 816;
constexpr uint32_t kSlotCount = 16;
constexpr uint32_t kBlockSize = 480;
// Blocks travel as one full read and the remainder.
constexpr uint32_t kBlockFirstPart = 256;
constexpr uint32_t kBlockSecondPart = kBlockSize - kBlockFirstPart;

// One circular data area holds every log; it begins right behind slot 15.
constexpr uint32_t kDataFirst = 0x3300;
constexpr uint32_t kDataLast = 0x3DC7F;
constexpr uint32_t kDataEnd = kDataLast + 1;
constexpr uint32_t kDataSize = kDataEnd - kDataFirst;  // 240000

// Compression block table of the compressed level modes: a 16-bit count and
// one 16-bit length per block of 256 records, up to the diagnostic values.
constexpr uint32_t kCompTable = 0x3DC80;
constexpr uint32_t kCompTableLast = 0x3FB5F;
constexpr uint32_t kCompMaxBlocks = (kCompTableLast + 1 - (kCompTable + 2)) / 2;  // 3951
constexpr uint32_t kRecordsPerCompBlock = 256;

// Diagnostic values.
constexpr uint32_t kDiagMinTemp = 0x3FB60;
constexpr uint32_t kDiagMaxTemp = 0x3FB63;
constexpr uint32_t kDiagMaxPressure = 0x3FB66;
constexpr uint32_t kDiagMaxCond = 0x3FB69;
constexpr uint32_t kDiagLogCount = 0x3FB72;
constexpr uint32_t kLifetimeBytes = 12;  // the four extremes from kDiagMinTemp
constexpr uint32_t kLifetimeGuard = 0x3FB75;
constexpr uint32_t kBetaLedFlag = 0x3FB9F;

// The memory dump reads 0 to 0x3FFFF.
constexpr uint32_t kDumpSize = 0x40000;
constexpr uint32_t kDumpPiece = 256;

// Flash: image offsets count from the flash base.
constexpr uint32_t kFlashBase = 0x80000;
constexpr uint32_t kInfoMemA = 0x81000;
constexpr uint32_t kInfoMemB = 0x81040;
constexpr uint32_t kInfoMemHalf = 64;
constexpr uint32_t kPgmStart = 0x83100;
constexpr uint32_t kPgmEnd = 0x8EBFF;
constexpr uint32_t kPgmSectorFirst = 142;
constexpr uint32_t kPgmSectorLast = 235;
constexpr uint32_t kPgm2Start = 0x8FE00;
constexpr uint32_t kPgm2End = 0x9FFFF;
constexpr uint32_t kPgm2SectorFirst = 4;
constexpr uint32_t kPgm2SectorLast = 132;
constexpr uint32_t kBLStart = 0x8EC00;
constexpr uint32_t kBLEnd = 0x8FBFF;
constexpr uint32_t kBLSectorFirst = 134;
constexpr uint32_t kBLSectorLast = 141;
constexpr uint32_t kBLInfo = 0x8FB00;  // 256 bytes; version at 250/251, sum at 252
constexpr uint32_t kBLInfoSize = 256;
constexpr uint32_t kBLVersion = 0x8FBFA;
constexpr uint32_t kBLChecksum = 0x8FBFC;

// A log image as the handheld unit stores it: the settings block, the data
// header, then the log's data unwrapped.
constexpr uint32_t kStoreSettings = 0;
constexpr uint32_t kStoreDataHeader = 1504;
constexpr uint32_t kStoreData = 1984;
// A stored log too short to hold its two blocks.
constexpr int kShortStore = -700;
constexpr int kOutsideStore = -420;

// Whether a stored log of size bytes can be read from a store: 0, -700 when
// it cannot hold its blocks, -420 when it passes the store's end.
constexpr int CheckStoreLog(uint32_t size, uint32_t storeSize) {
  return size < kStoreData ? kShortStore : size > storeSize ? kOutsideStore : 0;
}

// The firmware map that replaces the root's default.
constexpr Logger::FirmwareMap kFirmwareMap = {
    kFlashBase, kPgmStart,  kPgmEnd, kPgmSectorFirst, kPgmSectorLast, kPgm2Start,    kPgm2End,
    kPgm2SectorFirst, kPgm2SectorLast, kBLStart, kBLEnd, kBLSectorFirst, kBLSectorLast};

// The circular data area as the shared log-area arithmetic sees it.
constexpr LogArea kArea{kDataFirst, kDataEnd};

}  // namespace ngmap

namespace ngmap {

// Result code of a status that names no header slot.
constexpr int kBadSlot = -210;

// The header slot the settings operations use: the current log's slot while
// the logger is started or waits for its start, else the slot the next log
// will take. The status carries the slot as one character, so a corrupt
// reply can name a slot past 15, whose "header" would be log data.
constexpr int HeaderSlot(uint8_t loggingState, uint8_t currentSlot) {
  if (currentSlot >= kSlotCount) return kBadSlot;
  if (loggingState != 0) return currentSlot;
  return currentSlot + 1 < int(kSlotCount) ? currentSlot + 1 : 0;
}

constexpr uint32_t SlotAddress(uint32_t slot) { return slot * kSlotStride; }

}  // namespace ngmap
