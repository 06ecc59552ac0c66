#pragma once
// What the text data file's fuzz target runs on one input, shared with the
// corpus replay. False when the handler contradicts itself.
#include <cstddef>
#include <cstdint>

// The input as a level-logger text data file: the settings reader, the
// sample reader into a data set, the float and text forms of the line
// reader, and the append preparation with one sample added in memory.
bool FuzzTqvFile(const uint8_t* data, size_t size);
