// The layer map, checked on the source tree itself: every include of a
// layer folder points downward (or stays in the file's own layer), and no
// file above platform/ includes a header of the host system.
//
// The map, top to bottom; shell and input are peers, so neither may include
// the other:
//
//   app
//   slideshow
//   shell, input
//   raster
//   foundation
//   platform     (included by all)
//
// Inside platform/ the rooms are apart too: its own files (the interfaces
// and the host-independent work) include no system or desktop folder, a
// system folder (platform/posix/, platform/win32/) includes no other room
// but its own, and a desktop (platform/desktop/<name>/) may include the
// systems' folders but no other desktop.
//
// tests/, bench/, fuzz/ and tools/ are outside the map.
//
// The same sources never ask a host to keep the display on: a show that
// has gone black lets the monitors and the system sleep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace lumivale {
namespace {

namespace fs = std::filesystem;

struct QLayer {
  const char* Folder;
  int Rank; // a file may include its own layer and layers of a lower rank
};

constexpr QLayer Layers[] = {
    {"app", 6},    {"slideshow", 5},  {"shell", 4},    {"input", 4},
    {"raster", 3}, {"foundation", 2}, {"platform", 1},
};

const QLayer* LayerOf(const std::string& folder) {
  for (const QLayer& l : Layers)
    if (folder == l.Folder) return &l;
  return nullptr;
}

// The room of a file or include path under platform/: "platform" for its
// own files, "platform/<system>" or "platform/desktop/<name>".
std::string PlatformRoom(const std::string& path) {
  const std::string prefix = "platform/";
  if (path.rfind(prefix, 0) != 0) return "";
  const std::string rest = path.substr(prefix.size());
  size_t slash = rest.find('/');
  if (slash == std::string::npos) return "platform";
  const std::string first = rest.substr(0, slash);
  if (first != "desktop") return prefix + first;
  const size_t second = rest.find('/', slash + 1);
  return second == std::string::npos ? "platform" : prefix + rest.substr(0, second);
}

// Why an include from one room of platform/ into another breaks the rule;
// "" when it keeps it.
std::string PlatformRoomFault(const std::string& from, const std::string& to) {
  if (to.empty() || to == "platform" || from == to) return "";
  const bool fromDesktop = from.rfind("platform/desktop/", 0) == 0;
  const bool toDesktop = to.rfind("platform/desktop/", 0) == 0;
  if (fromDesktop && !toDesktop) return ""; // a desktop over a system's services
  return to + " is not a room " + from + " may include";
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// True for a header of the host system: POSIX, Win32, X11, FLTK, fontconfig
// and FreeType. Include, as written between the brackets or quotes.
bool IsHostHeader(const std::string& include) {
  static const char* const posix[] = {"unistd.h", "signal.h", "csignal", "fcntl.h",  "dirent.h",
                                      "dlfcn.h",  "poll.h",   "spawn.h", "pthread.h"};
  static const char* const win32[] = {
      "windows.h", "winbase.h",  "winuser.h", "wingdi.h",   "winreg.h",   "shellapi.h", "shlobj.h",
      "objbase.h", "mmsystem.h", "vfw.h",     "commctrl.h", "wincodec.h", "propidl.h",  "ole2.h"};
  static const char* const prefixes[] = {"sys/", "X11/", "FL/", "fontconfig/", "freetype/"};
  for (const char* h : posix)
    if (include == h) return true;
  for (const char* h : win32)
    if (Lower(include) == h) return true;
  for (const char* p : prefixes)
    if (include.rfind(p, 0) == 0) return true;
  return include == "ft2build.h" || include.rfind("FT_", 0) == 0; // FreeType's macro includes
}

// The C++ sources and headers below Folder, in order; none when it is no
// folder.
std::vector<fs::path> SourceFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp" || ext == ".hpp" || ext == ".cc"))
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The layer-map faults of the sources under Root, one line each:
// "file:line: #include ...: why".
std::vector<std::string> LayerFaults(const fs::path& root) {
  static const std::regex includeLine(R"(^\s*#\s*include\s*(?:([<"])([^>"]+)[>"]|(FT_\w+)))");
  std::vector<std::string> faults;
  for (const QLayer& layer : Layers) {
    for (const fs::path& file : SourceFiles(root / layer.Folder)) {
      const std::string name = fs::relative(file, root).generic_string();
      std::ifstream in(file);
      std::string line;
      bool inComment = false;
      for (int number = 1; std::getline(in, line); ++number) {
        // Lines inside block comments include nothing.
        const bool wasInComment = inComment;
        for (size_t at = 0;;) {
          at = line.find(inComment ? "*/" : "/*", at);
          if (at == std::string::npos) break;
          inComment = !inComment;
          at += 2;
        }
        if (wasInComment) continue;
        std::smatch m;
        if (!std::regex_search(line, m, includeLine)) continue;
        const std::string include = m[2].matched ? m[2].str() : m[3].str();
        const std::string written =
            m[2].matched ? m[1].str() + include + (m[1] == "<" ? ">" : "\"") : include;
        const std::string at = name + ":" + std::to_string(number) + ": #include " + written;
        if (layer.Rank > 1 && IsHostHeader(include))
          faults.push_back(at + ": a host system header outside platform/");
        const size_t slash = include.find('/');
        const QLayer* target = slash == std::string::npos || m[1] != "\""
                                   ? nullptr
                                   : LayerOf(include.substr(0, slash));
        if (layer.Rank == 1 && m[1] == "\"") {
          const std::string why = PlatformRoomFault(PlatformRoom(name), PlatformRoom(include));
          if (!why.empty()) faults.push_back(at + ": " + why);
        }
        if (target && target != &layer && target->Rank >= layer.Rank)
          faults.push_back(at + ": " + target->Folder +
                           (target->Rank == layer.Rank ? " is a peer of " : " is above ") +
                           layer.Folder);
      }
    }
  }
  return faults;
}

