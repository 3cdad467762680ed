// The large blocks of every host, over the host's rooms
// (large_block_cache.h). The room of a block is its size rounded up to
// whole pages.
//
// Released blocks wait, most recently released last, until a request they
// fit takes them or the limit pushes the oldest out. While they wait the
// host may take their pages back; as long as it does not, they come back
// without a single page fault.
//
// The tables hold their pointers inverted, so that a leak checker, which
// counts a block as reachable when some memory holds its address, reports
// a block that nobody else points to as lost.
#include "platform/large_block_cache.h"

#include <vector>

#include "platform/large_blocks.h"

namespace lumivale {

namespace {

struct QLive {
  uintptr_t Hidden; // ~address
  size_t Room;
  size_t Bytes;
};
struct QWaiting {
  uintptr_t Hidden;
  size_t Room;
};

// Never destroyed: blocks are still released while static objects go.
struct QLargeBlocks {
  size_t PageSize = LargeRoomPageSize();
  std::vector<QLive> Live;
  std::vector<QWaiting> Waiting; // oldest first
  size_t WaitingBytes = 0;
  size_t Limit = size_t(256) << 20;
};

QLargeBlocks& Blocks() {
  static QLargeBlocks* blocks = new QLargeBlocks;
  return *blocks;
}

uintptr_t Hide(const void* block) {
  return ~uintptr_t(block);
}
uint8_t* Unhide(uintptr_t hidden) {
  return reinterpret_cast<uint8_t*>(~hidden);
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

uint8_t* MapRoom(size_t room) {
  if (room > SIZE_MAX / 2) return nullptr; // more than any address space
  return LargeRoomMap(room);
}

// Hands out P as a block of Bytes: a fresh room or a waiting one. nullptr,
// and the room given back, when not even the table has room left for it.
void* Open(uint8_t* p, size_t room, size_t bytes, bool fresh) {
  try {
    Blocks().Live.push_back({Hide(p), room, bytes});
  } catch (...) {
    LargeRoomUnmap(p, room, fresh ? room : 0);
    return nullptr;
  }
  LargeRoomMarkLive(p, room, bytes, fresh);
  return p;
}

// Gives the waiting blocks back to the host, oldest first, until they hold
// at most Keep bytes.
void Trim(size_t keep) {
  QLargeBlocks& b = Blocks();
  size_t n = 0;
  while (b.WaitingBytes > keep && n < b.Waiting.size()) {
    LargeRoomUnmap(Unhide(b.Waiting[n].Hidden), b.Waiting[n].Room, 0);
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
    return Open(Unhide(w.Hidden), w.Room, bytes, false);
  }
  const size_t room = RoomFor(bytes);
  if (room < bytes) return nullptr; // rounded past the end of the address space
  uint8_t* p = MapRoom(room);
  if (p == nullptr && b.WaitingBytes > 0) {
    // The waiting blocks may be what stands in the way.
    Trim(0);
    p = MapRoom(room);
  }
  return p == nullptr ? nullptr : Open(p, room, bytes, true);
}

bool LargeBlockResize(void* block, size_t newBytes) {
  for (QLive& l : Blocks().Live) {
    if (l.Hidden != Hide(block)) continue;
    if (!Serves(l.Room, newBytes)) return false;
    LargeRoomMarkResized(Unhide(l.Hidden), l.Bytes, newBytes);
    l.Bytes = newBytes;
    return true;
  }
  return false;
}

void LargeBlockFree(void* block) {
  if (block == nullptr) return;
  QLargeBlocks& b = Blocks();
  for (size_t i = 0; i < b.Live.size(); ++i) {
    if (b.Live[i].Hidden != Hide(block)) continue;
    const QLive l = b.Live[i];
    b.Live[i] = b.Live.back();
    b.Live.pop_back();
    uint8_t* p = Unhide(l.Hidden);
    LargeRoomMarkReleased(p);
    if (l.Room > b.Limit) {
      LargeRoomUnmap(p, l.Room, l.Bytes);
      return;
    }
    try {
      b.Waiting.push_back({l.Hidden, l.Room});
    } catch (...) {
      LargeRoomUnmap(p, l.Room, l.Bytes);
      return;
    }
    LargeRoomMarkWaiting(p, l.Room, l.Bytes);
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
