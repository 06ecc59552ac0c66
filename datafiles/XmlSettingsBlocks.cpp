/*
 * Turns LoggerSettings and ChSettings records into TinyXML elements with C-locale number texts,
 * and copies element texts back into a record. Texts are cut to their fixed field widths on the
 * way out through XmlText and on the way in through XmlCopyField. Writers and readers use the same
 * element names, including the spelling "Longtitude", so a written sampling block reads back field
 * for field.
 */
#include "datafiles/XmlSettingsBlocks.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "datafiles/DataFileClock.h"
#include "datafiles/xml_common.h"

namespace {
constexpr size_t kParamNameLen = sizeof(ChParam::Name);

std::string IdText(const char* field, bool replaceAngles) {
  std::string text = XmlText(field, kXmlIdTextLen);
  if (replaceAngles) std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '<' || c == '>'; }, '_');
  return text;
}

// strftime returns 0 when the result would not fit in 32 bytes, which gives an empty string.
std::string LocalNow(const char* format) {
  const std::tm now = DataFileClock::LocalNow();
  char text[32];
  const size_t n = std::strftime(text, sizeof text, format, &now);
  return std::string(text, n);
}

// A text that does not parse as a number reads as 0.0 rather than leaving the field unchanged.
double DecimalOf(const char* text) {
  double v = 0.0;
  return CParseDouble(text, &v) ? v : 0.0;
}
}  // namespace

void XmlAppendFileInfo(TiXmlElement* root, const char* createdBy) {
  // InsertEndChild puts a copy of the temporary element into the tree and returns that copy, so
  // later children go into the tree's element.
  TiXmlElement* info = root->InsertEndChild(TiXmlElement("File_info"))->ToElement();
  XmlAppendText(info, "Company", "");
  XmlAppendText(info, "LICENCE", "");
  XmlAppendText(info, "Date", LocalNow("%Y/%m/%d"));
  XmlAppendText(info, "Time", LocalNow("%H:%M:%S"));
  XmlAppendText(info, "FileName", "");
  XmlAppendText(info, "Created_by", createdBy);
}

const char* XmlInstrumentType(const LoggerSettings& settings) {
  // Any hardware id other than the conductivity code is named as the level type.
  return settings.HW_ID == kXmlCondTypeCode ? kXmlTypeCond : kXmlTypeLevel;
}

void XmlCopyField(char* field, size_t size, const char* text) {
  // Zero-filling first means a short text ends in NULs. A text of size bytes or more fills the
  // field with no terminator, which is the case FixedFieldLength handles.
  std::memset(field, 0, size);
  std::memcpy(field, text, strnlen(text, size));
}

void XmlAppendSampling(TiXmlElement* parent, const LoggerSettings& s, bool replaceAngles) {
  XmlAppendText(parent, "Project_ID", IdText(s.ProjectID, replaceAngles));
  XmlAppendText(parent, "Location", IdText(s.Location, replaceAngles));
  XmlAppendText(parent, "Latitude", CFormat("%.3f", static_cast<double>(s.Latitude)));
  XmlAppendText(parent, "Longtitude", CFormat("%.3f", static_cast<double>(s.Longitude)));
  XmlAppendText(parent, "Sample_rate", CFormat("%d", static_cast<int32_t>(s.SampleRate)));
  XmlAppendText(parent, "Sample_mode", CFormat("%d", s.SampleMode));
  XmlAppendText(parent, "Event_ch", CFormat("%d", s.EventCh));
  XmlAppendText(parent, "Event_threshold", CFormat("%f", static_cast<double>(s.EventThreshold)));
  TiXmlElement* schedule = parent->InsertEndChild(TiXmlElement("Schedule"))->ToElement();
  // Clamping keeps a ScheduleCount above the array size from indexing past Schedule. Items are
  // numbered from 1 in the "Sch" attribute.
  const int count = std::min<int>(s.ScheduleCount, LoggerSettings::kMaxSchedule);
  for (int i = 0; i < count; ++i) {
    TiXmlElement sch("Sch");
    sch.SetAttribute("Sch", CFormat("%d", i + 1));
    XmlAppendText(&sch, "Sch_srate", CFormat("%d", static_cast<int32_t>(s.Schedule[i].Rate)));
    XmlAppendText(&sch, "Sch_sdur", CFormat("%d", static_cast<int32_t>(s.Schedule[i].Duration)));
    schedule->InsertEndChild(sch);
  }
}

