// Large blocks as regions of virtual memory of their own (VirtualAlloc),
// reserved with a page of no access after them. Huge pages need a
// privilege that a screen saver's user does not hold, so the blocks use
// the system's small pages. The room of a block is its size rounded up to
// whole pages.
//
// Released blocks wait, most recently released last, until a request they
// fit takes them or the limit pushes the oldest out. While they wait the
// system may take their pages back (MEM_RESET): their content is then
// undefined, which a block handed out may be.
#include "platform/large_blocks.h"

#include <cstdint>
#include <vector>

#include "platform/win32/win32_api.h"

namespace lumivale {

namespace {

struct QLive {
  uint8_t* Block;
  size_t Room;
  size_t Bytes;
};
struct QWaiting {
  uint8_t* Block;
  size_t Room;
};

// Never destroyed: blocks are still released while static objects go.
struct QLargeBlocks {
  size_t PageSize = 4096;
  std::vector<QLive> Live;
  std::vector<QWaiting> Waiting; // oldest first
  size_t WaitingBytes = 0;
  size_t Limit = size_t(256) << 20;

  QLargeBlocks() {
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    if (info.dwPageSize > 0) PageSize = info.dwPageSize;
  }
};

QLargeBlocks& Blocks() {
  static QLargeBlocks* blocks = new QLargeBlocks;
  return *blocks;
}

size_t RoomFor(size_t bytes) {
  const size_t page = Blocks().PageSize;
  return (bytes + page - 1) / page * page;
}

// A room serves a request when it holds it and wastes no more than half.
bool Serves(size_t room, size_t bytes) {
  const size_t needed = RoomFor(bytes);
  return room >= needed && room / 2 <= needed;
}

// A fresh region of Room bytes followed by a reserved page that is never
// committed, so any touch of it faults; nullptr when there is no memory.
uint8_t* MapRoom(size_t room) {
  if (room > SIZE_MAX / 2) return nullptr; // more than any address space
  void* p = ::VirtualAlloc(nullptr, room + Blocks().PageSize, MEM_RESERVE, PAGE_NOACCESS);
  if (p == nullptr) return nullptr;
  if (::VirtualAlloc(p, room, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
    ::VirtualFree(p, 0, MEM_RELEASE);
    return nullptr;
  }
  return static_cast<uint8_t*>(p);
}

void UnmapRoom(uint8_t* p) {
  ::VirtualFree(p, 0, MEM_RELEASE);
}

// Hands out P as a block of Bytes; nullptr, and the room given back, when
// not even the table has room left for it.
void* Open(uint8_t* p, size_t room, size_t bytes) {
  try {
    Blocks().Live.push_back({p, room, bytes});
  } catch (...) {
    UnmapRoom(p);
    return nullptr;
  }
  return p;
}

// Gives the waiting blocks back to the system, oldest first, until they
// hold at most Keep bytes.
void Trim(size_t keep) {
  QLargeBlocks& b = Blocks();
  size_t n = 0;
  while (b.WaitingBytes > keep && n < b.Waiting.size()) {
    UnmapRoom(b.Waiting[n].Block);
    b.WaitingBytes -= b.Waiting[n].Room;
    ++n;
  }
  b.Waiting.erase(b.Waiting.begin(), b.Waiting.begin() + ptrdiff_t(n));
}

} // namespace

void* LargeBlockAlloc(size_t bytes) {
  QLargeBlocks& b = Blocks();
  // The waiting block that fits best, of those the newest.
  size_t best = b.Waiting.size();
  for (size_t i = 0; i < b.Waiting.size(); ++i)
    if (Serves(b.Waiting[i].Room, bytes) &&
        (best == b.Waiting.size() || b.Waiting[i].Room <= b.Waiting[best].Room))
      best = i;
  if (best < b.Waiting.size()) {
    const QWaiting w = b.Waiting[best];
    b.Waiting.erase(b.Waiting.begin() + ptrdiff_t(best));
    b.WaitingBytes -= w.Room;
    return Open(w.Block, w.Room, bytes);
  }
  const size_t room = RoomFor(bytes);
  if (room < bytes) return nullptr; // rounded past the end of the address space
  uint8_t* p = MapRoom(room);
  if (p == nullptr && b.WaitingBytes > 0) {
    // The waiting blocks may be what stands in the way.
    Trim(0);
    p = MapRoom(room);
  }
  return p == nullptr ? nullptr : Open(p, room, bytes);
}

bool LargeBlockResize(void* block, size_t newBytes) {
  for (QLive& l : Blocks().Live) {
    if (l.Block != block) continue;
    if (!Serves(l.Room, newBytes)) return false;
    l.Bytes = newBytes;
    return true;
  }
  return false;
}

void LargeBlockFree(void* block) {
  if (block == nullptr) return;
  QLargeBlocks& b = Blocks();
  for (size_t i = 0; i < b.Live.size(); ++i) {
    if (b.Live[i].Block != block) continue;
    const QLive l = b.Live[i];
    b.Live[i] = b.Live.back();
    b.Live.pop_back();
    if (l.Room > b.Limit) {
      UnmapRoom(l.Block);
      return;
    }
    try {
      b.Waiting.push_back({l.Block, l.Room});
    } catch (...) {
      UnmapRoom(l.Block);
      return;
    }
    // The pages stay committed but the system need not keep their content.
    ::VirtualAlloc(l.Block, l.Room, MEM_RESET, PAGE_READWRITE);
    b.WaitingBytes += l.Room;
    Trim(b.Limit);
    return;
  }
}

size_t LargeBlockSetCacheLimit(size_t bytes) {
  QLargeBlocks& b = Blocks();
  const size_t previous = b.Limit;
  b.Limit = bytes;
  Trim(bytes);
  return previous;
}

size_t LargeBlockCachedBytes() {
  return Blocks().WaitingBytes;
}

} // namespace lumivale
