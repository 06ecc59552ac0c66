/*
 * Builds, saves, loads and walks the XML data file of a logger log: a root element holding
 * instrument info, the log's data header with one block per channel, an optional compensation
 * block and a "Data" element of numbered "Log" samples. The writers grow the tree held in m_doc:
 * CreateXmlFile first, then WriteXmlSettings (false, then true, which opens "Data"), then
 * WriteXmlData per sample and SaveToFile. The readers start from OpenXmlFile, which loads the file
 * and takes the next sample id from the last one; ReadXMLSettings fills the settings and puts the
 * cursor on the first sample, and ReadXmlData or GetLoggerData walk on from there. m_root and
 * m_cursor point into m_doc, and m_cursor serves both sides: on "Data" it is where new samples go,
 * on a "Log" it is the next sample to read.
 */
#include "datafiles/xml_file_handler.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "datafiles/XmlSettingsBlocks.h"
#include "datafiles/xml_common.h"
#include "logger/CQ_Utility.h"

namespace {
constexpr int kOk = 0;
constexpr int kNoArgument = -10;
constexpr int kCannotLoad = -400;
constexpr int kNoCompensation = -470;
constexpr int kOtherLogger = -500;

constexpr char kRootName[] = "Body_xtq";
constexpr char kCreatedBy[] = "Tidemarker Software Version 4";
constexpr char kInstrumentInfo[] = "Instrument_info";
constexpr char kDataHeader[] = "Instrument_info_data_header";
constexpr char kCompensation[] = "Compensation_info";
constexpr char kData[] = "Data";
constexpr char kDateFormat[] = "Y/M/D";
constexpr char kTimeFormat[] = "H:m:S";
constexpr char kStampFormat[] = "Y/M/D H:m:S";
// The joined "Y/M/D H:m:S" of a sample.
constexpr size_t kStampLen = 19;
// ModelNum may fill its whole array without a NUL; giving XmlText the array size keeps it from
// reading past the field.
constexpr size_t kModelLen = sizeof(LoggerSettings::ModelNum);
// One byte is left for the terminator, so a parameter name taken from the file always fits
// ChParam::Name with its NUL.
constexpr size_t kParamNameLen = sizeof(ChParam::Name) - 1;
constexpr long kMsPerSecond = 1000;

// FormatStr fills a fixed 32-byte buffer; the formats used here are all far shorter.
std::string DateText(uint32_t seconds, const char* format) {
  char text[32];
  FormatStr(seconds, text, format);
  return text;
}

// Blocks count from 1: index 0 gives "Ch1_data_header" here and "ch1_compensated" below, note the
// different case.
std::string ChannelBlockName(size_t index) { return CFormat("Ch%d_data_header", static_cast<int>(index + 1)); }
std::string CompensatedName(size_t index) { return CFormat("ch%d_compensated", static_cast<int>(index + 1)); }

// Every channel loop uses this bound, so neither a NumChannel above the vector's size nor one
// below it makes a loop index past Channels.
size_t ChannelsHeld(const LoggerSettings& s) { return std::min<size_t>(s.NumChannel, s.Channels.size()); }

// The integer at the start of a text: false when there is none.
bool ParseInteger(const char* text, int64_t* value) {
  if (text == nullptr) return false;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (end == text) return false;
  *value = v;
  return true;
}

// The value index of a sample child "ch1".."ch6", or -1 for any other
// channel name ("ch7", "ch10", "chx").
int ValueIndex(const std::string& name) {
  // Only the part after the first two characters is checked, so the caller must test the "ch"
  // prefix first. "ch3" gives n = 3 and index 2; "ch12" gives 12, which is refused when above
  // kMaxValues.
  if (name.size() < 3 || name.size() > 4) return -1;
  int n = 0;
  for (size_t i = 2; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    n = n * 10 + (name[i] - '0');
  }
  return n >= 1 && n <= xml_file_handler::kMaxValues ? n - 1 : -1;
}

// Puts a new text in place of the element's first child, or appends one when
// the element is empty.
void ReplaceText(TiXmlElement* element, const std::string& text) {
  // ReplaceChild and InsertEndChild link copies, so the local node may go out of scope.
  const TiXmlText node(text);
  if (element->FirstChild() != nullptr)
    element->ReplaceChild(element->FirstChild(), node);
  else
    element->InsertEndChild(node);
}

// Every child of that name is changed, not only the first; a null parent (a missing block) changes
// nothing.
void ReplaceTexts(TiXmlElement* parent, const char* name, const std::string& text) {
  if (parent == nullptr) return;
  for (TiXmlElement* e = parent->FirstChildElement(name); e != nullptr; e = e->NextSiblingElement(name))
    ReplaceText(e, text);
}
}  // namespace

