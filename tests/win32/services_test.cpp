// The host's own services on Windows, on the real system (Wine in the
// build): the command line, files and listings under names of any script,
// the registry, the user's own data folder, instance markers, profile files
// and GDI text.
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
#include "platform/win32/wide.h"
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_system.h"
#include "support/fixtures.h"

#include "platform/win32/win32_api.h"

namespace lumivale::testing {
namespace {

// StripProgramPath has to find where the program path ends by the quotes or the blank space alone.
// A quoted path runs to its closing quote, so the blank in "C:\a b\x.scr" does not end it. An
// unquoted one runs to the first blank or tab after any leading blanks. A path that never ends
// leaves no arguments.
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
  // The short name is asked for an existing file, the running test program, because the lookup
  // fails for a path that is not there, as the last check shows.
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
  // Seeking to 6 leaves 5 of the 11 bytes, so a request for 16 returns the short count 5 and is no
  // error. The zero-filled buffer supplies the terminator that the string comparison needs.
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
  // 11 bytes from the first handle and 1 from the second: FileAppend kept the old content and
  // wrote behind it.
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
  // FindFirst, FindNext and DirectoryExists take no service argument; they reach the files object
  // through the host put in place here.
  QUseHost use({.Files = &files});
  std::vector<std::string> found;
  QSearchRec rec;
  // Clearing faHidden from the mask leaves out hidden.jpg, while the folder sub.jpg still matches.
  // A result of 0 means rec holds an entry; any other value ends the loop.
  for (int32_t r = FindFirst(dir.Path("*.jpg"), faAnyFile & ~faHidden, rec); r == 0;
       r = FindNext(rec))
    found.push_back(rec.Name);
  FindClose(rec);
  // The order of a listing is up to the file system, so the names are sorted first. The sort goes
  // by byte value, which puts the capital B before the small a.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"B.JPG", "a.jpg", "sub.jpg"}));
  EXPECT_TRUE(DirectoryExists(dir.Root()));
  EXPECT_TRUE(DirectoryExists(dir.Root() + "\\"));
  EXPECT_FALSE(DirectoryExists(file));
  // Here the folder itself is missing, which gives a result of its own. FindClose must also accept
  // a record whose search found nothing.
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
  // The process id keeps test programs running at the same time from sharing, and deleting, one
  // another's key.
  const std::string Key = "Software\\LumivaleTest" + std::to_string(GetCurrentProcessId());
  HKEY Handle = nullptr;
  void SetUp() override {
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &Handle, nullptr),
              ERROR_SUCCESS);
  }
  // The handle is closed before the key is deleted. RegDeleteKeyA refuses a key that has subkeys,
  // so tests may add values here but no keys below it.
  void TearDown() override {
    RegCloseKey(Handle);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, Key.c_str());
  }
  // The size is in bytes and, for a string, includes the terminating zero if it is to be stored.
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
  value = "untouched";
  EXPECT_FALSE(system.ReadSystemString(Key, "Empty", value)); // names nothing
  EXPECT_FALSE(system.ReadSystemString(Key, "Missing", value));
  EXPECT_FALSE(system.ReadSystemString(Key + "\\NoSuchKey", "BaseFolder", value));
  EXPECT_EQ(value, "untouched");
  EXPECT_THROW(system.ReadSystemString(Key, "Number", value), EPlatform);
}

