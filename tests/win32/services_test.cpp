// The host's own services on Windows, on the real system (Wine in the
// build): the command line, files and listings, the registry, instance
// markers, profile files and GDI text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/profile.h"
#include "platform/types.h"
#include "platform/win32/gdi_text.h"
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_system.h"
#include "support/fixtures.h"

#include "platform/win32/win32_api.h"

namespace lumivale::testing {
namespace {

TEST(Win32Clock, TheProgramPathIsCutOffTheCommandLine) {
  struct {
    const char* Line;
    const char* Arguments;
  } cases[] = {
      {"C:\\WINDOWS\\Lumivale.scr /s", "/s"},
      {"\"C:\\Program Files\\My-Saver\\show.scr\" /p 1234", "/p 1234"},
      {"  C:\\My-Saver\\show.scr", ""},         // a hyphen in the path is no switch
      {"\"C:\\a b\\x.scr\"/c:5678", "/c:5678"}, // arguments right after the quote
      {"x.scr\t-S", "-S"},
      {"\"unterminated /s", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(StripProgramPath(c.Line), c.Arguments) << c.Line;
  QWin32Clock clock;
  EXPECT_NE(clock.ProgramPath().find("tests_win32.exe"), std::string::npos);
  std::string shortPath;
  ASSERT_TRUE(clock.ShortPathName(clock.ProgramPath(), shortPath));
  EXPECT_LE(shortPath.size(), clock.ProgramPath().size());
  EXPECT_FALSE(clock.ShortPathName("C:\\no\\such\\file.scr", shortPath));
}

TEST(Win32Files, ContentsStatusAndListings) {
  QScratchDir dir;
  QWin32Files files;
  const std::string file = dir.Path("a.jpg");
  QFileHandle h = files.FileCreate(file, QFileAccess::ReadWrite);
  ASSERT_NE(h, NoFile);
  EXPECT_TRUE(files.FileWrite(h, "hello world", 11));
  EXPECT_TRUE(files.FileSeek(h, 6, QSeekFrom::Start));
  char buffer[16] = {};
  EXPECT_EQ(files.FileRead(h, buffer, 16), 5);
  EXPECT_STREQ(buffer, "world");
  EXPECT_FALSE(files.FileSeek(h, -1, QSeekFrom::Start));
  EXPECT_TRUE(files.FileClose(h));
  h = files.FileAppend(file);
  ASSERT_NE(h, NoFile);
  EXPECT_TRUE(files.FileWrite(h, "!", 1));
  files.FileClose(h);

  QFileStatus status;
  ASSERT_TRUE(files.FileStatus(file, status));
  EXPECT_EQ(status.Size, 12);
  EXPECT_TRUE(status.Regular);
  EXPECT_EQ(status.Attr & faDirectory, 0);
  EXPECT_FALSE(files.FileStatus(dir.Path("missing"), status));
  EXPECT_EQ(files.FileOpen(dir.Path("missing"), QFileAccess::Read), NoFile);
  EXPECT_EQ(files.FileOpen(dir.Root(), QFileAccess::Read), NoFile); // a folder

  // The search through the file service: patterns without regard to case,
  // hidden entries only when asked for.
  WriteFile(dir.Path("B.JPG"), {1});
  WriteFile(dir.Path("hidden.jpg"), {1});
  SetFileAttributesA(dir.Path("hidden.jpg").c_str(), FILE_ATTRIBUTE_HIDDEN);
  std::filesystem::create_directory(dir.Path("sub.jpg"));
  QUseHost use({.Files = &files});
  std::vector<std::string> found;
  QSearchRec rec;
  for (int32_t r = FindFirst(dir.Path("*.jpg"), faAnyFile & ~faHidden, rec); r == 0;
       r = FindNext(rec))
    found.push_back(rec.Name);
  FindClose(rec);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"B.JPG", "a.jpg", "sub.jpg"}));
  EXPECT_TRUE(DirectoryExists(dir.Root()));
  EXPECT_TRUE(DirectoryExists(dir.Root() + "\\"));
  EXPECT_FALSE(DirectoryExists(file));
  EXPECT_EQ(FindFirst(dir.Path("none\\*.jpg"), faAnyFile, rec), 3);
  FindClose(rec);
  // The root of a drive is listed as "C:" names it.
  EXPECT_EQ(FindFirst("C:\\*.*", faAnyFile, rec), 0);
  FindClose(rec);
}

TEST(Win32Files, ReplaceWritesWholeFilesAndLeavesNoTemporaryFile) {
  QScratchDir dir;
  QWin32Files files;
  const std::string state = dir.Path("state");
  ASSERT_TRUE(files.FileReplace(state, "a longer text", 13));
  ASSERT_TRUE(files.FileReplace(state, "short", 5));
  std::ifstream in(state, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "short");
  in.close();
  std::filesystem::create_directory(dir.Path("folder"));
  EXPECT_FALSE(files.FileReplace(dir.Path("folder"), "x", 1));
  EXPECT_FALSE(files.FileReplace(dir.Path("missing\\state"), "x", 1));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.Root()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"folder", "state"}));
}