xml_file_handler::xml_file_handler()
    : m_root(nullptr), m_cursor(nullptr), m_nextId(0), m_maxFileBytes(kMaxFileBytes) {}

xml_file_handler::~xml_file_handler() = default;

void xml_file_handler::FillSpace(char* text, char c) { XmlFillSpace(text, c); }

void xml_file_handler::FillSym(char* text, char c) { XmlFillSym(text, c); }

// Root and cursor point into the tree that Clear frees, so they are dropped with it; the next id
// starts again at 0.
void xml_file_handler::Reset() {
  m_doc.Clear();
  m_doc.ClearError();
  m_root = nullptr;
  m_cursor = nullptr;
  m_nextId = 0;
}

TiXmlElement* xml_file_handler::DataElement() const {
  return m_root != nullptr ? m_root->FirstChildElement(kData) : nullptr;
}

// The first "Compensation_info", inserted before "Data" when there is none;
// null without "Data".
TiXmlElement* xml_file_handler::CompensationInfo() {
  TiXmlElement* data = DataElement();
  if (data == nullptr) return nullptr;
  // The first existing block is reused even when it stands after "Data", since the readers look at
  // the first one alone.
  if (TiXmlElement* comp = m_root->FirstChildElement(kCompensation)) return comp;
  // Placing the block in front of "Data" keeps the compensation data ahead of the samples in the
  // printed file.
  return m_root->InsertBeforeChild(data, TiXmlElement(kCompensation))->ToElement();
}

// ---- Writing ----

int xml_file_handler::CreateXmlFile() {
  Reset();
  XmlAddDeclaration(m_doc);
  // The root must follow the declaration: RootElement, which every reader uses, finds the first
  // element of the document.
  m_root = m_doc.InsertEndChild(TiXmlElement(kRootName))->ToElement();
  XmlAppendFileInfo(m_root, kCreatedBy);
  return kOk;
}

void xml_file_handler::AppendInstrumentInfo(TiXmlElement* parent, const LoggerSettings& s) {
  TiXmlElement* info = parent->InsertEndChild(TiXmlElement(kInstrumentInfo))->ToElement();
  XmlAppendText(info, "Instrument_type", XmlInstrumentType(s));
  XmlAppendText(info, "Model_number", XmlText(s.ModelNum, kModelLen));
  XmlAppendText(info, "Instrument_state", "Stopped");
  XmlAppendText(info, "Serial_number", CFormat("%7d", s.SerialNum));
  XmlAppendText(info, "Battery_level", CFormat("%2d", s.BatteryLevel));
  XmlAppendText(info, "Channel", CFormat("%d", s.NumChannel));
  XmlAppendText(info, "Firmware", CFormat("%.3f", static_cast<double>(s.FW_Version)));
}

