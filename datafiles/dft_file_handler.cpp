/*
 * Builds and reads the XML settings file through one TinyXML document in m_doc, with m_root
 * pointing at its root element. Writing is CreateDftFile, then WriteDftSettings, then SaveToFile.
 * Reading is OpenDftFile, then ReadDftSettings, which looks up m_root again in the loaded
 * document. The element blocks come from the shared XmlSettingsBlocks functions, called here
 * without replacing angle brackets.
 */
#include "datafiles/dft_file_handler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "datafiles/XmlSettingsBlocks.h"
#include "datafiles/xml_common.h"

namespace {
constexpr int kOk = 0;
constexpr int kNoArgument = -10;
constexpr int kCannotLoad = -400;
constexpr int kDoesNotFit = -500;
constexpr char kRootName[] = "Body_DFT";
constexpr char kSettingsName[] = "Instrument_info_settings";

// Index 0 becomes "Ch1_data_header"; the writer and the reader both name channel blocks this way.
std::string ChannelElementName(size_t index) { return CFormat("Ch%d_data_header", static_cast<int>(index + 1)); }

bool IsVersion(float version, double value) { return std::fabs(static_cast<double>(version) - value) < 1e-6; }

}  // namespace

dft_file_handler::dft_file_handler() : m_root(nullptr) {}

dft_file_handler::~dft_file_handler() = default;

void dft_file_handler::FillSpace(char* text, char c) { XmlFillSpace(text, c); }

void dft_file_handler::FillSym(char* text, char c) { XmlFillSym(text, c); }

int dft_file_handler::CreateDftFile() {
  // One document, one root: a handler that held a file starts afresh.
  m_doc.Clear();
  XmlAddDeclaration(m_doc);
  // m_root is set only here and in ReadDftSettings, and WriteDftSettings refuses to run while it
  // is null.
  m_root = m_doc.InsertEndChild(TiXmlElement(kRootName))->ToElement();
  XmlAppendFileInfo(m_root, "");
  return kOk;
}

int dft_file_handler::WriteDftSettings(LoggerSettings* settings) {
  if (settings == nullptr || m_root == nullptr) return kNoArgument;
  const LoggerSettings& s = *settings;
  TiXmlElement* info = m_root->InsertEndChild(TiXmlElement(kSettingsName))->ToElement();
  XmlAppendText(info, "Instrument_type", XmlInstrumentType(s));
  XmlAppendText(info, "Channel", CFormat("%d", s.NumChannel));
  XmlAppendSampling(info, s, false);
  // Only as many channel blocks as the array holds are written, each named after its position.
  const size_t channels = std::min<size_t>(s.NumChannel, s.Channels.size());
  for (size_t i = 0; i < channels; ++i) XmlAppendChannel(m_root, ChannelElementName(i), s.Channels[i], false);
  return kOk;
}

bool dft_file_handler::SaveToFile(const char* path) { return path != nullptr && XmlSaveFile(m_doc, path, kMaxFileBytes); }

bool dft_file_handler::SaveToFile(const wxString& path) {
  const wxCharBuffer name = path.fn_str();
  // An empty or unconvertible path fails before any file is touched.
  return name.data() != nullptr && name.length() > 0 && SaveToFile(name.data());
}

int dft_file_handler::OpenDftFile(const char* path) {
  // Cleared first, so ReadDftSettings must find the root again in whatever was loaded.
  m_root = nullptr;
  if (path == nullptr || *path == '\0') {
    m_doc.Clear();
    return kNoArgument;
  }
  return XmlLoadFile(m_doc, path, kMaxFileBytes) == kXmlLoaded ? kOk : kCannotLoad;
}

int dft_file_handler::OpenDftFile(const wxString& path) {
  const wxCharBuffer name = path.fn_str();
  return OpenDftFile(name.data() != nullptr ? name.data() : "");
}

