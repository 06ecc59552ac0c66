#pragma once
// Free log memory of a model that counts it in fixed-size records. A header
// may claim more records than the memory holds (a corrupt or foreign block,
// or a compressed log); nothing is free then, rather than a count that
// wrapped below zero.
#include <cstdint>

// Records that still fit in a memory of capacity records, n of them used.
int FreeRecords(uint32_t capacity, uint32_t n);
// The same in whole percent of the capacity, rounded down.
int FreeRecordsPercent(uint32_t capacity, uint32_t n);
