#include "support/desktop.h"

namespace lumivale::testing {

QRecorder::QRecorder(const std::string& name) : ClassName(name) {
  WindowService().RegisterWindowClass(name,
                                      [this](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
                                        Seen.push_back(QMessage{w, m, wp, lp});
                                        return DefWindowProc(w, m, wp, lp);
                                      });
}

QRecorder::~QRecorder() {
  // Windows left by a failed test go first, so the class can go too. Their
  // destruction sends them messages, which Seen records: the windows are
  // taken from a copy.
  QWindowService& host = WindowService();
  const std::vector<QMessage> seen = Seen;
  for (const QMessage& m : seen)
    if (host.IsWindow(m.Window)) host.DestroyWindow(m.Window);
  host.UnregisterWindowClass(ClassName);
}

bool QRecorder::Saw(uint32_t message, QWindowId window) const {
  for (const QMessage& m : Seen)
    if (m.Message == message && m.Window == window) return true;
  return false;
}

QDibHeader Header24(int32_t width, int32_t height, bool topDown) {
  QDibHeader h;
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = topDown ? -height : height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = BI_RGB;
  return h;
}

} // namespace lumivale::testing
