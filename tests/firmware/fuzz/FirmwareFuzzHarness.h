#pragma once
// What the fuzz targets run on one input, shared with the corpus replay.
// Each answers false when the readers contradict themselves (a record that
// does not survive formatting and parsing again, or an image rebuilt from
// the delivered records that does not deliver the same records).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// S-record text: open, both identities, boot loader, the full iteration,
// with checksums compared and skipped.
bool FuzzS19Text(const uint8_t* data, size_t size);
// Intel-hex text, likewise.
bool FuzzHexText(const uint8_t* data, size_t size);
// A container enciphered with the test phrases: deciphered, then read as
// S-record or Intel-hex text.
bool FuzzContainer(const uint8_t* data, size_t size);

bool FuzzS19Lines(const std::vector<std::string>& lines);
bool FuzzHexLines(const std::vector<std::string>& lines);
