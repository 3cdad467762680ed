/*
 * Alternates between trying to take a message and polling for more events, giving each poll only
 * the time still left.
 */
#include "platform/posix/event_wait.h"

#include "platform/posix/posix_clock.h"

namespace lumivale {

bool WaitToTake(int32_t timeoutMs, const std::function<bool()>& take,
                const std::function<bool(int32_t)>& poll) {
  QPosixClock clock;
  const uint32_t start = clock.TickCount();
  for (;;) {
    if (take()) return true;
    int32_t left = -1;
    if (timeoutMs >= 0) {
      // The unsigned difference stays right when the tick count wraps past zero.
      left = timeoutMs - int32_t(clock.TickCount() - start);
      if (left <= 0) return false;
    }
    // The last poll may still have brought a message in.
    if (!poll(left)) return take();
  }
}

} // namespace lumivale
