#pragma once
// What the XML fuzz targets run on one input, shared with the corpus
// replay. Each answers false when the handlers contradict themselves: a
// settings file that was accepted whose record, written again, is refused;
// a data file that loaded, was read, updated and appended to, and no longer
// loads once printed.
#include <cstddef>
#include <cstdint>

// The input as an XML settings file, read into a level and a conductivity
// record.
bool FuzzDftFile(const uint8_t* data, size_t size);
// The input as an XML data file: every reader, the append preparation, one
// appended sample, then the printed document.
bool FuzzXmlDataFile(const uint8_t* data, size_t size);