TEST(Win32System, TheStateFolderIsLumivaleInTheLocalApplicationData) {
  QWin32System system;
  const std::string folder = system.StateFolder();
  char local[MAX_PATH] = {};
  ASSERT_GT(GetEnvironmentVariableA("LOCALAPPDATA", local, MAX_PATH), 0u);
  EXPECT_EQ(folder, std::string(local) + "\\Lumivale\\");
  EXPECT_TRUE(DirectoryExists(folder));
}

// A key of its own under HKEY_LOCAL_MACHINE, removed afterwards.
class Win32Registry : public ::testing::Test {
protected:
  const std::string Key = "Software\\LumivaleTest" + std::to_string(GetCurrentProcessId());
  HKEY Handle = nullptr;
  void SetUp() override {
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &Handle, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    RegCloseKey(Handle);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, Key.c_str());
  }
  void Set(const char* name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(RegSetValueExA(Handle, name, 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
  }
};

TEST_F(Win32Registry, OnlyStringValuesAreRead) {
  const char folder[] = "D:\\Data";
  Set("BaseFolder", REG_SZ, folder, sizeof folder);
  Set("NoZero", REG_SZ, folder, sizeof folder - 1); // stored without its terminating zero
  Set("Empty", REG_SZ, "", 1);
  const DWORD number = 5;
  Set("Number", REG_DWORD, &number, sizeof number);
  QWin32System system;
  std::string value = "untouched";
  EXPECT_TRUE(system.ReadSystemString(Key, "BaseFolder", value));
  EXPECT_EQ(value, folder);
  EXPECT_TRUE(system.ReadSystemString(Key, "NoZero", value));
  EXPECT_EQ(value, folder);
  EXPECT_TRUE(system.ReadSystemString(Key, "Empty", value));
  EXPECT_EQ(value, "");
  value = "untouched";
  EXPECT_FALSE(system.ReadSystemString(Key, "Missing", value));
  EXPECT_FALSE(system.ReadSystemString(Key + "\\NoSuchKey", "BaseFolder", value));
  EXPECT_EQ(value, "untouched");
  EXPECT_THROW(system.ReadSystemString(Key, "Number", value), EPlatform);
}

TEST(Win32System, AnInstanceMarkerIsFoundWhileItIsOpen) {
  QWin32System system;
  const std::string name = "LUMIVALE_TEST_" + std::to_string(GetCurrentProcessId());
  EXPECT_EQ(system.OpenInstanceMarker(name), 0u);
  uintptr_t marker = system.CreateInstanceMarker(name);
  ASSERT_NE(marker, 0u);
  uintptr_t probe = system.OpenInstanceMarker(name);
  EXPECT_NE(probe, 0u);
  system.CloseInstanceMarker(probe);
  system.CloseInstanceMarker(marker);
  EXPECT_EQ(system.OpenInstanceMarker(name), 0u);
}

TEST(Win32System, ACloseRequestIsTakenOnce) {
  QWin32System system;
  system.InstallCloseRequests();
  EXPECT_FALSE(system.TakeCloseRequest());
  RaiseCloseRequest();
  EXPECT_TRUE(system.TakeCloseRequest());
  EXPECT_FALSE(system.TakeCloseRequest());
  system.RemoveCloseRequests();
  // The wake-up message of the request is waiting for this thread.
  MSG m;
  EXPECT_TRUE(PeekMessageA(&m, nullptr, WM_NULL, WM_NULL, PM_REMOVE));
}

TEST(Win32Profile, ReadsAndWritesThroughTheSystem) {
  QScratchDir dir;
  const std::string file = dir.Path("config.ini");
  EXPECT_EQ(ProfileReadString("Main", "ImageDelay", "6 ", file), "6");
  ASSERT_TRUE(WritePrivateProfileString("Main", "ImageDelay", "12", file));
  EXPECT_EQ(ProfileReadString("main", "IMAGEDELAY", "6", file), "12");
  EXPECT_EQ(ProfileReadString("Main", "ImageDelay", "6", file, 2), "1"); // cut to the buffer
  char buffer[8];
  EXPECT_EQ(GetPrivateProfileString("Main", "ImageDelay", "", buffer, sizeof buffer, file), 2u);
  EXPECT_STREQ(buffer, "12");
  // Lines that would read back as something else are refused.
  EXPECT_FALSE(WritePrivateProfileString("Main", "Key", "a\nb", file));
  EXPECT_FALSE(WritePrivateProfileString("Main", "[Other]", "x", file));
  EXPECT_FALSE(WritePrivateProfileString(" ", "Key", "x", file));
  EXPECT_EQ(ProfileReadString(" ", "Key", "dflt", file), "dflt");
  // A read-only file keeps its content.
  SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(WritePrivateProfileString("Main", "ImageDelay", "20", file));
  EXPECT_EQ(ProfileReadString("Main", "ImageDelay", "6", file), "12");
  SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(GdiText, CaptionsAreMeasuredAndPaintedInOneBitRows) {
  QGdiText text;
  QTextFace face;
  face.Height = 48;
  QSize size;
  std::string failure;
  ASSERT_TRUE(text.MeasureTextLine(face, "Hi", size, failure)) << failure;
  EXPECT_EQ(size.Height, 48);
  EXPECT_GT(size.Width, 20);
  const int32_t rowBytes = ((size.Width + 31) / 32) * 4;
  std::vector<uint8_t> rows(size_t(rowBytes) * size_t(size.Height), 0);
  ASSERT_TRUE(text.PaintTextLine(face, "Hi", rows.data(), rowBytes, size.Height, failure));
  // Ink, and none beyond the measured width.
  int inside = 0, outside = 0;
  for (int32_t y = 0; y < size.Height; ++y)
    for (int32_t x = 0; x < rowBytes * 8; ++x)
      if (rows[size_t(y) * rowBytes + size_t(x / 8)] & (0x80 >> (x % 8)))
        (x < size.Width ? inside : outside)++;
  EXPECT_GT(inside, 50);
  EXPECT_EQ(outside, 0);

  // Dialog text: one line, and a long text broken at a width.
  QFont font;
  const QSize one = text.TextExtent(font, "Delay between the images");
  EXPECT_GT(one.Width, 50);
  EXPECT_GT(one.Height, 5);
  QRect r{0, 0, one.Width + 8, 0};
  const int32_t height = text.CalcTextRect(
      font, "Delay between the images Delay between the images", r, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(height, 2 * one.Height);
  EXPECT_LE(RectWidth(r), one.Width + 8);
}

} // namespace
} // namespace lumivale::testing
