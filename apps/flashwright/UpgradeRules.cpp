/*
 * Pure upgrade rules and message texts for the flashing tool, computed only from the identity
 * records that the device and the image supply. The compatibility and lifetime checks compare type
 * codes, hardware revisions and firmware bytes. The boot-loader checks work on float versions, and
 * ChecksumSteps sizes the progress of the read-back sum from a firmware map. The remaining
 * functions build translated information lines and the yes/no questions for restoring a kept
 * identity. KeptPlace, LoggerIdentityText and UnitIdentityText are shared among those questions so
 * that they all describe a record the same way.
 */
#include "apps/flashwright/UpgradeRules.h"

#include <wx/intl.h>

#include "ui/DeviceFailure.h"
#include "ui/DeviceText.h"

namespace {

constexpr uint8_t kTypeUnfilled = 0xFF;
// Byte value of an erased cell; IdentityErased needs both type and hardware to read this.
constexpr uint8_t kErasedCell = 0xFF;
constexpr uint8_t kLastFirstGenHardware = 2;
// Loader versions at or above this read as an unfilled boot-loader block.
constexpr float kUnfilledBootLoader = 255.0f;
constexpr float kLowestVerifiedBootLoader = 1.0f;
// Bytes covered by one step of the read-back sum.
constexpr uint32_t kSumBlock = 256;
// Marked for extraction only; UnitName translates it at run time, so the language in force at each
// call is used.
const char* const kUnitName = wxTRANSLATE("IXA Field Console");
// The kinds of logger an identity reply names.
constexpr char kReplyLevel = 'O';
constexpr char kReplyConductivity = 'E';

// Hardware revisions 0 through kLastFirstGenHardware count as first generation.
bool FirstGeneration(uint8_t hardware) { return hardware <= kLastFirstGenHardware; }

// Equal codes always fit. A level logger also takes an unfilled image, and a petite logger takes a
// level or unfilled image. Any other pairing fails, including an unfilled logger with a typed
// image.
bool TypesFit(uint8_t logger, uint8_t image) {
  if (logger == image) return true;
  if (logger == kTypeLevel) return image == kTypeUnfilled;
  if (logger == kTypePetite) return image == kTypeLevel || image == kTypeUnfilled;
  return false;
}

// Not symmetric: logger revision 1 takes an image of revision 2, but logger 2 does not take image
// 1.
bool HardwareFits(uint8_t logger, uint8_t image) { return logger == image || (logger == 1 && image == 2); }

uint32_t Blocks(uint32_t first, uint32_t last) {
  if (last < first) return 0;
  // Widened to 64 bits so that a full 0..0xFFFFFFFF range (2^32 bytes) does not wrap to zero.
  const uint64_t bytes = uint64_t(last) - first + 1;
  return static_cast<uint32_t>((bytes + kSumBlock - 1) / kSumBlock);
}

wxString ModelLine(const struct_Info_FLASH_param& info) {
  return _("Model Number:") + DeviceText(info.Model, sizeof info.Model);
}

// Minor is read as thousandths, so major 2 with minor 7 gives 2.007, and minor 12 gives 2.012.
float Version(uint8_t major, uint8_t minor) { return major + minor / 1000.0f; }

// An erased identity never matches, even when the kept record is erased too, so an erased block is
// never taken for the kept device.
bool SameIdentity(uint8_t type, uint8_t hardware, uint8_t keptType, uint8_t keptHardware) {
  return !IdentityErased(type, hardware) && type == keptType && hardware == keptHardware;
}

}  // namespace

bool ImageFitsLogger(const struct_Info_FLASH_param& logger, const struct_Info_FLASH_param& image) {
  return TypesFit(logger.Type_Code, image.Type_Code) && HardwareFits(logger.HW_Rev, image.HW_Rev);
}

// Only first-generation loggers qualify, and only when the image lands exactly on the one step
// version for its type. Petite and unfilled loggers share the level step.
bool LifetimeClearDue(const struct_Info_FLASH_param& logger, const struct_Info_FLASH_param& image) {
  if (!FirstGeneration(logger.HW_Rev)) return false;
  // Major and minor are compared separately. For example, logger 1.009 against image 2.007 returns
  // false here, because minor 7 is below 9.
  if (image.FW_Major < logger.FW_Major || image.FW_Minor < logger.FW_Minor) return false;
  struct Step {
    uint8_t major, minor;
  };
  Step step{};
  switch (logger.Type_Code) {
    case kTypeLevel:
    case kTypePetite:
    case kTypeUnfilled: step = {2, 7}; break;
    case kTypeConductivity: step = {2, 3}; break;
    case kTypeRain: step = {1, 5}; break;
    // Type codes outside the listed ones never clear.
    default: return false;
  }
  return image.FW_Major == step.major && image.FW_Minor == step.minor;
}

