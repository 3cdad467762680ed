// Large memory blocks (pictures of a few megabytes and up) straight from the
// host's virtual memory, for the tracked memory of the foundation. Where the
// host has huge pages, a block starts on a huge-page boundary and asks for
// them, so that its first touch costs one page fault per huge page instead
// of one per small page. Released blocks are kept, up to a limit, and handed
// out again to requests they fit: a show decodes, converts and fits every
// photo in the memory of the photo before it.
//
// Content is undefined when a block is handed out. A block ends in a page
// that may not be touched, so that running past its end faults at once.
#pragma once

#include <cstddef>

namespace lumivale {

// Requests of this many bytes and more are large blocks; smaller ones are
// better served by the C heap.
constexpr size_t LargeBlockMinimum = size_t(4) << 20;

// A block for Bytes bytes (at least LargeBlockMinimum); nullptr when the
// host has no memory for it.
void* LargeBlockAlloc(size_t bytes);

// True when Block serves NewBytes as it is (its room is enough and not
// more than twice what is asked): it then holds NewBytes, its content up to
// the smaller size kept. False otherwise, and Block is unchanged: the
// caller moves to a new block.
bool LargeBlockResize(void* block, size_t newBytes);

// Releases a block of LargeBlockAlloc into the cache of released blocks or
// back to the host. nullptr and unknown pointers are ignored.
void LargeBlockFree(void* block);

// Sets the most bytes the released blocks kept for reuse may hold; 0 gives
// every released block back at once. Returns the previous limit.
size_t LargeBlockSetCacheLimit(size_t bytes);

// The bytes the kept blocks hold now.
size_t LargeBlockCachedBytes();

} // namespace lumivale
