// The rooms of large blocks as regions of virtual memory of their own
// (VirtualAlloc), reserved with a page of no access after them. Huge pages
// need a privilege that a screen saver's user does not hold, so the rooms
// use the system's small pages. While a room waits the system may take its
// pages back (MEM_RESET): their content is then undefined, which a block
// handed out may be. No memory checker watches this host's blocks.
#include "platform/large_block_cache.h"
#include "platform/win32/win32_api.h"

namespace lumivale {

size_t LargeRoomPageSize() {
  static const size_t page = [] {
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    return info.dwPageSize > 0 ? size_t(info.dwPageSize) : size_t(4096);
  }();
  return page;
}

// The page after the room is reserved and never committed, so any touch of
// it faults.
uint8_t* LargeRoomMap(size_t room) {
  void* p = ::VirtualAlloc(nullptr, room + LargeRoomPageSize(), MEM_RESERVE, PAGE_NOACCESS);
  if (p == nullptr) return nullptr;
  if (::VirtualAlloc(p, room, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
    ::VirtualFree(p, 0, MEM_RELEASE);
    return nullptr;
  }
  return static_cast<uint8_t*>(p);
}

void LargeRoomUnmap(uint8_t* p, size_t, size_t) {
  ::VirtualFree(p, 0, MEM_RELEASE);
}

void LargeRoomMarkLive(uint8_t*, size_t, size_t, bool) {}

void LargeRoomMarkResized(uint8_t*, size_t, size_t) {}

void LargeRoomMarkReleased(uint8_t*) {}

// The pages stay committed but the system need not keep their content.
void LargeRoomMarkWaiting(uint8_t* p, size_t room, size_t) {
  ::VirtualAlloc(p, room, MEM_RESET, PAGE_READWRITE);
}

} // namespace lumivale
