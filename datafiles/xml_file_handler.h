#pragma once
// The XML data file: one log of a logger as an XML document.
//
//   <?xml version="1.0" encoding="ISO-8859-1" ?>
//   <Body_xtq>
//       <File_info>                     Company, LICENCE, Date, Time, ...
//       <Instrument_info>               the logger's current settings
//       <Instrument_info_data_header>   the settings stored with the log
//       <Ch1_data_header> ...           one block per channel
//       <Compensation_info>             optional: Baro_info, Manual_data_adj,
//                                       ch1_compensated, ...
//       <Data>
//           <Log id="1"> Date, Time, ms, ch1 ... ch6
//
// The handler holds the whole document in memory: the writers add nodes and
// nothing reaches the disk until SaveToFile, which replaces the file only
// once every byte is on disk. Texts are the loggers' 8-bit bytes; numbers are
// printed in the C locale. Unsigned fields print as "%d" of their 32-bit
// pattern (the pause rate 0xFFFFFFFF is "-1") and read back through strtoll.
//
// A data set read from a file is of the first generation: "Instrument_type"
// sets hardware version 1.0 and type 60 or 0, since nothing in the file
// carries the generation.
//
// Appending to a file: OpenXmlFile, UpdateXMLSettings with the logger's new
// data-header settings, WriteXmlData per new sample (ids go on from the last
// one in the file), SaveToFile to the same path.
#include <cstdint>
#include <string>
#include <vector>

#include <tinyxml.h>
#include <wx/string.h>

#include "datafiles/LoggerData.h"
#include "logger/LoggerSettings.h"

// One manual reference read back from "Manual_ref".
struct struct_manual_adj {
  int32_t time;  // seconds since 1970-01-01
  uint32_t ms;
  float values[6];  // channels 1 to 6
};

class xml_file_handler {
 public:
  // The largest file read or written: a full 120,000-sample log of six
  // channels is 37 MB on disk. A file the readers would refuse is never
  // written.
  static constexpr size_t kMaxFileBytes = 128u * 1024 * 1024;
  // Values of a sample or a manual reference: ch1 to ch6.
  static constexpr int kMaxValues = 6;

  xml_file_handler();
  // Destroys the document without saving it.
  ~xml_file_handler();
  xml_file_handler(const xml_file_handler&) = delete;
  xml_file_handler& operator=(const xml_file_handler&) = delete;

  // Writing, in this order: CreateXmlFile; WriteXmlSettings with the current
  // settings and false; WriteXmlSettings with the log's data-header settings
  // and true; the compensation writers if wanted; WriteXmlData per sample;
  // SaveToFile.

  // Empties the document, then adds the declaration, the root "Body_xtq" and
  // "File_info" (the date and time of now, local): 0.
  int CreateXmlFile();
  // false: appends "Instrument_info". true: appends
  // "Instrument_info_data_header", the channel blocks and an empty "Data",
  // to which samples then go, with ids from 1. 0; -10 for a null record or
  // before CreateXmlFile.
  int WriteXmlSettings(LoggerSettings* settings, bool dataHeader);
  // "Baro_info" as the first child of the first "Compensation_info" (one is
  // inserted before "Data" when there is none); a second call replaces the
  // first one's block. 0; -10 for a null record or without "Data".
  int WriteXmlBaroInfo(LoggerSettings* settings);
  // One "Manual_ref" in the "Manual_data_adj" of the first
  // "Compensation_info": 0; -10 without "Data" or for null values.
  int WriteXmlManualDataAdjInfo(long time, unsigned milliseconds, unsigned count, float* values);
  // One "ch%d_compensated" block per channel in the first
  // "Compensation_info": 0; -10 for a null record or without "Data".
  int WriteXmlChCompensatedInfo(LoggerSettings* settings);
  // One "Log" in "Data", with count values printed with their decimal
  // places: 0; -10 when there is no "Data" to add to, or for null arrays.
  int WriteXmlData(long time, unsigned milliseconds, unsigned count, float* values, unsigned char* decimals);
  // Writes the document over path: true when every byte reached the disk;
  // false also for a document larger than the cap, which OpenXmlFile would
  // refuse. On failure the earlier file keeps its bytes and the document
  // stays for another try.
  bool SaveToFile(const char* path);
  bool SaveToFile(const wxString& path);

  // In place: every blank becomes c / every c becomes a blank; every byte
  // above 127 becomes "_".
  static void FillSpace(char* text, char c);
  static void FillSym(char* text, char c);

