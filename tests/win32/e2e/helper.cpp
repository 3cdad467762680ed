// What the end-to-end tests of the Windows program need from inside the
// Wine session, as commands:
//
//   helper window [L T W H]   a window of its own (400 x 300 at 100, 100,
//                                 or the place given; blue), its HWND in
//                                 decimal on standard output; it is
//                                 destroyed when a line or the end arrives
//                                 on standard input
//   helper enabled HWND       1 when the window takes input, else 0
//   helper owner CLASS        the owner of the visible window of the class,
//                                 its HWND in decimal (0: none)
//   helper controls CLASS     the visible window of the class: "client L T
//                                 W H" (its client area on the screen), then
//                                 one line per control: its class, its
//                                 place in the client area (L T W H) and the
//                                 height its font was made with
//   helper texts CLASS        the texts of the controls of every window
//                                 of the class, one line each
//   helper children HWND      each child window of HWND: its class, its
//                                 title, its place in the parent (left top
//                                 width height) and "painted" when nothing
//                                 of it waits to be painted, else "unpainted"
//   helper shortpath PATH     GetShortPathNameA of PATH
//   helper saveractive [0|1]  the screen-saver-active setting, or sets it
//   helper awareness TITLE    the DPI awareness of the visible window titled
//                                 TITLE: unaware, system or permonitor
//   helper resources PATH     what the system's lists read from the program
//                                 at PATH: its description (string 1), its
//                                 version, whether it has an icon and a
//                                 manifest, one "name value" line each
//   helper monitors           each monitor as EnumDisplayMonitors lists it:
//                                 left top right bottom, and "primary"
#include <windows.h>

#include <cstdint>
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

int RunWindow(int left, int top, int width, int height) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = CreateSolidBrush(RGB(0, 0, 255));
  wc.lpszClassName = "LumivaleTestParent";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, wc.lpszClassName, "preview parent",
                                WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, left, top, width, height,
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

// The first visible top-level window of the class, or null.
HWND VisibleOfClass(const char* className) {
  for (HWND w = FindWindowA(className, nullptr); w;
       w = FindWindowExA(nullptr, w, className, nullptr))
    if (IsWindowVisible(w)) return w;
  return nullptr;
}

BOOL CALLBACK PrintControl(HWND control, LPARAM dialog) {
  if (GetParent(control) != reinterpret_cast<HWND>(dialog)) return TRUE;
  char name[256] = {};
  GetClassNameA(control, name, sizeof name);
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, reinterpret_cast<HWND>(dialog), reinterpret_cast<POINT*>(&r), 2);
  LOGFONTW font{};
  HGDIOBJ f = reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0));
  if (f) GetObjectW(f, sizeof font, &font);
  std::printf("%s %ld %ld %ld %ld %ld\n", name, r.left, r.top, r.right - r.left, r.bottom - r.top,
              font.lfHeight);
  return TRUE;
}

int PrintControls(const char* className) {
  HWND dialog = VisibleOfClass(className);
  if (!dialog) return 1;
  RECT client{};
  GetClientRect(dialog, &client);
  MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&client), 2);
  std::printf("client %ld %ld %ld %ld\n", client.left, client.top, client.right - client.left,
              client.bottom - client.top);
  EnumChildWindows(dialog, PrintControl, reinterpret_cast<LPARAM>(dialog));
  return 0;
}

int PrintAwareness(const char* title) {
  HWND window = FindWindowA(nullptr, title);
  while (window && !IsWindowVisible(window))
    window = FindWindowExA(nullptr, window, nullptr, title);
  if (!window) return 1;
  // The calls of the newer systems, looked up as the program does.
  HMODULE user = GetModuleHandleA("user32.dll");
  using TWindowContext = DPI_AWARENESS_CONTEXT(WINAPI*)(HWND);
  using TAwareness = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
  auto context = reinterpret_cast<TWindowContext>(
      reinterpret_cast<void*>(GetProcAddress(user, "GetWindowDpiAwarenessContext")));
  auto awareness = reinterpret_cast<TAwareness>(
      reinterpret_cast<void*>(GetProcAddress(user, "GetAwarenessFromDpiAwarenessContext")));
  if (!context || !awareness) return 1;
  switch (awareness(context(window))) {
  case DPI_AWARENESS_PER_MONITOR_AWARE:
    std::printf("permonitor\n");
    break;
  case DPI_AWARENESS_SYSTEM_AWARE:
    std::printf("system\n");
    break;
  default:
    std::printf("unaware\n");
  }
  return 0;
}

int PrintResources(const char* path) {
  HMODULE module =
      LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return 1;
  char text[256] = {};
  LoadStringA(module, 1, text, sizeof text);
  std::printf("description %s\n", text);
  std::printf("icon %s\n",
              FindResourceA(module, MAKEINTRESOURCEA(100), MAKEINTRESOURCEA(14)) ? "yes" : "no");
  std::printf("manifest %s\n",
              FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24)) ? "yes" : "no");
  // The fixed part of the version information: its product version.
  HRSRC version = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16));
  const auto* data =
      version ? static_cast<const uint8_t*>(LockResource(LoadResource(module, version))) : nullptr;
  if (data) {
    // VS_VERSIONINFO: a header, "VS_VERSION_INFO" in UTF-16, padding, then
    // VS_FIXEDFILEINFO, found by its signature.
    for (DWORD i = 0; i + sizeof(VS_FIXEDFILEINFO) <= SizeofResource(module, version); i += 4) {
      const auto* fixed = reinterpret_cast<const VS_FIXEDFILEINFO*>(data + i);
      if (fixed->dwSignature != 0xFEEF04BD) continue;
      std::printf("version %lu.%lu\n",
                  static_cast<unsigned long>(HIWORD(fixed->dwProductVersionMS)),
                  static_cast<unsigned long>(LOWORD(fixed->dwProductVersionMS)));
      break;
    }
  }
  FreeLibrary(module);
  return 0;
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
  if (command == "window")
    return argc > 5 ? RunWindow(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                                std::atoi(argv[5]))
                    : RunWindow(100, 100, 400, 300);
  if (command == "enabled" && argc > 2) {
    const auto window =
        reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(argv[2], nullptr, 10)));
    if (!IsWindow(window)) return 1;
    std::printf("%d\n", IsWindowEnabled(window) ? 1 : 0);
    return 0;
  }
  if (command == "owner" && argc > 2) {
    HWND window = VisibleOfClass(argv[2]);
    if (!window) return 1;
    std::printf("%llu\n", static_cast<unsigned long long>(
                              reinterpret_cast<uintptr_t>(GetWindow(window, GW_OWNER))));
    return 0;
  }
  if (command == "controls" && argc > 2) return PrintControls(argv[2]);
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
  if (command == "awareness" && argc > 2) return PrintAwareness(argv[2]);
  if (command == "resources" && argc > 2) return PrintResources(argv[2]);
  if (command == "monitors") return EnumDisplayMonitors(nullptr, nullptr, PrintMonitor, 0) ? 0 : 1;
  std::fprintf(stderr, "usage: helper window [L T W H] | enabled HWND | owner CLASS | controls "
                       "CLASS | texts CLASS | children HWND | shortpath PATH | saveractive [0|1] | "
                       "awareness TITLE | resources PATH | monitors\n");
  return 2;
}