void XmlAppendChannel(TiXmlElement* parent, const std::string& name, const ChSettings& ch, bool replaceAngles) {
  TiXmlElement block(name);
  XmlAppendText(&block, "Identification", IdText(ch.Name, replaceAngles));
  XmlAppendText(&block, "Unit", XmlText(ch.Unit, kXmlUnitLen));
  TiXmlElement* params = block.InsertEndChild(TiXmlElement("Parameters"))->ToElement();
  // NumParam is clamped to the Params array size.
  const size_t count = std::min<size_t>(ch.NumParam, ch.Params.size());
  for (size_t p = 0; p < count; ++p) {
    const ChParam& param = ch.Params[p];
    // The parameter name becomes the element's name. ReadChannel in the settings file later
    // compares it with the stored name.
    TiXmlElement e(XmlElementName(param.Name, kParamNameLen));
    XmlSetNumberAttribute(&e, "Val", static_cast<double>(param.Value));
    e.SetAttribute("Unit", XmlText(param.Unit, kXmlUnitLen));
    params->InsertEndChild(e);
  }
  parent->InsertEndChild(block);
}

bool XmlReadSamplingField(const TiXmlElement* e, LoggerSettings& s) {
  const char* text = XmlElementText(e);
  // An element without text is not taken as a field even when its name matches, so an empty
  // Location leaves the record's text in place.
  if (text == nullptr) return false;
  const std::string& name = e->ValueStr();
  if (name == "Project_ID") {
    XmlCopyField(s.ProjectID, sizeof s.ProjectID, text);
  } else if (name == "Location") {
    XmlCopyField(s.Location, sizeof s.Location, text);
  } else if (name == "Latitude") {
    s.Latitude = static_cast<float>(DecimalOf(text));
  } else if (name == "Longtitude") {
    s.Longitude = static_cast<float>(DecimalOf(text));
  } else if (name == "Event_threshold") {
    s.EventThreshold = static_cast<float>(DecimalOf(text));
  } else if (name == "Sample_rate") {
    // Integer texts are cast straight to the field width: "300" for Event_ch is kept modulo 256,
    // as 44.
    s.SampleRate = static_cast<uint32_t>(CParseInt(text));
  } else if (name == "Sample_mode") {
    s.SampleMode = static_cast<uint8_t>(CParseInt(text));
  } else if (name == "Event_ch") {
    s.EventCh = static_cast<uint8_t>(CParseInt(text));
  } else {
    return false;
  }
  return true;
}

void XmlReadSchedule(const TiXmlElement* schedule, LoggerSettings& s) {
  // The count is reset before the null check, so a file without "Schedule" empties the schedule.
  s.ScheduleCount = 0;
  if (schedule == nullptr) return;
  for (const TiXmlElement* sch = schedule->FirstChildElement();
       sch != nullptr && s.ScheduleCount < LoggerSettings::kMaxSchedule; sch = sch->NextSiblingElement()) {
    if (sch->FirstChildElement() == nullptr) break;
    ScheduleItem& item = s.Schedule[s.ScheduleCount];
    // A missing rate or duration leaves that item's previous value, because only texts that are
    // present are assigned.
    if (const char* rate = XmlElementText(sch->FirstChildElement("Sch_srate")))
      item.Rate = static_cast<uint32_t>(CParseInt(rate));
    if (const char* dur = XmlElementText(sch->FirstChildElement("Sch_sdur")))
      item.Duration = static_cast<uint32_t>(CParseInt(dur));
    ++s.ScheduleCount;
  }
}

int XmlGatherParams(const TiXmlElement* parameters, XmlParamRow rows[kXmlMaxParams]) {
  int count = 0;
  if (parameters == nullptr) return 0;
  for (const TiXmlElement* e = parameters->FirstChildElement(); e != nullptr && count < kXmlMaxParams;
       e = e->NextSiblingElement()) {
    XmlParamRow& row = rows[count];
    row.name = e->ValueStr();
    // Zeroed before the query, so a row without a number still holds 0.0.
    row.value = 0.0;
    row.hasValue = XmlQueryNumberAttribute(e, "Val", &row.value);
    // Without "Unit" the count does not advance, so the next element overwrites this slot's name
    // and value.
    if (const char* unit = e->Attribute("Unit")) {
      row.unit.assign(unit, strnlen(unit, kXmlUnitLen));
      ++count;
    }
  }
  return count;
}