void xml_file_handler::AppendDataHeader(TiXmlElement* parent, const LoggerSettings& s, bool replaceAngles) {
  TiXmlElement* header = parent->InsertEndChild(TiXmlElement(kDataHeader))->ToElement();
  XmlAppendSampling(header, s, replaceAngles);
  XmlAppendText(header, "Start_time", DateText(s.StartTime, kStampFormat));
  XmlAppendText(header, "Stop_time", DateText(s.StopTime, kStampFormat));
  XmlAppendText(header, "Num_log", CFormat("%d", static_cast<int32_t>(s.NumLogs)));
  // The channel blocks go to parent, beside the header rather than inside it: the root for the
  // log, "Baro_info" for the barometric block, which is where ReadChData looks for them.
  for (size_t i = 0; i < ChannelsHeld(s); ++i)
    XmlAppendChannel(parent, ChannelBlockName(i), s.Channels[i], replaceAngles);
}

int xml_file_handler::WriteXmlSettings(LoggerSettings* settings, bool dataHeader) {
  if (settings == nullptr || m_root == nullptr) return kNoArgument;
  if (!dataHeader) {
    AppendInstrumentInfo(m_root, *settings);
    return kOk;
  }
  // Only the data-header call opens "Data": samples written before it are refused because the
  // cursor is still null.
  AppendDataHeader(m_root, *settings, true);
  m_cursor = m_root->InsertEndChild(TiXmlElement(kData))->ToElement();
  // A new log numbers its samples from 1.
  m_nextId = 1;
  return kOk;
}

int xml_file_handler::WriteXmlBaroInfo(LoggerSettings* settings) {
  if (settings == nullptr) return kNoArgument;
  TiXmlElement* comp = CompensationInfo();
  if (comp == nullptr) return kNoArgument;
  // The readers look at the first "Compensation_info" alone, so the
  // barometric block joins it, in front, whatever was written before.
  TiXmlElement baro("Baro_info");
  AppendInstrumentInfo(&baro, *settings);
  AppendDataHeader(&baro, *settings, false);
  if (TiXmlElement* old = comp->FirstChildElement("Baro_info"))
    comp->ReplaceChild(old, baro);
  else if (comp->FirstChild() != nullptr)
    comp->InsertBeforeChild(comp->FirstChild(), baro);
  else
    comp->InsertEndChild(baro);
  return kOk;
}

int xml_file_handler::WriteXmlManualDataAdjInfo(long time, unsigned milliseconds, unsigned count, float* values) {
  // A null array is allowed only with a count of 0, which writes a reference with date, time and
  // ms alone.
  if (values == nullptr && count > 0) return kNoArgument;
  TiXmlElement* comp = CompensationInfo();
  if (comp == nullptr) return kNoArgument;
  TiXmlElement* adj = comp->FirstChildElement("Manual_data_adj");
  // References accumulate: each call adds one "Manual_ref" after the earlier ones in the same
  // "Manual_data_adj".
  if (adj == nullptr) adj = comp->InsertEndChild(TiXmlElement("Manual_data_adj"))->ToElement();
  TiXmlElement ref("Manual_ref");
  XmlAppendText(&ref, "Date", DateText(static_cast<uint32_t>(time), kDateFormat));
  XmlAppendText(&ref, "Time", DateText(static_cast<uint32_t>(time), kTimeFormat));
  XmlAppendText(&ref, "ms", CFormat("%d", static_cast<int>(milliseconds)));
  for (unsigned i = 0; i < count; ++i)
    XmlAppendText(&ref, CFormat("ch%u", i + 1).c_str(), CFormat("%f", static_cast<double>(values[i])));
  adj->InsertEndChild(ref);
  return kOk;
}

int xml_file_handler::WriteXmlChCompensatedInfo(LoggerSettings* settings) {
  if (settings == nullptr) return kNoArgument;
  TiXmlElement* comp = CompensationInfo();
  if (comp == nullptr) return kNoArgument;
  for (size_t i = 0; i < ChannelsHeld(*settings); ++i)
    XmlAppendChannel(comp, CompensatedName(i), settings->Channels[i], false);
  return kOk;
}