// The lines of the program's sources under Root that ask a host to keep
// the display on or the system awake (the show lets the screen sleep):
// "file:line: call".
std::vector<std::string> DisplayKeepers(const fs::path& root) {
  static const char* const calls[] = {
      // Windows: execution state and power requests
      "SetThreadExecutionState", "PowerSetRequest",
      // X11: the server's screen saver and display power
      "XResetScreenSaver", "XForceScreenSaver", "XScreenSaverSuspend", "DPMSDisable",
      "DPMSForceLevel",
      // Wayland's idle inhibitor, the desktops' inhibit interfaces on D-Bus
      "idle_inhibit", "org.freedesktop.ScreenSaver", "org.gnome.SessionManager"};
  std::vector<std::string> found;
  for (const QLayer& layer : Layers)
    for (const fs::path& file : SourceFiles(root / layer.Folder)) {
      std::ifstream in(file);
      std::string line;
      for (int number = 1; std::getline(in, line); ++number)
        for (const char* call : calls)
          if (line.find(call) != std::string::npos)
            found.push_back(fs::relative(file, root).generic_string() + ":" +
                            std::to_string(number) + ": " + call);
    }
  return found;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

TEST(Layers, IncludesPointDownwardAndHostHeadersStayInPlatform) {
  const fs::path root = LUMIVALE_SOURCE_DIR;
  ASSERT_TRUE(fs::is_directory(root / "platform")) << root;
  const std::vector<std::string> faults = LayerFaults(root);
  EXPECT_TRUE(faults.empty()) << Joined(faults);
}

TEST(Layers, NoHostIsAskedToKeepTheDisplayOn) {
  const std::vector<std::string> found = DisplayKeepers(LUMIVALE_SOURCE_DIR);
  EXPECT_TRUE(found.empty()) << Joined(found);
}

// A small tree with one fault of each kind, and lines that are none.
class LayerTree : public ::testing::Test {
protected:
  LayerTree() {
    root =
        fs::temp_directory_path() / ("lumivale-layers-" + std::to_string(std::random_device{}()));
    fs::create_directories(root);
  }
  ~LayerTree() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void Write(const std::string& name, const std::string& text) {
    fs::create_directories((root / name).parent_path());
    std::ofstream(root / name) << text;
  }
  fs::path root;
};

TEST_F(LayerTree, EachUpwardOrPeerIncludeAndHostHeaderIsNamed) {
  Write("raster/up.cpp", "#include \"raster/own.h\"\n"
                         "#include \"foundation/memory.h\"\n"
                         "  #  include \"slideshow/show.h\"\n"
                         "#include <unistd.h>\n");
  Write("shell/peer.h", "#pragma once\n#include \"input/text.h\"\n#include \"platform/host.h\"\n");
  Write("input/main/deep.cpp",
        "#include <sys/stat.h>\n#include <Windows.h>\n#include FT_FREETYPE_H\n");
  Write("foundation/quiet.cpp", "// #include \"app/program.h\"\n"
                                "/* #include <unistd.h>\n"
                                "#include \"app/program.h\" */\n"
                                "#include <vector>\n");
  Write("platform/posix/host.cpp", "#include <unistd.h>\n#include <X11/Xlib.h>\n");
  Write("platform/up.cpp", "#include \"foundation/errors.h\"\n");
  Write("platform/draw.cpp", "#include \"platform/posix/posix_files.h\"\n");
  Write("platform/posix/files.cpp", "#include \"platform/posix/own.h\"\n"
                                    "#include \"platform/win32/win32_api.h\"\n"
                                    "#include \"platform/desktop/x11/x11_host.h\"\n");
  Write("platform/desktop/x11/host.cpp", "#include \"platform/posix/posix_files.h\"\n"
                                         "#include \"platform/desktop/x11/own.h\"\n"
                                         "#include \"platform/desktop/headless/headless.h\"\n");
  Write("tests/raster/anything.cpp", "#include \"app/program.h\"\n#include <unistd.h>\n");
  const std::vector<std::string> expected = {
      "shell/peer.h:2: #include \"input/text.h\": input is a peer of shell",
      "input/main/deep.cpp:1: #include <sys/stat.h>: a host system header outside platform/",
      "input/main/deep.cpp:2: #include <Windows.h>: a host system header outside platform/",
      "input/main/deep.cpp:3: #include FT_FREETYPE_H: a host system header outside platform/",
      "raster/up.cpp:3: #include \"slideshow/show.h\": slideshow is above raster",
      "raster/up.cpp:4: #include <unistd.h>: a host system header outside platform/",
      "platform/desktop/x11/host.cpp:3: #include \"platform/desktop/headless/headless.h\": "
      "platform/desktop/headless is not a room platform/desktop/x11 may include",
      "platform/draw.cpp:1: #include \"platform/posix/posix_files.h\": platform/posix is not a "
      "room platform may include",
      "platform/posix/files.cpp:2: #include \"platform/win32/win32_api.h\": platform/win32 is not "
      "a room platform/posix may include",
      "platform/posix/files.cpp:3: #include \"platform/desktop/x11/x11_host.h\": "
      "platform/desktop/x11 is not a room platform/posix may include",
      "platform/up.cpp:1: #include \"foundation/errors.h\": foundation is above platform",
  };
  EXPECT_EQ(Joined(LayerFaults(root)), Joined(expected));
}

TEST_F(LayerTree, ACallKeepingTheDisplayOnIsNamed) {
  Write("platform/win32/awake.cpp",
        "void Show() {\n  ::SetThreadExecutionState(ES_DISPLAY_REQUIRED);\n}\n");
  Write("tests/win32/awake.cpp", "::SetThreadExecutionState(0);\n");
  EXPECT_EQ(Joined(DisplayKeepers(root)), "platform/win32/awake.cpp:2: SetThreadExecutionState\n");
}

} // namespace
} // namespace lumivale