// Keys of their own in the user's part of the registry and in both views
// of the machine's, removed afterwards.
class Win32Setting : public ::testing::Test {
protected:
  const std::wstring Key = L"Software\\LumivaleTest" + std::to_wstring(GetCurrentProcessId());
  struct QPlace {
    HKEY Root;
    REGSAM View;
  };
  const QPlace User{HKEY_CURRENT_USER, 0}, Machine{HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY},
      Machine32{HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY};
  void TearDown() override {
    for (const QPlace& p : {User, Machine, Machine32})
      RegDeleteKeyExW(p.Root, Key.c_str(), p.View, 0);
  }
  void Set(const QPlace& place, DWORD type, const std::wstring& value) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(place.Root, Key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | place.View,
                              nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(k, L"BaseFolder", 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                   DWORD((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
  }
  std::string Read() {
    std::string v = "(none)";
    QWin32System system;
    system.ReadSystemString(Narrow(Key.c_str()), "BaseFolder", v);
    return v;
  }
};

TEST_F(Win32Setting, TheUsersValueComesFirstThenTheMachinesInEitherView) {
  EXPECT_EQ(Read(), "(none)");
  // A 32-bit installer writes under WOW6432Node.
  Set(Machine32, REG_SZ, L"D:\\From32");
  EXPECT_EQ(Read(), "D:\\From32");
  Set(Machine, REG_SZ, L"D:\\Machine");
  EXPECT_EQ(Read(), "D:\\Machine");
  // A blank value of the user's names nothing; one that is not blank wins.
  Set(User, REG_SZ, L"  ");
  EXPECT_EQ(Read(), "D:\\Machine");
  Set(User, REG_SZ, L"D:\\\u30c7\u30fc\u30bf \u57fa\u5730");
  EXPECT_EQ(Read(), "D:\\\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf \xe5\x9f\xba\xe5\x9c\xb0");
  // Variables are put into an expandable value, and only into one.
  SetEnvironmentVariableW(L"LUMIVALE_TEST_ROOT", L"E:\\Users\\\u00e9");
  Set(User, REG_EXPAND_SZ, L"%LUMIVALE_TEST_ROOT%\\Lumivale");
  EXPECT_EQ(Read(), "E:\\Users\\\xc3\xa9\\Lumivale");
  Set(User, REG_SZ, L"%LUMIVALE_TEST_ROOT%\\Lumivale");
  EXPECT_EQ(Read(), "%LUMIVALE_TEST_ROOT%\\Lumivale");
  SetEnvironmentVariableW(L"LUMIVALE_TEST_ROOT", nullptr);
}

TEST_F(Win32Setting, TheUsersOwnStringsAreWrittenReadAndErased) {
  QWin32System system;
  const std::string key = Narrow(Key.c_str()), folder = "C:\\Photos \xf0\x9f\x8c\xb8";
  std::string v;
  EXPECT_FALSE(system.ReadUserString(key, "PhotoFolder", v));
  EXPECT_TRUE(system.EraseUserString(key, "PhotoFolder")); // nothing to erase
  ASSERT_TRUE(system.WriteUserString(key, "PhotoFolder", folder));
  ASSERT_TRUE(system.ReadUserString(key, "PhotoFolder", v));
  EXPECT_EQ(v, folder);
  EXPECT_TRUE(system.EraseUserString(key, "PhotoFolder"));
  EXPECT_FALSE(system.ReadUserString(key, "PhotoFolder", v));
}

TEST(Win32System, AnInstanceMarkerIsFoundWhileItIsOpen) {
  QWin32System system;
  const std::string name = "LUMIVALE_TEST_" + std::to_string(GetCurrentProcessId());
  EXPECT_EQ(system.OpenInstanceMarker(name), 0u);
  uintptr_t marker = system.CreateInstanceMarker(name);
  ASSERT_NE(marker, 0u);
  // The probe is a second handle to the same marker. Both are closed before the last check, which
  // expects the name to be free again.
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
  // The two WM_NULL bounds set no filter, so any message counts. PM_REMOVE takes it off the queue,
  // where it could otherwise disturb a later test on this thread.
  EXPECT_TRUE(PeekMessageA(&m, nullptr, WM_NULL, WM_NULL, PM_REMOVE));
}

TEST(Win32System, DatesInTheUsersLongFormatAndZone) {
  QWin32System system;
  const std::string july = system.FormatDate({2019, 7, 14});
  // The user's long date: the year and the day, the month and weekday by
  // name, in the user's language.
  EXPECT_NE(july.find("2019"), std::string::npos) << july;
  EXPECT_NE(july.find("14"), std::string::npos) << july;
  EXPECT_NE(july, "2019-07-14");
  EXPECT_NE(system.FormatDate({2019, 3, 14}), july);
  wchar_t locale[LOCALE_NAME_MAX_LENGTH] = {};
  ::GetUserDefaultLocaleName(locale, LOCALE_NAME_MAX_LENGTH);
  if (std::wstring(locale) == L"en-US") {
    EXPECT_EQ(july, "Sunday, July 14, 2019");
  }
  // Days the system cannot write, and no day at all.
  EXPECT_EQ(system.FormatDate({1500, 1, 2}), "1500-01-02");
  EXPECT_EQ(system.FormatDate({2019, 2, 29}), "");
  // Noon UTC is that day in every zone within 11 hours.
  EXPECT_EQ(system.LocalDate(1563105600), (QDate{2019, 7, 14}));
  // Before file times begin, in 1601: the day in UTC.
  EXPECT_EQ(system.LocalDate(DateDayNumber({1500, 1, 2}) * 86400 + 43200), (QDate{1500, 1, 2}));
}

TEST(Win32Profile, ReadsAndWritesThroughTheSystem) {
  QScratchDir dir;
  const std::string file = dir.Path("config.ini");
  // The file has not been written yet, so the default comes back, with its trailing blank trimmed.
  EXPECT_EQ(ProfileReadString("Main", "ImageDelay", "6 ", file), "6");
  ASSERT_TRUE(WritePrivateProfileString("Main", "ImageDelay", "12", file));
  EXPECT_EQ(ProfileReadString("main", "IMAGEDELAY", "6", file), "12");
  // The size 2 counts the terminator, which leaves room for one character of "12".
  EXPECT_EQ(ProfileReadString("Main", "ImageDelay", "6", file, 2), "1"); // cut to the buffer
  char buffer[8];
  // The returned length leaves out the terminator.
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
  // Windows does not delete read-only files, so the attribute is cleared before the scratch folder
  // goes.
  SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Names of any script reach the system whatever its code page: the files
// are made with the wide calls, the service is given UTF-8.
TEST(Win32Files, NamesOfEveryScriptAreOpenedListedAndWritten) {
  QScratchDir dir;
  const std::wstring root = Wide(dir.Root());
  const std::wstring folder = root + L"\\\u30c7\u30fc\u30bf \u57fa\u5730"; // データ 基地
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  for (const wchar_t* name : {L"\u0391\u03ba\u03c1\u03cc\u03c0\u03bf\u03bb\u03b7.jpg",
                              L"\U0001F338 blossom.jpg", L"caf\u00e9.jpg"}) {
    HANDLE h = CreateFileW((folder + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(h, "abc", 3, &written, nullptr);
    CloseHandle(h);
  }
  QWin32Files files;
  const std::string utf8 =
      dir.Path("\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf \xe5\x9f\xba\xe5\x9c\xb0");
  std::vector<std::string> names;
  QFolderHandle listing = files.FolderOpen(utf8);
  ASSERT_NE(listing, nullptr);
  QEntryKind kind;
  for (std::string n; files.FolderRead(listing, n, kind);)
    if (n != "." && n != "..") names.push_back(n);
  files.FolderClose(listing);
  std::sort(names.begin(), names.end());
  const std::vector<std::string> expected = {
      "caf\xc3\xa9.jpg", "\xce\x91\xce\xba\xcf\x81\xcf\x8c\xcf\x80\xce\xbf\xce\xbb\xce\xb7.jpg",
      "\xf0\x9f\x8c\xb8 blossom.jpg"};
  EXPECT_EQ(names, expected);
  for (const std::string& n : names) {
    QFileHandle h = files.FileOpen(utf8 + "\\" + n, QFileAccess::Read);
    ASSERT_NE(h, NoFile) << n;
    char buffer[4] = {};
    EXPECT_EQ(files.FileRead(h, buffer, 4), 3);
    files.FileClose(h);
  }
  // A new file and a profile under such names carry them to the system.
  QFileHandle h = files.FileCreate(utf8 + "\\\xe5\xa4\x9c.png", QFileAccess::Write); // 夜
  ASSERT_NE(h, NoFile);
  files.FileClose(h);
  EXPECT_NE(GetFileAttributesW((folder + L"\\\u591c.png").c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(WritePrivateProfileString("Main", "ImageDelay", "7", utf8 + "\\config.ini"));
  EXPECT_EQ(ProfileReadString("Main", "ImageDelay", "6", utf8 + "\\config.ini"), "7");
  // The file keeps the classic 8-bit text.
  EXPECT_EQ(ReadFile(utf8 + "\\config.ini"),
            (std::vector<uint8_t>{'[', 'M', 'a', 'i', 'n', ']', '\r', '\n', 'I', 'm',  'a',
                                  'g', 'e', 'D', 'e', 'l', 'a', 'y',  '=',  '7', '\r', '\n'}));
}

TEST(Win32Files, PathsBeyondTheClassicLimitTakeTheLongForm) {
  const std::string deep = "C:\\" + std::string(300, 'p');
  struct Case {
    std::string path;
    std::wstring wide;
  } cases[] = {
      {"C:\\photos\\a.jpg", L"C:\\photos\\a.jpg"}, // short paths stand as they are
      {"photos/a.jpg", L"photos/a.jpg"},
      {deep, L"\\\\?\\" + Wide(deep)},
      {"C:/" + std::string(300, 'q') + "/../r", L"\\\\?\\C:\\r"}, // tidied first
      {"\\\\server\\share\\" + std::string(300, 's'),
       L"\\\\?\\UNC\\server\\share\\" + std::wstring(300, L's')},
      {"\\\\?\\" + deep, L"\\\\?\\" + Wide(deep)}, // already long
  };
  for (const Case& c : cases) EXPECT_EQ(WidePath(c.path), c.wide) << c.path;
}

TEST(Win32Files, FilesKeptOnlineAreNotReadFromTheDisk) {
  struct Case {
    DWORD attributes;
    bool onDisk;
  } cases[] = {
      {FILE_ATTRIBUTE_ARCHIVE, true},
      {FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_READONLY, true},
      {FILE_ATTRIBUTE_ARCHIVE | 0x00400000, false}, // recalled when its data is read
      {FILE_ATTRIBUTE_ARCHIVE | 0x00040000, false}, // recalled when opened
      {FILE_ATTRIBUTE_OFFLINE, false},
      {FILE_ATTRIBUTE_DIRECTORY | 0x00400000, true}, // a folder is listed, its files are not
  };
  for (const Case& c : cases) EXPECT_EQ(Win32EntryOnDisk(c.attributes), c.onDisk) << c.attributes;
}

TEST(Win32Files, OnlyReparsePointsThatNameAnotherPlaceListAsLinks) {
  constexpr DWORD Point = FILE_ATTRIBUTE_REPARSE_POINT, Folder = FILE_ATTRIBUTE_DIRECTORY;
  constexpr DWORD CloudFiles = 0x9000001A; // a synchronised folder's files and folders
  struct Case {
    DWORD attributes, tag;
    QEntryKind kind;
  } cases[] = {
      {FILE_ATTRIBUTE_ARCHIVE, 0, QEntryKind::File},
      {Folder, 0, QEntryKind::Folder},
      {Folder | Point, IO_REPARSE_TAG_MOUNT_POINT, QEntryKind::Link}, // a junction
      {Folder | Point, IO_REPARSE_TAG_SYMLINK, QEntryKind::Link},
      {Point, IO_REPARSE_TAG_SYMLINK, QEntryKind::Link},
      {Folder | Point, CloudFiles, QEntryKind::Folder},
      {FILE_ATTRIBUTE_ARCHIVE | Point, CloudFiles, QEntryKind::File},
      {Point, IO_REPARSE_TAG_DEDUP, QEntryKind::File},
      {Folder, IO_REPARSE_TAG_SYMLINK,
       QEntryKind::Folder}, // no reparse point: the tag means nothing
  };
  for (const Case& c : cases)
    EXPECT_EQ(Win32EntryKind(c.attributes, c.tag), c.kind) << c.attributes << " " << c.tag;
}

// The user's own data folder, made from a starter set on first use.
TEST(Win32UserData, TheFolderIsMadeOnceAndItsPhotosFollowThePicturesFolder) {
  QScratchDir dir;
  const std::string starter = dir.Path("starter"), pictures = dir.Path("Pictures");
  const std::string base = dir.Path("AppData\\\xce\xb1\\Lumivale"); // a folder above is missing
  for (const char* f : {"photos", "transitions", "Pictures"})
    std::filesystem::create_directories(
        FsPath(f == std::string("Pictures") ? pictures : starter + "\\" + f));
  WriteFile(starter + "\\photos\\starter.jpg", {1});
  WriteFile(starter + "\\transitions\\iris.png", {2});
  WriteFile(starter + "\\transitions\\clock.png", {3});
  QWin32System system({base, starter, pictures});
  std::string folder, photos;
  ASSERT_TRUE(system.UserDataFolder(folder, photos));
  EXPECT_EQ(folder, base);
  EXPECT_EQ(ReadFile(base + "\\transitions\\iris.png"), std::vector<uint8_t>{2});
  EXPECT_EQ(ReadFile(base + "\\transitions\\clock.png"), std::vector<uint8_t>{3});
  // An empty pictures folder gives way to the starter photos.
  EXPECT_EQ(photos, starter + "\\photos");
  // Made once: what the user changed there stays.
  std::filesystem::remove(FsPath(base + "\\transitions\\clock.png"));
  std::filesystem::create_directories(FsPath(pictures + "\\2024"));
  WriteFile(pictures + "\\2024\\beach.JPG", {4});
  ASSERT_TRUE(system.UserDataFolder(folder, photos));
  EXPECT_FALSE(std::filesystem::exists(FsPath(base + "\\transitions\\clock.png")));
  EXPECT_EQ(photos, pictures);
  std::filesystem::create_directory(FsPath(base + "\\photos"));
  ASSERT_TRUE(system.UserDataFolder(folder, photos));
  EXPECT_EQ(photos, base + "\\photos");
  // Nothing was written into the pictures, nor anything left beside the folder.
  size_t entries = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(FsPath(pictures)))
    entries += !e.is_directory();
  EXPECT_EQ(entries, 1u);
  size_t beside = 0;
  for (const auto& e : std::filesystem::directory_iterator(FsPath(base).parent_path()))
    beside += e.exists();
  EXPECT_EQ(beside, 1u);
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
  // Rows are padded to whole 32-bit units: a width of 32 needs 4 bytes, a width of 33 needs 8.
  const int32_t rowBytes = ((size.Width + 31) / 32) * 4;
  std::vector<uint8_t> rows(size_t(rowBytes) * size_t(size.Height), 0);
  ASSERT_TRUE(text.PaintTextLine(face, "Hi", rows.data(), rowBytes, size.Height, failure));
  // Ink, and none beyond the measured width.
  int inside = 0, outside = 0;
  // The scan covers the padding bits too, to catch ink past the text. The leftmost pixel is the
  // highest bit: x = 10 is tested in byte 1 with mask 0x20.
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
  // Wide enough for one copy of the sentence but not two, so the text must break into two lines.
  // With DT_CALCRECT the text is only measured, and r receives the result.
  QRect r{0, 0, one.Width + 8, 0};
  const int32_t height = text.CalcTextRect(
      font, "Delay between the images Delay between the images", r, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(height, 2 * one.Height);
  EXPECT_LE(RectWidth(r), one.Width + 8);
}

} // namespace
} // namespace lumivale::testing
