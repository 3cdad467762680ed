// The program's DPI awareness, made sure of before its first window.
#include "platform/desktop/win32/win32_internal.h"

namespace lumivale {

void Win32BecomeDpiAware() {
  // The calls of the newer systems are looked up, so that the program
  // still starts on the older ones.
  HMODULE user = ::GetModuleHandleW(L"user32.dll");
  auto proc = [](HMODULE module, const char* name) {
    return module ? reinterpret_cast<void*>(::GetProcAddress(module, name)) : nullptr;
  };
  using TThreadContext = DPI_AWARENESS_CONTEXT(WINAPI*)();
  using TAwareness = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
  using TSetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  auto threadContext = reinterpret_cast<TThreadContext>(proc(user, "GetThreadDpiAwarenessContext"));
  auto awareness = reinterpret_cast<TAwareness>(proc(user, "GetAwarenessFromDpiAwarenessContext"));
  // Per monitor (either version) is what the manifest asks for.
  if (threadContext && awareness && awareness(threadContext()) == DPI_AWARENESS_PER_MONITOR_AWARE)
    return;
  auto setContext = reinterpret_cast<TSetContext>(proc(user, "SetProcessDpiAwarenessContext"));
  if (setContext && (setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) ||
                     setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE)))
    return;
  // Windows 8.1 has per-monitor awareness in the shell's library only.
  if (HMODULE shell = ::LoadLibraryW(L"shcore.dll")) {
    using TSetAwareness = HRESULT(WINAPI*)(int);
    auto set = reinterpret_cast<TSetAwareness>(proc(shell, "SetProcessDpiAwareness"));
    const HRESULT r = set ? set(2 /* PROCESS_PER_MONITOR_DPI_AWARE */) : E_NOTIMPL;
    // The library stays: the awareness it set is the process's from now on.
    if (SUCCEEDED(r)) return;
  }
  ::SetProcessDPIAware();
}

UINT Win32MonitorDpi(HMONITOR monitor) {
  using TGetDpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const TGetDpiForMonitor getDpi = [] {
    HMODULE shcore = ::LoadLibraryA("shcore.dll");
    return shcore ? reinterpret_cast<TGetDpiForMonitor>(
                        reinterpret_cast<void*>(::GetProcAddress(shcore, "GetDpiForMonitor")))
                  : nullptr;
  }();
  UINT x = 0, y = 0;
  if (getDpi && getDpi(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y) == S_OK && x > 0) return x;
  HDC screen = ::GetDC(nullptr);
  const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? UINT(dpi) : 96;
}

} // namespace lumivale