// Only elements with text are checked, so a file without "Instrument_type" or "Channel" passes
// those checks.
int dft_file_handler::CheckFits(const TiXmlElement* info, const LoggerSettings& s) const {
  for (const TiXmlElement* e = info->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
    const char* text = XmlElementText(e);
    if (text == nullptr) continue;
    if (e->ValueStr() == "Instrument_type") {
      // A conductivity file needs HW_ID 60. A level file accepts HW_ID 0 or hardware version 1.0
      // or 2.0, so HW_ID 60 with version 1.0 passes.
      if (std::strcmp(text, kXmlTypeCond) == 0 && s.HW_ID != kXmlCondTypeCode) return kDoesNotFit;
      // Level files also suit the first-generation loggers of other types.
      if (std::strcmp(text, kXmlTypeLevel) == 0 && s.HW_ID != 0 && !IsVersion(s.HW_Version, 1.0) &&
          !IsVersion(s.HW_Version, 2.0))
        return kDoesNotFit;
    } else if (e->ValueStr() == "Channel") {
      // The channel count must match exactly, so a file with "4" is refused for a 2-channel
      // logger.
      if (CParseInt(text) != s.NumChannel) return kDoesNotFit;
    }
  }
  return kOk;
}

void dft_file_handler::ReadIdentity(const TiXmlElement* info, LoggerSettings& s) {
  // XmlReadSamplingField passes over the elements that are not sampling fields, such as
  // Instrument_type and Channel.
  for (const TiXmlElement* e = info->FirstChildElement(); e != nullptr; e = e->NextSiblingElement())
    XmlReadSamplingField(e, s);
}

void dft_file_handler::ReadChannel(const TiXmlElement* header, ChSettings& ch) {
  for (const TiXmlElement* e = header->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
    const char* text = XmlElementText(e);
    if (e->ValueStr() == "Identification" && text != nullptr) {
      XmlCopyField(ch.Name, sizeof ch.Name, text);
    } else if (e->ValueStr() == "Unit" && text != nullptr) {
      // Seven bytes are copied and the seventh is forced to NUL, so the unit keeps at most 6
      // characters. Unit must therefore hold at least 7 bytes.
      XmlCopyField(ch.Unit, kXmlUnitLen + 1, text);
      ch.Unit[kXmlUnitLen] = '\0';
    } else if (e->ValueStr() == "Parameters") {
      XmlParamRow rows[kXmlMaxParams];
      // Rows are matched to parameters by position, not searched by name.
      const size_t count = std::min<size_t>(XmlGatherParams(e, rows), ch.Params.size());
      for (size_t p = 0; p < count; ++p) {
        std::string name = rows[p].name;
        // The element name is mapped back with FillSym before it is compared with the stored name.
        // A row whose name differs leaves that parameter unchanged.
        XmlFillSym(&name[0], '_');
        ChParam& param = ch.Params[p];
        if (name != std::string(param.Name, strnlen(param.Name, sizeof param.Name))) continue;
        // A missing or unparsable Val keeps the old value, but the unit is always replaced.
        if (rows[p].hasValue) param.Value = static_cast<float>(rows[p].value);
        XmlCopyField(param.Unit, sizeof param.Unit, rows[p].unit.c_str());
      }
    }
  }
}

int dft_file_handler::ReadDftSettings(LoggerSettings* settings) {
  if (settings == nullptr) return kNoArgument;
  // m_root is set even when the later checks refuse the file.
  m_root = m_doc.RootElement();
  if (m_root == nullptr) return kCannotLoad;
  // Any other XML file (a data file, say) is no settings file, whatever its
  // root is called.
  const TiXmlElement* info = m_root->FirstChildElement(kSettingsName);
  if (info == nullptr) return kCannotLoad;
  LoggerSettings& s = *settings;
  // Both checks come before the first change, wherever the two elements
  // stand, so a refused file leaves the record as it was.
  const int fits = CheckFits(info, s);
  if (fits != kOk) return fits;
  ReadIdentity(info, s);
  XmlReadSchedule(info->FirstChildElement("Schedule"), s);
  // A channel whose block is missing from the file keeps its settings.
  const size_t channels = std::min<size_t>(s.NumChannel, s.Channels.size());
  for (size_t i = 0; i < channels; ++i) {
    const TiXmlElement* header = m_root->FirstChildElement(ChannelElementName(i));
    if (header != nullptr) ReadChannel(header, s.Channels[i]);
  }
  return kOk;
}
