// libFuzzer target; built only with -DFUZZ=ON and clang.
#include "firmware/fuzz/FirmwareFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!FuzzS19Text(data, size)) __builtin_trap();
  return 0;
}