int xml_file_handler::WriteXmlData(long time, unsigned milliseconds, unsigned count, float* values,
                                   unsigned char* decimals) {
  // Samples go to "Data" alone: after a read the cursor stands on a "Log".
  if (m_cursor == nullptr || m_cursor->ValueStr() != kData) return kNoArgument;
  // Each value is printed with its own decimal places: 12.3456 with 2 gives "12.35", with 0 gives
  // "12".
  if (count > 0 && (values == nullptr || decimals == nullptr)) return kNoArgument;
  TiXmlElement log("Log");
  // The id is taken before it is raised, so after WriteXmlSettings(true) the first sample is id 1
  // and the next 2; after an open it continues from the file's last id.
  log.SetAttribute("id", CFormat("%d", static_cast<int32_t>(m_nextId)));
  XmlAppendText(&log, "Date", DateText(static_cast<uint32_t>(time), kDateFormat));
  XmlAppendText(&log, "Time", DateText(static_cast<uint32_t>(time), kTimeFormat));
  XmlAppendText(&log, "ms", CFormat("%d", static_cast<int>(milliseconds)));
  for (unsigned i = 0; i < count; ++i)
    XmlAppendText(&log, CFormat("ch%u", i + 1).c_str(), CFormat("%.*f", decimals[i], static_cast<double>(values[i])));
  m_cursor->InsertEndChild(log);
  ++m_nextId;
  return kOk;
}

bool xml_file_handler::SaveToFile(const char* path) {
  // The handler's byte cap goes to XmlSaveFile, so a tree that OpenXmlFile with the same cap would
  // refuse is not written.
  return path != nullptr && XmlSaveFile(m_doc, path, m_maxFileBytes);
}

bool xml_file_handler::SaveToFile(const wxString& path) {
  const wxCharBuffer name = path.fn_str();
  // fn_str gives the path in the file system's encoding; a conversion that fails or yields nothing
  // is refused rather than written to an empty name.
  return name.data() != nullptr && name.length() > 0 && SaveToFile(name.data());
}

// ---- Reading ----

int xml_file_handler::OpenXmlFile(const char* path) {
  // Root and cursor point into the tree that a load replaces.
  Reset();
  // Reset comes before the argument check, so even a refused call leaves the handler with an empty
  // tree.
  if (path == nullptr || *path == '\0') return kNoArgument;
  if (XmlLoadFile(m_doc, path, m_maxFileBytes) != kXmlLoaded) return kCannotLoad;
  FileOpenInit();
  return kOk;
}

int xml_file_handler::OpenXmlFile(const wxString& path) {
  const wxCharBuffer name = path.fn_str();
  // A path that cannot be converted becomes empty text and so gives kNoArgument rather than a load
  // attempt.
  return OpenXmlFile(name.data() != nullptr ? name.data() : "");
}

int xml_file_handler::FileOpenInit() {
  // With a last sample of id 250 the next written sample gets 251; an empty "Data" or no "Data"
  // gives 1.
  m_nextId = static_cast<uint32_t>(NumLogs()) + 1;
  return static_cast<int>(m_nextId);
}

int xml_file_handler::NumLogs() {
  // NumLogs refreshes m_root itself, so it is usable right after a load without ReadXMLSettings.
  m_root = m_doc.RootElement();
  const TiXmlElement* data = DataElement();
  if (data == nullptr) return 0;
  // The last element child is searched from the end, stepping back over text and comment nodes.
  const TiXmlNode* last = data->LastChild();
  while (last != nullptr && last->ToElement() == nullptr) last = last->PreviousSibling();
  if (last == nullptr) return 0;
  int64_t id = 0;
  if (ParseInteger(last->ToElement()->Attribute("id"), &id)) return static_cast<int>(id);
  // Without a usable id the samples are counted, so appended ids do not
  // start again at 1.
  int count = 0;
  for (const TiXmlElement* e = data->FirstChildElement("Log"); e != nullptr; e = e->NextSiblingElement("Log"))
    ++count;
  return count;
}

