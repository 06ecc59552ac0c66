#pragma once
// The XML settings file: a logger's user settings (identity texts, position,
// sampling, event and schedule settings, channel names, units and
// parameters), kept so they can be applied later to a logger of the same kind
// and channel count.
//
//   <?xml version="1.0" encoding="ISO-8859-1" ?>
//   <Body_DFT>
//       <File_info> Company, LICENCE, Date, Time, FileName, Created_by
//       <Instrument_info_settings> Instrument_type, Channel, Project_ID,
//           Location, Latitude, Longtitude, Sample_rate, Sample_mode,
//           Event_ch, Event_threshold, Schedule (one Sch per item)
//       <Ch1_data_header> Identification, Unit, Parameters (one element per
//           parameter, named after it, with the attributes Val and Unit)
//       ...
//
// Numbers are printed and read in the C locale. The document lives in memory
// until SaveToFile, which replaces the file atomically.
#include <string>

#include <tinyxml.h>
#include <wx/string.h>

#include "logger/LoggerSettings.h"

class dft_file_handler {
 public:
  // A settings file is a few kilobytes; anything above this is no settings
  // file.
  static constexpr size_t kMaxFileBytes = 1024 * 1024;

  dft_file_handler();
  // Destroys the document without saving it.
  ~dft_file_handler();
  dft_file_handler(const dft_file_handler&) = delete;
  dft_file_handler& operator=(const dft_file_handler&) = delete;

  // Empties the document, then adds the declaration, the root "Body_DFT" and
  // "File_info" (the date and time of now, local): 0.
  int CreateDftFile();
  // Appends "Instrument_info_settings" and one channel element per channel:
  // 0; -10 for a null record or before CreateDftFile (nothing is added).
  int WriteDftSettings(LoggerSettings* settings);
  // Writes the document over path (replacing the file only once every byte
  // is on disk): true when written. The document stays either way.
  bool SaveToFile(const char* path);
  bool SaveToFile(const wxString& path);

  // Loads the file in place of the document: 0; -10 for a null or empty
  // path; -400 when it cannot be loaded (the document is then empty).
  int OpenDftFile(const char* path);
  int OpenDftFile(const wxString& path);
  // Merges the loaded file into the record of the logger it is to be applied
  // to: 0; -10 for a null record; -400 without a settings block; -500 when
  // the file was made for another kind of logger or another channel count.
  // A refused file changes nothing.
  int ReadDftSettings(LoggerSettings* settings);

  // In place: every blank becomes c / every c becomes a blank; every byte
  // above 127 becomes "_".
  static void FillSpace(char* text, char c);
  static void FillSym(char* text, char c);

  const TiXmlDocument& Document() const { return m_doc; }

 private:
  int CheckFits(const TiXmlElement* info, const LoggerSettings& settings) const;
  static void ReadIdentity(const TiXmlElement* info, LoggerSettings& settings);
  static void ReadSchedule(const TiXmlElement* info, LoggerSettings& settings);
  static void ReadChannel(const TiXmlElement* header, ChSettings& channel);

  TiXmlDocument m_doc;
  TiXmlElement* m_root;  // into m_doc; null until created or read
};
