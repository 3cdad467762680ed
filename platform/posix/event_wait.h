// The wait of a desktop backend's message loop on a POSIX host, timed
// by the monotonic clock (never by an installed test clock: a connection's
// events come in real time). Poll(ms) waits at most ms (-1: no limit) for
// the backend's events and takes them in; it returns false when nothing can
// come any more (the connection is gone), which ends the wait.
#pragma once

#include <cstdint>
#include <functional>

namespace lumivale {

// Waits at most TimeoutMs (-1: no limit) until Take() takes a message;
// true then, false when the time passed or nothing could come.
bool WaitToTake(int32_t timeoutMs, const std::function<bool()>& take,
                const std::function<bool(int32_t)>& poll);
// A wait of TimeoutMs as WaitToTake takes it: beyond what an int32_t holds,
// no limit. (Events that only the backend uses wake its poll too; the wait
// then goes on for the rest of its time.)
inline int32_t WaitLimit(uint32_t timeoutMs) {
  return timeoutMs > uint32_t(INT32_MAX) ? -1 : int32_t(timeoutMs);
}

} // namespace lumivale