bool NeedsNewBootLoader(float imageVersion, float loggerVersion) {
  // The unfilled test lets a blank block be replaced even when the image's version is not newer.
  return imageVersion > loggerVersion || loggerVersion >= kUnfilledBootLoader;
}

bool VerifiesBootLoader(float imageVersion) {
  // Both ends are inclusive, so 1.0 and 255.0 verify, while 0.x and anything above 255.0 do not.
  return imageVersion >= kLowestVerifiedBootLoader && imageVersion <= kUnfilledBootLoader;
}

wxString BootImageName(uint8_t type, uint8_t hardware) {
  const bool first = FirstGeneration(hardware);
  switch (type) {
    // Second-generation level and conductivity loggers share one boot image; only the first
    // generation has a per-type file.
    case kTypeLevel: return first ? "Boot/QZR_BOOT.ixf" : "Boot/APEX_Boot.ixf";
    case kTypeConductivity: return first ? "Boot/CXQ_BOOT.ixf" : "Boot/APEX_Boot.ixf";
    case kTypeUnfilled: return first ? "Boot/WQG_BOOT.cqf" : "Boot/APEX_Boot.cqf";
    // Petite, rain and any other code get an empty name.
    default: return wxString();
  }
}

// Sums the blocks of both program areas; an area whose end is below its start adds nothing.
int ChecksumSteps(const Logger::FirmwareMap& map) {
  return static_cast<int>(Blocks(map.pgmStart, map.pgmEnd) + Blocks(map.pgm2Start, map.pgm2End));
}

wxString FirmwareVersionLine(float version) {
  // FromCDouble ignores the locale, so the point is always '.'. For example, 2.007 prints as
  // "2.007".
  return _("Firmware Version: ") + wxString::FromCDouble(version, 3);
}

std::vector<wxString> FileInfoLines(const struct_Info_FLASH_param& image) {
  wxString type;
  // A petite image is labelled as the level model only when it is first generation; other petite
  // images, and rain or unknown types, leave the first line empty.
  if (image.Type_Code == kTypeLevel || (image.Type_Code == kTypePetite && FirstGeneration(image.HW_Rev)))
    type = _("Datalogger Type: IXA Q&ZR mini");
  else if (image.Type_Code == kTypeConductivity)
    type = _("Datalogger Type: EC Conductivity");
  // Loader images decode their version through WQDR_Version; every other type uses the major +
  // minor/1000 rule.
  const float version = image.Type_Code == kTypeLoader ? WQDR_Version(image.FW_Major, image.FW_Minor)
                                                       : Version(image.FW_Major, image.FW_Minor);
  // The first entry is always present, even when the type text is empty.
  return {type, ModelLine(image), FirmwareVersionLine(version)};
}

std::vector<wxString> LoggerInfoLines(const struct_Info_FLASH_param& logger) {
  wxString type;
  // Unlike the file lines, a petite logger is always labelled as the level model here, while
  // conductivity needs first generation.
  if (logger.Type_Code == kTypeLevel || logger.Type_Code == kTypePetite)
    type = _("Datalogger Type: IXA Q&ZR mini");
  else if (logger.Type_Code == kTypeConductivity && FirstGeneration(logger.HW_Rev))
    type = _("Datalogger Type: EC Conductivity");
  return {type, _("Serial Number: ") + wxString::Format("%d", static_cast<int>(logger.Serial)),
          ModelLine(logger), FirmwareVersionLine(Version(logger.FW_Major, logger.FW_Minor))};
}

std::vector<wxString> LoaderInfoLines(const WQDR_FlashInfo& unit) {
  return {UnitName(), _("Serial Number: ") + wxString::Format("%d", static_cast<int>(unit.Serial)),
          FirmwareVersionLine(unit.FW_Ver)};
}

wxString WithFailureCause(const wxString& line, int code) {
  const wxString cause = DeviceFailureCause(code);
  // An empty cause leaves the line untouched, with no trailing ": ".
  return cause.empty() ? line : line + ": " + cause;
}

wxString FailureLine(int code) {
  return WithFailureCause(wxString::Format(_("Firmware Update Failed (code %d)"), code), code);
}

// Both bytes must read 0xFF; one erased byte alone does not count.
bool IdentityErased(uint8_t type, uint8_t hardware) { return type == kErasedCell && hardware == kErasedCell; }

bool HoldsKeptIdentity(const struct_Info_FLASH_param& block, const struct_Info_FLASH_param& kept) {
  return SameIdentity(block.Type_Code, block.HW_Rev, kept.Type_Code, kept.HW_Rev) && block.Serial == kept.Serial;
}

bool HoldsKeptIdentity(const WQDR_FlashInfo& block, const WQDR_FlashInfo& kept) {
  // The unit record has no serial, so its Extra field takes the serial's place in the match.
  return SameIdentity(block.Type_Code, block.HW_Ver, kept.Type_Code, kept.HW_Ver) && block.Extra == kept.Extra;
}

