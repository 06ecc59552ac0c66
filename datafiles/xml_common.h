#pragma once
// What the two XML formats (the settings file and the data file) share: how a
// file is loaded and saved, how element names and texts are made from a
// logger's 8-bit texts, and numbers in the C locale.
//
// The files are ISO-8859-1: the loggers' texts are Latin-1 bytes (0xB0 the
// degree sign, 0xB5 micro) and are written as they stand. Files of the older
// form declare no encoding but hold the same bytes; they load as 8-bit text
// unless the whole file is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>

#include <tinyxml.h>

// Load results.
constexpr int kXmlLoaded = 0;
constexpr int kXmlCannotLoad = -400;

// The formats nest at most 6 deep; the parser recurses once per level.
constexpr int kXmlMaxDepth = 64;

// Empties the document, then loads the file at path (bytes, as the file
// system takes them) into it: kXmlLoaded, or kXmlCannotLoad with the
// document left empty. Refused before parsing: a file above maxBytes, a
// UTF-16 or UTF-32 file, a file marked or declared UTF-8 that is not UTF-8
// to its last byte, nesting deeper than kXmlMaxDepth. Texts come back
// exactly as written (white space is not condensed), CR LF and a lone CR read
// as LF, a UTF-8 file is mapped to Latin-1 (characters above U+00FF become
// "_"), and the document then carries the ISO-8859-1 declaration, so a later
// save is consistent.
int XmlLoadFile(TiXmlDocument& doc, const char* path, size_t maxBytes);
// The same for a file held in memory.
int XmlLoadBuffer(TiXmlDocument& doc, std::string bytes);

// Greatest element depth of an XML text, scanned the way the parser reads it
// (declarations, processing instructions, comments, CDATA sections and
// quoted attribute values are skipped); the scan stops early once limit is
// passed and answers limit + 1.
int XmlScanDepth(const std::string& bytes, int limit);

// Appends the ISO-8859-1 declaration to an empty document.
void XmlAddDeclaration(TiXmlDocument& doc);

// Prints the document (four blanks of indentation, LF line ends) and writes
// it atomically over path: true when every byte reached the disk. A printed
// form above maxBytes, which XmlLoadFile with the same cap would refuse, is
// not written. On failure the earlier file keeps its bytes and the document
// is unchanged.
bool XmlSaveFile(const TiXmlDocument& doc, const char* path, size_t maxBytes);
// The printed form XmlSaveFile writes.
std::string XmlPrint(const TiXmlDocument& doc);

// An element name from a data text (at most maxLen bytes, fewer at a NUL):
// blanks and every byte outside A-Z a-z 0-9 "_" "." "-" become "_"; a name
// that begins with a digit, "." or "-" gets a "_" in front; an empty name is
// "_". Names made of those characters stay as they are.
std::string XmlElementName(const char* name, size_t maxLen);

// A text or attribute value from a data text (at most maxLen bytes, fewer at
// a NUL): control bytes other than TAB, LF and CR, which XML 1.0 allows in no
// form, become "_". Every other byte is kept.
std::string XmlText(const char* text, size_t maxLen);

// In place: every blank becomes c / every c becomes a blank; in both, every
// byte above 127 becomes "_". The length stays.
void XmlFillSpace(char* text, char c);
void XmlFillSym(char* text, char c);

// printf in the C locale, whatever the process's locale, into a text of any
// length.
std::string CFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The number at the start of the text, whatever the process's locale
// (leading blanks allowed), with a point or a comma as its decimal
// separator: files made under a comma locale hold "45,125". True and *value
// set, or false with *value untouched when the text does not begin with a
// number.
bool CParseDouble(const char* text, double* value);
// The integer at the start of the text, as strtoll reads it (saturated at the
// 64-bit range); 0 when there is none.
int64_t CParseInt(const char* text);

// Attribute numbers: "%g" in the C locale, as the settings have always been
// written, and read back through CParseDouble, so "0,125" reads as 0.125
// (false: missing or no number).
void XmlSetNumberAttribute(TiXmlElement* element, const char* name, double value);
bool XmlQueryNumberAttribute(const TiXmlElement* element, const char* name, double* value);

// The element's text, or nullptr when its first child is no text node.
const char* XmlElementText(const TiXmlElement* element);
// Links a new element to parent, holding one text node: XmlText of the
// given bytes.
void XmlAppendText(TiXmlNode* parent, const char* name, const std::string& text);
