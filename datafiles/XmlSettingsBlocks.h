#pragma once
// The settings blocks that the XML settings file and the XML data file write
// alike: the sampling fields from "Project_ID" to "Schedule", and a channel
// block ("Identification", "Unit", "Parameters"). Numbers in the C locale;
// unsigned fields print as "%d" of their 32-bit pattern (the pause rate
// 0xFFFFFFFF is "-1") and read back through strtoll, cast to the field.
#include <string>

#include <tinyxml.h>

#include "logger/LoggerSettings.h"

// The two family names a file gives the logger it was made for.
constexpr char kXmlTypeCond[] = "IXA Cond";
constexpr char kXmlTypeLevel[] = "Q&ZR Mini";
constexpr int kXmlCondTypeCode = 60;

// Texts are cut at their fields.
constexpr size_t kXmlIdTextLen = 32;  // project id, location, channel name
constexpr size_t kXmlUnitLen = 6;     // channel and parameter units
constexpr int kXmlMaxParams = 10;

// Appends "File_info": "Company", "LICENCE", "Date" and "Time" of now
// (local, "%Y/%m/%d" and "%H:%M:%S"), "FileName", "Created_by".
void XmlAppendFileInfo(TiXmlElement* root, const char* createdBy);

// "Instrument_type" of a record.
const char* XmlInstrumentType(const LoggerSettings& settings);

// Appends "Project_ID", "Location", "Latitude", "Longtitude",
// "Sample_rate", "Sample_mode", "Event_ch", "Event_threshold" and
// "Schedule". With replaceAngles, "<" and ">" in the two texts become "_"
// (after the cut).
void XmlAppendSampling(TiXmlElement* parent, const LoggerSettings& settings, bool replaceAngles);
// Appends an element of the given name holding the channel's
// "Identification" ("<" and ">" replaced with replaceAngles), "Unit" and
// "Parameters".
void XmlAppendChannel(TiXmlElement* parent, const std::string& name, const ChSettings& channel,
                      bool replaceAngles);

// One of the sampling fields with its text, into the record: true when the
// element is one of them (and had a text), false otherwise. "Schedule" is
// not among them.
bool XmlReadSamplingField(const TiXmlElement* element, LoggerSettings& settings);
// The schedule from a "Schedule" element (null: none): the count becomes 0,
// then each "Sch" with child elements sets the item at the count from its
// "Sch_srate" and "Sch_sdur" texts; an "Sch" without children ends it. At
// most 30 items.
void XmlReadSchedule(const TiXmlElement* schedule, LoggerSettings& settings);

// A "Parameters" child as a row: name as the element has it, the "Val"
// number (hasValue false when it is missing or no number), the "Unit" cut at
// 6.
struct XmlParamRow {
  std::string name;
  double value;
  bool hasValue;
  std::string unit;
};
// Gathers the rows of a "Parameters" element in order, at most kXmlMaxParams:
// an element without "Unit" takes no row of its own, so the next element
// takes its place. The number of rows.
int XmlGatherParams(const TiXmlElement* parameters, XmlParamRow rows[kXmlMaxParams]);

// Copies a text into a fixed field: zero-filled, then at most size bytes
// (the field is terminated only when the text is shorter).
void XmlCopyField(char* field, size_t size, const char* text);