bool KeptRecordFitsReply(char replyId, uint8_t keptType) {
  switch (replyId) {
    // An 'O' reply accepts any of the three level-family codes, including unfilled.
    case kReplyLevel: return keptType == kTypeLevel || keptType == kTypePetite || keptType == kTypeUnfilled;
    case kReplyConductivity: return keptType == kTypeConductivity;
    // A reply of another kind, or no kind (0), rejects nothing.
    default: return true;
  }
}

wxString UnitName() { return wxGetTranslation(kUnitName); }

namespace {
// Where the earlier attempt kept the record: this port, or the one named
// (a port name without the colon it ends in).
wxString KeptPlace(const wxString& keptOn) {
  // An empty name means the record came from the device's current port.
  if (keptOn.empty()) return _("on this port");
  wxString name = keptOn;
  // Drops a single trailing colon, so "COM3:" becomes "COM3"; a name without one is used
  // unchanged.
  if (name.EndsWith(":")) name.RemoveLast();
  return wxString::Format(_("on port %s"), name);
}

wxString LoggerIdentityText(const struct_Info_FLASH_param& kept) {
  // Model goes through DeviceText with its full field width; the numeric fields are cast to
  // unsigned to match %u.
  return wxString::Format(_("Serial Number: %u, Model Number: %s, Type: %u, Hardware: %u"),
                          static_cast<unsigned>(kept.Serial), DeviceText(kept.Model, sizeof kept.Model),
                          static_cast<unsigned>(kept.Type_Code), static_cast<unsigned>(kept.HW_Rev));
}

wxString UnitIdentityText(const WQDR_FlashInfo& unit) {
  return wxString::Format(_("Hardware Version: %u, Type: %u, Extra Value: %u"), static_cast<unsigned>(unit.HW_Ver),
                          static_cast<unsigned>(unit.Type_Code), static_cast<unsigned>(unit.Extra));
}
}  // namespace

wxString RestoreIdentityQuestion(const struct_Info_FLASH_param& kept, const wxString& keptOn) {
  return wxString::Format(_("Datalogger identity is erased. An earlier attempt %s kept the identity of %s. "
                            "Restore it into this Datalogger?"),
                          KeptPlace(keptOn), LoggerIdentityText(kept));
}

wxString TakenIdentityLine(const struct_Info_FLASH_param& kept) {
  return _("Kept identity taken for this Datalogger: ") + LoggerIdentityText(kept);
}

wxString RestoreUnitIdentityQuestion(const WQDR_FlashInfo& kept, const wxString& keptOn) {
  // UnitName appears three times in the format and is passed three times, in the same order as the
  // placeholders.
  return wxString::Format(_("%s identity is erased. An earlier attempt %s kept the identity of %s, %s. Give this "
                            "hardware version, type and extra value back to this %s? Its boot loader is written "
                            "from the boot image either way, and its firmware from the chosen image."),
                          UnitName(), KeptPlace(keptOn), UnitName(), UnitIdentityText(kept), UnitName());
}

wxString TakenUnitIdentityLine(const WQDR_FlashInfo& kept) {
  return wxString::Format(_("Kept identity taken for this %s: "), UnitName()) + UnitIdentityText(kept);
}

wxString UnitAsItStandsQuestion(const WQDR_FlashInfo& unit) {
  return wxString::Format(_("%s identity is erased and no kept identity was taken for it. Upgrade it as it "
                            "stands? Its boot loader is written from the boot image, and its identity as it "
                            "reads: %s."),
                          UnitName(), UnitIdentityText(unit));
}

wxString UnreadKeptFileQuestion(const wxString& fileLine) {
  // The file line comes first, separated from the question by a blank line.
  return fileLine + "\n\n" +
         wxString::Format(_("The %s's identity is erased, and a kept identity of it may be in this file. Go on "
                            "without the file? No stops with nothing written to the unit, so a retry once the "
                            "file can be read offers its records."),
                          UnitName());
}

wxString UnitStoppedLine() {
  return wxString::Format(_("Upgrade stopped before anything was written to the %s: its identity stays as it reads"),
                          UnitName());
}

wxString StoppedByUserLine() { return _("Firmware Update Stopped: the user answered No"); }

wxString RestoredUnitIdentityLine() {
  return wxString::Format(_("%s identity restored from the previous attempt"), UnitName());
}

wxString UnsavedIdentityQuestion(const wxString& fileLine, const wxString& device) {
  // The same device name fills both %s placeholders.
  return fileLine + "\n\n" +
         wxString::Format(_("The identity update erases the %s's identity before it writes the new one. Its "
                            "identity is now kept in this window only: if the update is interrupted and the "
                            "window is closed, the %s's identity could be lost. Go on with the identity update?"),
                          device, device);
}

wxString UnsavedOnCloseQuestion(const wxString& fileLine) {
  return fileLine + "\n\n" +
         _("This window holds a kept identity that the file could not take: closed, the window loses it, and a "
           "device left with its identity erased cannot have it back. Close the window all the same?");
}
