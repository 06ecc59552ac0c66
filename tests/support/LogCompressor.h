#pragma once
// The compressor lives with the simulated devices, which build their demo
// logs with it; this name stays for the tests that include it here.
#include "sim/LogCompressor.h"
