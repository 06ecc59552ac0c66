#pragma once
// The decisions of a firmware upgrade and the texts of its information
// lines, as pure functions of the records the device and the image gave, so
// each rule can be checked without a device or a window.
#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "logger/Logger.h"
#include "logger/WQ_func.h"

// An image fits a logger when its type code and its hardware revision both
// fit (L the logger's record, F the image's): the types when equal, or
// L 0 with F 0xFF, or L 50 with F 0 or 0xFF; the hardware when equal or L 1
// with F 2.
bool ImageFitsLogger(const struct_Info_FLASH_param& logger, const struct_Info_FLASH_param& image);

// The lifetime values are cleared after the upgrade of a first-generation
// logger to the one version its type names (2.007 for 0, 50 and 0xFF, 2.003
// for 60, 1.005 for 30), when the image's major and minor are each at least
// the logger's.
bool LifetimeClearDue(const struct_Info_FLASH_param& logger, const struct_Info_FLASH_param& image);

// A new boot loader goes in when the image's is newer than the logger's, or
// the logger's reads 255.0 or more (an unfilled block).
bool NeedsNewBootLoader(float imageVersion, float loggerVersion);

// A logger in its boot application has its new boot loader verified when
// the image's version lies in 1.0 to 255.0.
bool VerifiesBootLoader(float imageVersion);

// The boot image for a logger of `type` and `hardware`, relative to the
// data folder ("Boot/..."); empty when the chosen image itself serves.
wxString BootImageName(uint8_t type, uint8_t hardware);

// The steps of the read-back sum: one per started 256 bytes of each program
// area of the map.
int ChecksumSteps(const Logger::FirmwareMap& map);

// "Firmware Version: " with three decimals and '.' whatever the locale.
wxString FirmwareVersionLine(float version);

// The "File Information" lines of an image's logger identity (type 29, a
// handheld image, reads its minor byte by the handheld rule).
std::vector<wxString> FileInfoLines(const struct_Info_FLASH_param& image);

// The "Datalogger Status" lines of a logger's identity.
std::vector<wxString> LoggerInfoLines(const struct_Info_FLASH_param& logger);

// The handheld unit's lines.
std::vector<wxString> LoaderInfoLines(const WQDR_FlashInfo& unit);

// `line` with the system's words for `code` after it when the code is an
// operating-system error ("...: Input/output error"), else as it stands.
wxString WithFailureCause(const wxString& line, int code);

// The line that ends a failed procedure, with its cause.
wxString FailureLine(int code);

// An identity block that reads erased: type and hardware both 0xFF, the
// mark of an identity update cut off between its erase and its write.
bool IdentityErased(uint8_t type, uint8_t hardware);

// After an identity update that failed, whether the block read back still
// names the device whose record the update kept: its hardware and type (and
// a logger's serial number, a unit's extra value) read as the kept record's,
// and its type and hardware are not both erased (0xFF). Only these fields
// are compared; whether the rest of the block is erased in part is not
// looked at. When it holds, the device has its record and the kept one is
// dropped, so that it cannot stand in for the next device whose block reads
// erased.
bool HoldsKeptIdentity(const struct_Info_FLASH_param& block, const struct_Info_FLASH_param& kept);
bool HoldsKeptIdentity(const WQDR_FlashInfo& block, const WQDR_FlashInfo& kept);

// Whether a kept logger record may be offered to a logger whose identity
// reply names the kind `replyId` ('O' a level logger, 'E' a conductivity
// logger; 0 when it gave none): a record of another kind is another
// logger's, and the image check would refuse it after its restore.
bool KeptRecordFitsReply(char replyId, uint8_t keptType);

// The question before a logger whose identity reads erased takes a record
// an earlier attempt kept: what would be restored, and, when the record was
// kept on another port than the device is on now, that port (`keptOn`;
// empty for the device's own port).
wxString RestoreIdentityQuestion(const struct_Info_FLASH_param& kept, const wxString& keptOn);

// The line once the user has taken a kept record, before it is written.
wxString TakenIdentityLine(const struct_Info_FLASH_param& kept);

// The handheld unit's question: the unit reports no serial number, so a
// record gives back only what neither image carries (hardware, type, extra
// value), and the question names those; the boot loader comes from the
// boot image whichever way the user answers.
wxString RestoreUnitIdentityQuestion(const WQDR_FlashInfo& kept, const wxString& keptOn);
wxString TakenUnitIdentityLine(const WQDR_FlashInfo& kept);

// The question before a unit whose identity reads erased, when no kept
// record was taken for it, is upgraded as it stands.
wxString UnitAsItStandsQuestion(const WQDR_FlashInfo& unit);

// The question before a unit whose identity reads erased goes on while the
// kept identities file cannot be read (`fileLine` names it and the reason).
wxString UnreadKeptFileQuestion(const wxString& fileLine);

// The unit's stop, after a No to one of these questions, before anything
// was written to it.
wxString UnitStoppedLine();

// The last line of a procedure the user stopped with a No: no failure of
// the device.
wxString StoppedByUserLine();

// The line once a kept record taken for the unit is written into it.
wxString RestoredUnitIdentityLine();

// The question before an identity update whose record the kept identities
// file could not take: `fileLine` names the file and the reason; `device`
// the device's name.
wxString UnsavedIdentityQuestion(const wxString& fileLine, const wxString& device);

// The question before the window closes while it holds a kept record the
// file could not take.
wxString UnsavedOnCloseQuestion(const wxString& fileLine);

// The handheld unit's name in lines and questions.
wxString UnitName();