int xml_file_handler::ReadXMLSettings(LoggerSettings* settings) {
  // The cursor is dropped first, so a failed read leaves nothing for ReadXmlData to walk.
  m_cursor = nullptr;
  m_root = m_doc.RootElement();
  if (m_root == nullptr) return kCannotLoad;
  TiXmlHandle root(m_root);
  // A missing "Instrument_info" or data header is not an error; a missing channel block for any
  // held channel is, through ReadChData.
  if (ReadInstrInfo(&root, settings) != kOk || ReadDataHdr(&root, settings) != kOk) return kCannotLoad;
  for (size_t i = 0; i < ChannelsHeld(*settings); ++i)
    if (ReadChData(static_cast<unsigned char>(i), &root, settings) != kOk) return kCannotLoad;
  TiXmlElement* data = DataElement();
  // The cursor stands on the first element child of "Data", whatever its name; reading then goes
  // on sibling by sibling.
  m_cursor = data != nullptr ? data->FirstChildElement() : nullptr;
  return kOk;
}

int xml_file_handler::ReadInstrInfo(TiXmlHandle* parent, LoggerSettings* settings) {
  if (parent == nullptr || settings == nullptr) return kNoArgument;
  LoggerSettings& s = *settings;
  const TiXmlElement* info = parent->FirstChildElement(kInstrumentInfo).ToElement();
  // Without the block the settings keep every value they had.
  if (info == nullptr) return kOk;
  for (const TiXmlElement* e = info->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
    const char* text = XmlElementText(e);
    if (text == nullptr) continue;
    const std::string& name = e->ValueStr();
    if (name == "Instrument_type") {
      s.HW_Version = 1.0f;
      // Any type text other than the one constant gives an HW_ID of 0.
      s.HW_ID = std::strcmp(text, kXmlTypeCond) == 0 ? kXmlCondTypeCode : 0;
    } else if (name == "Model_number") {
      XmlCopyField(s.ModelNum, sizeof s.ModelNum, text);
    } else if (name == "Serial_number") {
      s.SerialNum = static_cast<int32_t>(CParseInt(text));
    } else if (name == "Battery_level") {
      s.BatteryLevel = static_cast<uint8_t>(CParseInt(text));
    } else if (name == "Channel") {
      const int64_t n = CParseInt(text);
      // The count is clamped to 0..255 before it sizes the channels: "-3" gives 0 and "1000" gives
      // 255.
      s.SetSettingsCh(static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(n, 255))));
    } else if (name == "Firmware") {
      double v = 0.0;
      // When the text holds no number v stays 0.0, so the firmware reads as 0.
      CParseDouble(text, &v);
      s.FW_Version = static_cast<float>(v);
    }
  }
  return kOk;
}

int xml_file_handler::ReadDataHdr(TiXmlHandle* parent, LoggerSettings* settings) {
  if (parent == nullptr || settings == nullptr) return kNoArgument;
  LoggerSettings& s = *settings;
  if (const TiXmlElement* header = parent->FirstChildElement(kDataHeader).ToElement()) {
    for (const TiXmlElement* e = header->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
      // The shared sampling reader gets the first chance at each child; only children it does not
      // take are looked at here.
      if (XmlReadSamplingField(e, s)) continue;
      const char* text = XmlElementText(e);
      if (text == nullptr) continue;
      const std::string& name = e->ValueStr();
      if (name == "Start_time")
        s.StartTime = Clock_ExtractDate(kStampFormat, text);
      else if (name == "Stop_time")
        s.StopTime = Clock_ExtractDate(kStampFormat, text);
      else if (name == "Num_log")
        s.NumLogs = static_cast<uint32_t>(CParseInt(text));
    }
  }
  return ReadSchedule(parent, settings);
}

int xml_file_handler::ReadSchedule(TiXmlHandle* parent, LoggerSettings* settings) {
  if (parent == nullptr || settings == nullptr) return kNoArgument;
  // The handle chain stays valid when a link is missing, so a file without header or schedule
  // reaches XmlReadSchedule with a null element.
  XmlReadSchedule(parent->FirstChildElement(kDataHeader).FirstChildElement("Schedule").ToElement(), *settings);
  return kOk;
}

