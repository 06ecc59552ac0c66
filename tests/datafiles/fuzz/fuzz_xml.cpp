// libFuzzer target; built only with -DFUZZ=ON and clang.
#include "datafiles/fuzz/XmlFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!FuzzXmlDataFile(data, size)) __builtin_trap();
  return 0;
}
