/*
 * Keeps pending window messages and finds the procedure that handles a message by its class name.
 * RegisterClass fills the table that Send searches, while TakeQueued drains Posted, then Input,
 * then the quit flag.
 */
#include "platform/window_queue.h"

#include "platform/windowing.h"

namespace lumivale {

bool QWindowQueue::RegisterClass(const std::string& name, QWindowProc proc) {
  if (name.empty() || Classes.count(name)) return false;
  Classes[name] = std::move(proc);
  return true;
}

bool QWindowQueue::TakeQueued(QMessage& message) {
  if (!Posted.empty()) {
    message = Posted.front();
    Posted.pop_front();
    return true;
  }
  if (!Input.empty()) {
    message = Input.front();
    Input.pop_front();
    return true;
  }
  if (Quit) {
    // Clearing the flag hands the quit out once; messages queued before it is taken still go
    // first.
    Quit = false;
    message = QMessage{0, WM_QUIT, uintptr_t(QuitCode), 0};
    return true;
  }
  return false;
}

bool QWindowQueue::Queued() const {
  return !Posted.empty() || !Input.empty() || Quit;
}

intptr_t QWindowQueue::Send(QWindowService& host, const std::string& className, QWindowId window,
                            uint32_t message, uintptr_t wParam, intptr_t lParam) const {
  auto c = Classes.find(className);
  // An entry holding an empty procedure is handled like an unknown name.
  if (c == Classes.end() || !c->second) return host.DefWindowProc(window, message, wParam, lParam);
  // A copy: the procedure may unregister its own class.
  QWindowProc proc = c->second;
  return proc(window, message, wParam, lParam);
}

} // namespace lumivale
