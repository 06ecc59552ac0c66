// libFuzzer target; built only with -DFUZZ=ON and clang.
#include "datafiles/fuzz/TextFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!FuzzTqvFile(data, size)) __builtin_trap();
  return 0;
}