int xml_file_handler::ReadChData(unsigned char channel, TiXmlHandle* parent, LoggerSettings* settings) {
  if (parent == nullptr || settings == nullptr) return kNoArgument;
  TiXmlElement* block = parent->FirstChildElement(ChannelBlockName(channel).c_str()).ToElement();
  if (block == nullptr) return kNoArgument;
  return ReadCh(channel, block->FirstChildElement(), settings) == kOk ? kOk : kNoArgument;
}

int xml_file_handler::ReadCh(unsigned char channel, TiXmlElement* first, LoggerSettings* settings) {
  // The channel index is checked against the vector here, as callers pass a channel from a loop
  // bounded by ChannelsHeld.
  if (first == nullptr || settings == nullptr || channel >= settings->Channels.size()) return kNoArgument;
  ChSettings& ch = settings->Channels[channel];
  for (const TiXmlElement* e = first; e != nullptr; e = e->NextSiblingElement()) {
    const std::string& name = e->ValueStr();
    const char* text = XmlElementText(e);
    if (name == "Identification" && text != nullptr) {
      XmlCopyField(ch.Name, sizeof ch.Name, text);
    } else if (name == "Unit" && text != nullptr) {
      XmlCopyField(ch.Unit, kXmlUnitLen + 1, text);
      // The unit is cut at kXmlUnitLen characters by the explicit terminator, whatever
      // XmlCopyField left in the rest of the array.
      ch.Unit[kXmlUnitLen] = '\0';
    } else if (name == "Parameters") {
      XmlParamRow rows[kXmlMaxParams];
      const int count = XmlGatherParams(e, rows);
      ch.SetNumParam(count);
      // The loop stops at whichever is smaller, the rows gathered or the parameter slots
      // SetNumParam made.
      for (int p = 0; p < count && static_cast<size_t>(p) < ch.Params.size(); ++p) {
        ChParam& param = ch.Params[p];
        std::string paramName = rows[p].name.substr(0, kParamNameLen);
        // XmlFillSym turns each "_" of the name into a blank and each byte above 127 into "_", in
        // place and at the same length.
        XmlFillSym(&paramName[0], '_');
        XmlCopyField(param.Name, sizeof param.Name, paramName.c_str());
        param.Value = static_cast<float>(rows[p].value);
        XmlCopyField(param.Unit, sizeof param.Unit, rows[p].unit.c_str());
      }
    }
  }
  return kOk;
}

int xml_file_handler::ReadBaroSettings(LoggerSettings* settings) {
  m_root = m_doc.RootElement();
  if (m_root == nullptr) return kCannotLoad;
  // The barometric block has the same layout as the root, so the same readers run on a handle to
  // "Baro_info".
  TiXmlHandle baro = TiXmlHandle(m_root).FirstChildElement(kCompensation).FirstChildElement("Baro_info");
  if (baro.ToElement() == nullptr || settings == nullptr) return kNoCompensation;
  if (ReadInstrInfo(&baro, settings) != kOk || ReadDataHdr(&baro, settings) != kOk) return kNoCompensation;
  for (size_t i = 0; i < ChannelsHeld(*settings); ++i)
    if (ReadChData(static_cast<unsigned char>(i), &baro, settings) != kOk) return kNoCompensation;
  return kOk;
}

int xml_file_handler::ReadCompSettings(LoggerSettings* settings) {
  m_root = m_doc.RootElement();
  if (m_root == nullptr) return kCannotLoad;
  if (settings == nullptr) return kNoCompensation;
  TiXmlHandle root(m_root);
  for (size_t i = 0; i < ChannelsHeld(*settings); ++i)
    if (ReadChCompensated(static_cast<unsigned char>(i), &root, settings) != kOk) return kNoCompensation;
  return kOk;
}

