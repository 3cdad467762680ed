// What the end-to-end tests of the Windows program need from inside the
// Wine session, as commands:
//
//   helper window             a window of its own (400 x 300 at 100, 100,
//                                 blue), its HWND in decimal on standard
//                                 output; it is destroyed when a line or the
//                                 end arrives on standard input
//   helper texts CLASS        the texts of the controls of every window
//                                 of the class, one line each
//   helper children HWND      each child window of HWND: its class, its
//                                 title, its place in the parent (left top
//                                 width height) and "painted" when nothing
//                                 of it waits to be painted, else "unpainted"
//   helper shortpath PATH     GetShortPathNameA of PATH
//   helper saveractive [0|1]  the screen-saver-active setting, or sets it
//   helper monitors           each monitor as EnumDisplayMonitors lists it:
//                                 left top right bottom, and "primary"
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

int RunWindow() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = CreateSolidBrush(RGB(0, 0, 255));
  wc.lpszClassName = "LumivaleTestParent";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, wc.lpszClassName, "preview parent",
                                WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100, 100, 400, 300,
                                nullptr, nullptr, wc.hInstance, nullptr);
  if (!window) return 1;
  std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
  std::fflush(stdout);
  // Standard input is read beside the message loop: a line or its end
  // closes the window, as a control panel closes its preview.
  std::thread reader([window] {
    char line[64];
    std::fgets(line, sizeof line, stdin);
    PostMessageA(window, WM_CLOSE, 0, 0);
  });
  reader.detach();
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return 0;
}

BOOL CALLBACK PrintText(HWND control, LPARAM) {
  char text[1024] = {};
  GetWindowTextA(control, text, sizeof text);
  if (text[0]) std::printf("%s\n", text);
  return TRUE;
}

BOOL CALLBACK PrintControls(HWND window, LPARAM className) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof name);
  if (std::strcmp(name, reinterpret_cast<const char*>(className)) == 0)
    EnumChildWindows(window, PrintText, 0);
  return TRUE;
}

BOOL CALLBACK PrintChild(HWND child, LPARAM parent) {
  if (GetParent(child) != reinterpret_cast<HWND>(parent)) return TRUE;
  char name[256] = {}, title[256] = {};
  GetClassNameA(child, name, sizeof name);
  GetWindowTextA(child, title, sizeof title);
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, reinterpret_cast<HWND>(parent), reinterpret_cast<POINT*>(&r), 2);
  const bool painted = !GetUpdateRect(child, nullptr, FALSE);
  std::printf("%s %s %ld %ld %ld %ld %s\n", name, title, r.left, r.top, r.right - r.left,
              r.bottom - r.top, painted ? "painted" : "unpainted");
  return TRUE;
}

BOOL CALLBACK PrintMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoA(monitor, &info)) return TRUE;
  const RECT& r = info.rcMonitor;
  std::printf("%ld %ld %ld %ld%s\n", r.left, r.top, r.right, r.bottom,
              (info.dwFlags & MONITORINFOF_PRIMARY) ? " primary" : "");
  return TRUE;
}

} // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "window") return RunWindow();
  if (command == "texts" && argc > 2) {
    EnumWindows(PrintControls, reinterpret_cast<LPARAM>(argv[2]));
    return 0;
  }
  if (command == "children" && argc > 2) {
    const auto parent =
        reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(argv[2], nullptr, 10)));
    EnumChildWindows(parent, PrintChild, reinterpret_cast<LPARAM>(parent));
    return 0;
  }
  if (command == "shortpath" && argc > 2) {
    char buffer[MAX_PATH] = {};
    if (!GetShortPathNameA(argv[2], buffer, sizeof buffer)) return 1;
    std::printf("%s\n", buffer);
    return 0;
  }
  if (command == "saveractive") {
    if (argc > 2)
      return SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, std::atoi(argv[2]), nullptr,
                                   SPIF_UPDATEINIFILE)
                 ? 0
                 : 1;
    BOOL active = FALSE;
    if (!SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0)) return 1;
    std::printf("%d\n", active ? 1 : 0);
    return 0;
  }
  if (command == "monitors") return EnumDisplayMonitors(nullptr, nullptr, PrintMonitor, 0) ? 0 : 1;
  std::fprintf(stderr, "usage: helper window | texts CLASS | children HWND | shortpath PATH | "
                       "saveractive [0|1] | monitors\n");
  return 2;
}
