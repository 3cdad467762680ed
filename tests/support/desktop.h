// What the desktop backends' tests share: a window class that records the
// messages of its windows, a 24-bit DIB header, and waiting on a backend
// for a message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/draw.h"
#include "platform/window.h"

namespace lumivale::testing {

// Takes messages from Host (a backend with WaitMessage) until one satisfies
// Match or TimeoutMs passes; dispatches the others. True when the match
// came; it is then in Message.
template <class H, class F> bool WaitForOn(H& host, QMessage& message, int32_t timeoutMs, F match) {
  uint32_t start = GetTickCount();
  while (int32_t(GetTickCount() - start) < timeoutMs) {
    if (!host.WaitMessage(message, 100)) continue;
    if (match(message)) return true;
    DispatchMessage(message);
  }
  return false;
}

// A registered window class of the installed window service whose
// procedure records every message.
struct QRecorder {
  std::string ClassName;
  std::vector<QMessage> Seen;
  explicit QRecorder(const std::string& name);
  ~QRecorder();
  bool Saw(uint32_t message, QWindowId window) const;
};

// A 24-bit DIB header of the given size.
QDibHeader Header24(int32_t width, int32_t height, bool topDown = true);

} // namespace lumivale::testing
