// The libFuzzer entry of one harness; the build names it through
// LUMIVALE_FUZZ_HARNESS (for example FuzzPngReader).
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return lumivale::LUMIVALE_FUZZ_HARNESS(data, size);
}