  // Reading: OpenXmlFile, ReadXMLSettings into the data set's settings, then
  // GetLoggerData (or ReadXmlData until it answers 0).

  // Loads the file in place of the document, with root, cursor and next id
  // reset whatever happens: 0; -10 for a null or empty path; -400 when it
  // cannot be loaded (the document is then empty).
  int OpenXmlFile(const char* path);
  int OpenXmlFile(const wxString& path);
  // Next id := NumLogs() + 1; that value.
  int FileOpenInit();
  // The "id" of the last element in "Data" (the number of "Log" elements
  // when it has no numeric "id"); 0 without root, "Data" or samples.
  int NumLogs();

  // 0, or -400 (no root, or a block missing or unreadable: the record is
  // then partly filled); leaves the cursor at the first sample.
  int ReadXMLSettings(LoggerSettings* settings);
  // Block readers under a parent element: 0, or -10 for a null argument
  // (ReadChData and ReadCh also for a missing block or a channel index
  // outside the record's channels).
  int ReadInstrInfo(TiXmlHandle* parent, LoggerSettings* settings);
  int ReadDataHdr(TiXmlHandle* parent, LoggerSettings* settings);
  int ReadSchedule(TiXmlHandle* parent, LoggerSettings* settings);
  int ReadChData(unsigned char channel, TiXmlHandle* parent, LoggerSettings* settings);
  int ReadCh(unsigned char channel, TiXmlElement* first, LoggerSettings* settings);
  // Compensation blocks of the first "Compensation_info": 0; -400 without
  // root; -470 when a block or one of its channel blocks is missing.
  int ReadBaroSettings(LoggerSettings* settings);
  int ReadCompSettings(LoggerSettings* settings);
  int ReadChCompensated(unsigned char channel, TiXmlHandle* root, LoggerSettings* settings);

  // The sample at the cursor: 1 and the cursor moved on; 0 at the end or on
  // an unreadable sample (a channel element other than ch1..ch6). values and
  // decimals hold kMaxValues entries; channels missing from the sample keep
  // what the arrays held.
  int ReadXmlData(long& time, unsigned& milliseconds, float* values, unsigned char* decimals);
  // Appends every remaining sample to the data set (nothing without
  // settings). Channels beyond the sixth read 0 with 0 decimal places.
  void GetLoggerData(LoggerData* data);

  // Manual references: count is the array's capacity on entry and the number
  // read on return. false without root (count untouched).
  bool ReadXmlManualAdj(struct_manual_adj* references, unsigned& count);
  bool ReadXmlManualAdj(std::vector<struct_manual_adj>& references);
  // One "Manual_ref": false for a null element, one without child elements
  // or with a channel element other than ch1..ch6. values: kMaxValues.
  bool ReadXmlManualAdjData(TiXmlElement* reference, long& time, unsigned& milliseconds, float* values);

  // Prepares the loaded file for appending samples of the same logger: the
  // battery, start and stop times and record count take the new settings'
  // values, and samples then go to "Data". 0; -10 for a null record; -400
  // without root, "Data", "Instrument_info" or "Serial_number"; -500 for
  // another serial number. Nothing changes unless all checks pass.
  int UpdateXMLSettings(LoggerSettings* settings);

  const TiXmlDocument& Document() const { return m_doc; }
  // The cap of this handler's reads and saves, kMaxFileBytes until set
  // (tests reach it with small files).
  void SetMaxFileBytes(size_t bytes) { m_maxFileBytes = bytes; }

 private:
  void Reset();
  TiXmlElement* DataElement() const;
  TiXmlElement* CompensationInfo();
  void AppendInstrumentInfo(TiXmlElement* parent, const LoggerSettings& s);
  void AppendDataHeader(TiXmlElement* parent, const LoggerSettings& s, bool replaceAngles);
  // ReadXmlData's steps on one element, without moving the cursor.
  bool ReadSample(const TiXmlElement* sample, long& time, unsigned& milliseconds, float* values,
                  unsigned char* decimals);

  TiXmlDocument m_doc;
  TiXmlElement* m_root;    // into m_doc: "Body_xtq"
  TiXmlElement* m_cursor;  // into m_doc: "Data" while writing, the next "Log" while reading
  uint32_t m_nextId;
  size_t m_maxFileBytes;
  // Reused for every sample, so reading allocates nothing per sample.
  std::string m_stamp;
  std::string m_number;
};
