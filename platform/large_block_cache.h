// The host's side of the large blocks. One cache for every host
// (large_block_cache.cpp) keeps the tables of live and waiting blocks and
// decides which block serves a request and which waiting ones go; it asks
// the host, through the functions below, only for what differs between
// hosts: memory for a room and its return, the marks of the memory checkers
// and what becomes of the pages of a waiting room. Each host defines them
// in its own folder (posix/large_blocks.cpp, win32/large_blocks.cpp).
//
// A room is the memory under one block: whole pages, at least as many bytes
// as the block, followed by a page that may not be touched. A room is fresh
// (just mapped, never handed out), live (handed out as a block of some
// bytes) or waiting (released, kept for the next request it fits).
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumivale {

// The size of the host's pages, a power of two; rooms are whole pages.
size_t LargeRoomPageSize();

// A fresh room of Room bytes (whole pages, at most half the address space)
// with its untouchable page after it; nullptr when the host has no memory
// for it.
uint8_t* LargeRoomMap(size_t room);

// Gives room P back to the host. The checkers' marks on it, which must go
// with it, lie from MarkedFrom to its end: Room for a fresh room, the
// block's bytes for a live one, 0 for a waiting one.
void LargeRoomUnmap(uint8_t* p, size_t room, size_t markedFrom);

// Room P is handed out as a block of Bytes: fresh (its content all zero) or
// taken from the waiting rooms.
void LargeRoomMarkLive(uint8_t* p, size_t room, size_t bytes, bool fresh);

// The live block P is resized in its room from OldBytes to NewBytes.
void LargeRoomMarkResized(uint8_t* p, size_t oldBytes, size_t newBytes);

// The live block P is released; the cache then gives its room back or
// makes it wait.
void LargeRoomMarkReleased(uint8_t* p);

// Room P, live with Bytes until it was released, starts to wait: nothing may
// touch it, and the host may take its pages back, the content with them.
void LargeRoomMarkWaiting(uint8_t* p, size_t room, size_t bytes);

} // namespace lumivale
