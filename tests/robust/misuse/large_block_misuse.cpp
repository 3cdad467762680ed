// One misuse of a large block per run, for the memory checkers, which must
// report each (tests/robust/CMakeLists.txt runs them):
//
//   large_block_misuse overrun   writes one byte past a tracked block
//   large_block_misuse freed     reads a tracked block after its release
//   large_block_misuse lost      drops the only pointer to a block
#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/memory.h"
#include "platform/large_blocks.h"

namespace {

using namespace lumivale;

// 5,250,000 bytes with the tracked memory's slack: a large block whose
// room, whole pages, goes a little past its end.
constexpr int32_t Request = 5000000;

[[gnu::noinline]] void Lose() {
  volatile uint8_t* p = static_cast<uint8_t*>(LargeBlockAlloc(5250000));
  p[0] = 1;
}

} // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  uint8_t* p = nullptr;
  if (what == "overrun") {
    MemAlloc(p, Request);
    volatile uint8_t* v = p;
    v[5250000] = 1;
    MemFree(p);
  } else if (what == "freed") {
    MemAlloc(p, Request);
    volatile uint8_t* kept = p;
    MemFree(p);
    std::printf("%d\n", kept[10]);
  } else if (what == "lost") {
    Lose();
  } else {
    std::fprintf(stderr, "usage: large_block_misuse overrun|freed|lost\n");
    return 2;
  }
  return 0;
}