int xml_file_handler::ReadChCompensated(unsigned char channel, TiXmlHandle* root, LoggerSettings* settings) {
  if (root == nullptr) return kNoCompensation;
  TiXmlElement* block =
      root->FirstChildElement(kCompensation).FirstChildElement(CompensatedName(channel).c_str()).ToElement();
  if (block == nullptr) return kNoCompensation;
  return ReadCh(channel, block->FirstChildElement(), settings) == kOk ? kOk : kNoCompensation;
}

bool xml_file_handler::ReadSample(const TiXmlElement* sample, long& time, unsigned& milliseconds, float* values,
                                  unsigned char* decimals) {
  // A sample without child elements ends the walk like the end of "Data" does.
  if (sample == nullptr || sample->FirstChildElement() == nullptr) return false;
  m_stamp.clear();
  int64_t ms = 0;
  for (const TiXmlElement* e = sample->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
    const std::string& name = e->ValueStr();
    const char* found = XmlElementText(e);
    const char* text = found != nullptr ? found : "";
    if (name == "Date") {
      // Date starts the stamp and Time is appended after a blank; the two must come in that order
      // for the joined "Y/M/D H:m:S" text.
      m_stamp.assign(text);
    } else if (name == "Time") {
      m_stamp += ' ';
      m_stamp += text;
    } else if (name == "ms") {
      // A negative millisecond text is taken as 0.
      ms = std::max<int64_t>(0, CParseInt(text));
    } else if (name.compare(0, 2, "ch") == 0) {
      const int index = ValueIndex(name);
      // A channel name outside the accepted range rejects the whole sample, which stops
      // ReadXmlData and so GetLoggerData.
      if (index < 0) return false;
      // Locale_atof edits its text.
      m_number.assign(text);
      // values[index] is written for every accepted channel, so callers must supply room for
      // kMaxValues floats.
      values[index] = static_cast<float>(Locale_atof(&m_number[0]));
      if (decimals != nullptr) {
        const char* point = std::localeconv()->decimal_point;
        const size_t at = m_number.find(point != nullptr && *point != '\0' ? *point : '.');
        // Places are the characters after the current locale's separator: "12.345" has the point
        // at 2, so 6 - 2 - 1 = 3; a text without one gives 0.
        decimals[index] = static_cast<unsigned char>(at == std::string::npos ? 0 : m_number.size() - at - 1);
      }
    }
  }
  // Anything past the 19 characters of the joined stamp is cut before it is parsed.
  if (m_stamp.size() > kStampLen) m_stamp.resize(kStampLen);
  // Whole seconds in the milliseconds move into the time, so every sample
  // keeps a milliseconds field below 1000.
  time = static_cast<long>(Clock_ExtractDate(kStampFormat, m_stamp.c_str())) + static_cast<long>(ms / kMsPerSecond);
  milliseconds = static_cast<unsigned>(ms % kMsPerSecond);
  return true;
}

int xml_file_handler::ReadXmlData(long& time, unsigned& milliseconds, float* values, unsigned char* decimals) {
  if (values == nullptr || decimals == nullptr) return 0;
  if (!ReadSample(m_cursor, time, milliseconds, values, decimals)) return 0;
  // The cursor moves only after a good sample, so a rejected one stays current and every later
  // call returns 0 too.
  m_cursor = m_cursor->NextSiblingElement();
  return 1;
}

void xml_file_handler::GetLoggerData(LoggerData* data) {
  if (data == nullptr || data->GetLoggerSettings() == nullptr) return;
  const int n = data->GetLoggerSettings()->NumChannel;
  // The arrays are sized for the most values a sample can carry, as ReadSample writes by channel
  // index.
  float values[kMaxValues] = {};
  unsigned char decimals[kMaxValues] = {};
  LoggerLog log;
  log.SetNumChannel(n);
  long time = 0;
  unsigned ms = 0;
  while (ReadXmlData(time, ms, values, decimals) == 1) {
    log.TimeStamp = static_cast<uint32_t>(time);
    log.ms = ms;
    // Channels beyond the arrays read 0.0 with no places; the bound also keeps to the shorter of
    // the log's two vectors.
    for (size_t i = 0; i < log.Value.size() && i < log.Dp.size(); ++i) {
      log.Value[i] = i < static_cast<size_t>(kMaxValues) ? values[i] : 0.0f;
      log.Dp[i] = i < static_cast<size_t>(kMaxValues) ? decimals[i] : 0;
    }
    data->AddData(&log);
  }
}

