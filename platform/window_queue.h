// What every desktop backend keeps of its windows' messages: the window
// classes with their procedures, and the queues PeekMessage takes from,
// in this order: posted messages, then input, then the quit message (the
// paints of the backend's windows come last, from the backend itself).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "platform/types.h"

namespace lumivale {

class QWindowService;

struct QWindowQueue {
  std::map<std::string, QWindowProc> Classes;
  std::deque<QMessage> Posted;
  std::deque<QMessage> Input;
  bool Quit = false;
  int32_t QuitCode = 0;

  // Registers a class; false for an empty or known name.
  bool RegisterClass(const std::string& name, QWindowProc proc);
  // Takes the next posted, input or quit message; false when none waits.
  bool TakeQueued(QMessage& message);
  // True when a posted, input or quit message waits.
  bool Queued() const;
  // Calls the procedure of ClassName with the message; Host's
  // DefWindowProc when the class has none.
  intptr_t Send(QWindowService& host, const std::string& className, QWindowId window,
                uint32_t message, uintptr_t wParam, intptr_t lParam) const;
};

} // namespace lumivale