bool xml_file_handler::ReadXmlManualAdj(struct_manual_adj* references, unsigned& count) {
  m_root = m_doc.RootElement();
  if (m_root == nullptr) return false;
  // On entry count is the room in references; on return it is the number of references read. A
  // null array reads none.
  const unsigned capacity = references != nullptr ? count : 0;
  count = 0;
  TiXmlElement* ref =
      TiXmlHandle(m_root).FirstChildElement(kCompensation).FirstChildElement("Manual_data_adj").FirstChildElement().ToElement();
  for (; ref != nullptr && count < capacity; ref = ref->NextSiblingElement()) {
    struct_manual_adj& out = references[count];
    long time = 0;
    unsigned ms = 0;
    std::fill(std::begin(out.values), std::end(out.values), 0.0f);
    // The first reference that does not read stops the loop; the ones before it are kept and
    // counted.
    if (!ReadXmlManualAdjData(ref, time, ms, out.values)) break;
    out.time = static_cast<int32_t>(time);
    out.ms = ms;
    ++count;
  }
  return true;
}

bool xml_file_handler::ReadXmlManualAdj(std::vector<struct_manual_adj>& references) {
  references.clear();
  m_root = m_doc.RootElement();
  if (m_root == nullptr) return false;
  unsigned count = 0;
  for (const TiXmlNode* n = TiXmlHandle(m_root).FirstChildElement(kCompensation).FirstChildElement("Manual_data_adj").FirstChildElement().ToElement();
       n != nullptr; n = n->NextSiblingElement())
    ++count;
  // Sizing to the number of child elements gives the array version enough room; the second resize
  // trims to those actually read.
  references.resize(count);
  const bool ok = ReadXmlManualAdj(references.data(), count);
  references.resize(count);
  return ok;
}

bool xml_file_handler::ReadXmlManualAdjData(TiXmlElement* reference, long& time, unsigned& milliseconds,
                                            float* values) {
  return values != nullptr && ReadSample(reference, time, milliseconds, values, nullptr);
}

int xml_file_handler::UpdateXMLSettings(LoggerSettings* settings) {
  if (settings == nullptr) return kNoArgument;
  m_root = m_doc.RootElement();
  if (m_root == nullptr) return kCannotLoad;
  const LoggerSettings& s = *settings;
  TiXmlElement* info = m_root->FirstChildElement(kInstrumentInfo);
  TiXmlElement* data = DataElement();
  const char* serial = info != nullptr ? XmlElementText(info->FirstChildElement("Serial_number")) : nullptr;
  // Every check comes before the first change: the samples must have a place
  // to go and must come from the logger that made the file.
  if (data == nullptr || serial == nullptr) return kCannotLoad;
  // The stored serial is read as an integer, so leading blanks written by "%7d" do not matter.
  if (CParseInt(serial) != s.SerialNum) return kOtherLogger;

  ReplaceTexts(info, "Battery_level", CFormat("%2d", s.BatteryLevel));
  TiXmlElement* header = m_root->FirstChildElement(kDataHeader);
  ReplaceTexts(header, "Start_time", DateText(s.StartTime, kStampFormat));
  ReplaceTexts(header, "Stop_time", DateText(s.StopTime, kStampFormat));
  ReplaceTexts(header, "Num_log", CFormat("%d", static_cast<int32_t>(s.NumLogs)));
  // With the cursor on "Data", WriteXmlData appends after the file's samples, numbered from the id
  // FileOpenInit took at open.
  m_cursor = data;
  return kOk;
}
