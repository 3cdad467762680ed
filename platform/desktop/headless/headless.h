// The headless backend: a deterministic host for tests. It has a virtual
// screen whose framebuffer keeps what was drawn, a frame log of every draw,
// a virtual clock that moves only through Sleep and explicit steps, input
// scripted at virtual times and delivered by the message pump, dialogs
// answered by script and recorded, and system settings and the user's own
// in memory, with a temporary folder of its own for profile files (and a
// state folder only where a test names one).
//
// It implements the clock and program, system, window, surface and dialog
// services; files, diagnostics, close requests and caption glyphs stay the
// host's own. A test installs it with QUseHost (platform/host.h):
//
//   QHeadlessHost host;          // 1024 × 768, clock at 0
//   QUseHost use(host);
//   host.ScriptKey(2000, 'A');   // a key press two virtual seconds from now
//
// The screen is one monitor of its size until SetMonitors gives it several
// (the framebuffer then spans them all, negative coordinates included).
//
// A slow disk is the host's own files with folder reads that take virtual
// time (QHeadlessSlowFolders below):
//
//   QHeadlessSlowFolders slow(host, 200); // 200 ms per folder listing
//   QUseHost useSlow({.Files = &slow});
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/desktop/headless/host_services.h"
#include "platform/dialog_service.h"
#include "platform/file_service.h"
#include "platform/host.h"
#include "platform/surface.h"
#include "platform/windowing.h"

namespace lumivale {

// One answer step for a dialog shown by ShowModal. Focus gives the named
// control the keyboard focus for the keys that follow (none at first).
struct QDialogAction {
  enum Kind : uint8_t { SetPosition, Click, Key, Close, Select, Focus };
  Kind Action = Click;
  std::string Control; // SetPosition, Click, Select, Focus: the control's name
  int32_t Value = 0;   // SetPosition: the position; Select: the item; Key: the key code
};

// One use of the folder picker (ChooseFolder).
struct QFolderChoiceRecord {
  std::string Title;
  std::string Start;
};

// What the headless host saw of one modal dialog.
struct QDialogRecord {
  QDialog Shown; // the dialog as it was handed over
  QDialog Final; // and as it was when it ended
  int32_t Result = mrNone;
};

// One draw into a window.
struct QFrameRecord {
  QWindowId Window = 0;
  uint32_t Tick = 0;
  int32_t Rows = 0;      // scan lines the draw call reported
  uint64_t Checksum = 0; // of the window's whole client area after the draw
  bool operator==(const QFrameRecord&) const = default;
};

class QHeadlessHost : public QHost,
                      public QClockService,
                      public QHostSystem,
                      public QWindowService,
                      public QSurfaceService,
                      public QDialogService {
public:
  explicit QHeadlessHost(int32_t screenWidth = 1024, int32_t screenHeight = 768);
  ~QHeadlessHost() override;

  QServices Services() override;

  // --- set-up ---
  void SetProgramPath(const std::string& path) { FProgramPath = path; }
  void SetCommandLine(const std::string& line) { FCommandLine = line; }
  // Makes ShortPathName fail (a path without a short form).
  void SetShortPathFails(bool fails) { FShortPathFails = fails; }
  // The system-wide string setting; Unreadable makes reading it raise.
  void SetSystemString(const std::string& key, const std::string& name, const std::string& value);
  void SetSystemStringUnreadable(const std::string& key, const std::string& name);
  void RemoveSystemString(const std::string& key, const std::string& name);
  // The user's own data folder that serves when no setting names one, and
  // the photos it shows (by default there is none, as on POSIX hosts).
  void SetUserDataFolder(const std::string& base, const std::string& photos) {
    FUserBase = base;
    FUserPhotos = photos;
  }
  // The user's own string settings (ReadUserString and the rest) live in
  // memory, never in the real user's settings. ReadOnly makes writes and
  // erases fail, as a settings place the user cannot change.
  void SetUserString(const std::string& key, const std::string& name, const std::string& value);
  void SetUserStringsReadOnly(bool readOnly) { FUserReadOnly = readOnly; }
  // The user's own string Name under Key; false when there is none.
  bool UserString(const std::string& key, const std::string& name, std::string& value) const;
  // A folder of its own, made on construction and removed with the host.
  const std::string& TempFolder() const { return FTempFolder; }
  // The folder StateFolder gives (a separator is added); none until a test
  // names one, so that no test sees what the user's own runs left.
  void SetStateFolder(const std::string& folder);
  void SetPaletteDisplay(bool palette) { FPaletteDisplay = palette; }
  // A window of another program (a preview parent) with its screen rectangle.
  void AddForeignWindow(QWindowId window, const QRect& rect);
  // Makes GetCursorPos fail.
  void SetCursorFails(bool fails) { FCursorFails = fails; }
  // The monitors, the primary first (empty: back to one monitor of the
  // size the host was made with). The screen becomes the rectangle spanning
  // them, showing the desktop picture anew; when windows exist, each
  // top-level one is posted WM_DISPLAYCHANGE, as a monitor plugged in or
  // out would do.
  void SetMonitors(const std::vector<QMonitorInfo>& monitors);

  // --- virtual clock ---
  // Moves the clock forward; scripted input falling due is delivered by the
  // next message pump.
  void Advance(uint32_t milliseconds);
  // Milliseconds since the host was made.
  uint64_t Elapsed() const { return FClock; }

  // --- scripted input, at virtual times (ms since the host was made) ---
  // Window 0 means the foreground window when the event falls due. Keys and
  // close requests arrive through the message pump; a cursor move is seen
  // by GetCursorPos as soon as it falls due (and posts WM_MOUSEMOVE).
  void ScriptKey(uint64_t at, uint32_t key, QWindowId window = 0);
  void ScriptCursor(uint64_t at, int32_t x, int32_t y);
  void ScriptClose(uint64_t at, QWindowId window = 0);
  void ScriptMessage(uint64_t at, const QMessage& message);
  // The foreign window (AddForeignWindow) goes away: this program's windows
  // inside it are destroyed with it, as its owner destroys them.
  void ScriptForeignClose(uint64_t at, QWindowId window);
  // The answer to the next dialog, in order of showing. A dialog without an
  // answer ends as closed.
  void ScriptDialog(const std::vector<QDialogAction>& actions);
  // The folder the next folder picker gives, in order of use; an empty one
  // is a cancelled picker, and so is a picker without an answer.
  void ScriptFolderChoice(const std::string& folder) { FFolderScripts.push_back(folder); }

  // --- what happened ---
  const std::vector<QFrameRecord>& Frames() const { return FFrames; }
  const std::vector<QDialogRecord>& Dialogs() const { return FDialogs; }
  const std::vector<QFolderChoiceRecord>& FolderChoices() const { return FFolderChoices; }
  const std::vector<std::string>& OpenedAddresses() const { return FAddresses; }
  const std::vector<std::string>& FatalMessages() const { return FFatal; }
  const std::vector<QIconKind>& Beeps() const { return FBeeps; }
  const std::string& SystemScreenSaver() const { return FScreenSaver; }
  bool ScreenSaverActive() const { return FScreenSaverActive; }
  int32_t CursorCount() const { return FCursorCount; }
  // Palettes realized on the display, in order.
  const std::vector<QLogPalette>& RealizedPalettes() const { return FRealized; }
  // Draws that converted only the changed pixels they were told of.
  int64_t IncrementalDraws() const { return FIncremental; }
  // Times GetMessage found nothing to wait for and ended the loop instead of
  // hanging (a test that expects a clean end checks this is 0).
  int32_t StarvedCount() const { return FStarved; }
  // Instance markers that exist now.
  bool MarkerExists(const std::string& name) const;

  // The virtual screen: 0x00RRGGBB per pixel, row by row; X and Y in screen
  // coordinates (0 outside every monitor's rectangle).
  uint32_t ScreenPixel(int32_t x, int32_t y) const;
  uint64_t ScreenChecksum() const;
  // A window's client area as last drawn.
  uint32_t WindowPixel(QWindowId window, int32_t x, int32_t y) const;
  // The synthetic desktop picture the screen starts with, X and Y counted
  // from the top-left corner of the rectangle spanning the monitors.
  static uint32_t DesktopPixel(int32_t x, int32_t y, int32_t width, int32_t height);
  // Ids, in creation order, of this program's windows that still exist.
  std::vector<QWindowId> Windows() const;
  bool IsFullScreen(QWindowId window) const;

  // --- clock and program service ---
  uint32_t TickCount() override;
  double Now() override;
  void Sleep(uint32_t milliseconds) override;
  std::string ProgramPath() override;
  bool ShortPathName(const std::string& path, std::string& shortPath) override;
  std::string CommandLine() override;

  // --- system service ---
  bool ReadSystemString(const std::string& key, const std::string& name,
                        std::string& value) override;
  bool UserDataFolder(std::string& base, std::string& photos) override;
  bool ReadUserString(const std::string& key, const std::string& name, std::string& value) override;
  bool WriteUserString(const std::string& key, const std::string& name,
                       const std::string& value) override;
  bool EraseUserString(const std::string& key, const std::string& name) override;
  std::string StateFolder() override { return FStateFolder; }
  uintptr_t OpenInstanceMarker(const std::string& name) override;
  uintptr_t CreateInstanceMarker(const std::string& name) override;
  void CloseInstanceMarker(uintptr_t marker) override;
  bool OpenAddress(const std::string& address) override;
  bool SetSystemScreenSaver(const std::string& programShortPath) override;
  bool SetScreenSaverActive(bool active) override;

  // --- dialog service ---
  void FatalMessageBox(const std::string& text, const std::string& caption) override;
  int32_t ShowModal(QDialog& dialog) override;
  void MessageBeep(QIconKind icon) override;
  bool ChooseFolder(const std::string& title, const std::string& start,
                    std::string& folder) override;

  // --- window service ---
  QRect PrimaryMonitorRect() override;
  QRect DesktopRect() override;
  std::vector<QMonitorInfo> Monitors() override;
  bool GetCursorPos(QPoint& position) override;
  bool SetCursorPos(int32_t x, int32_t y) override;
  int32_t ShowCursor(bool show) override;

  bool RegisterWindowClass(const std::string& className, QWindowProc proc) override;
  bool UnregisterWindowClass(const std::string& className) override;
  QWindowId CreateWindow(const std::string& className, const std::string& caption, uint32_t style,
                         const QRect& rect, QWindowId parent) override;
  bool DestroyWindow(QWindowId window) override;
  bool IsWindow(QWindowId window) override;
  bool ValidateWindow(QWindowId window) override;
  bool GetWindowRect(QWindowId window, QRect& rect) override;
  bool GetClientRect(QWindowId window, QRect& rect) override;
  bool SetWindowBounds(QWindowId window, const QRect& rect) override;
  bool SetWindowCaption(QWindowId window, const std::string& caption) override;
  std::string WindowCaption(QWindowId window) override;
  bool SetWindowState(QWindowId window, QWindowState state) override;
  QWindowState WindowState(QWindowId window) override;
  bool ShowWindow(QWindowId window, bool visible) override;
  bool IsWindowVisible(QWindowId window) override;
  bool SetFullScreen(QWindowId window) override;
  bool SetFullScreenOn(QWindowId window, const QRect& monitor) override;
  bool InvalidateWindow(QWindowId window) override;
  QWindowId GetForegroundWindow() override;
  QWindowId GetDesktopWindow() override;

  bool PostMessage(QWindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  void PostQuitMessage(int32_t exitCode) override;
  bool PeekMessage(QMessage& message) override;
  bool GetMessage(QMessage& message) override;
  // Sleeps on the virtual clock (through Sleep, which a test may watch)
  // until the next scripted input falls due, or the whole time.
  bool WaitForMessage(uint32_t timeoutMs) override;
  intptr_t DispatchMessage(const QMessage& message) override;
  intptr_t SendMessage(QWindowId window, uint32_t message, uintptr_t wParam,
                       intptr_t lParam) override;

  // --- surface service ---
  int32_t DrawToWindow(QWindowId window, const QDibDraw& draw,
                       const QDrawChanges* changes) override;
  bool ReadWindowPixels(QWindowId window, const QRect& rect, QPixelTarget& target) override;
  bool IsPaletteDisplay() override;
  uint32_t SystemPalette(QPaletteEntry (&entries)[256]) override;
  uint32_t RealizeWindowPalette(QWindowId window, const QLogPalette& palette) override;

  // The desktop window's id.
  static constexpr QWindowId DesktopId = 1;

private:
  struct Window {
    std::string ClassName;
    std::string Caption;
    uint32_t Style = 0;
    QRect Rect; // screen coordinates for top-level windows, parent's for children
    QWindowId Parent = 0;
    bool Visible = false;
    bool NeedsPaint = false;
    bool FullScreen = false;
    QWindowState State = QWindowState::Normal;
    std::vector<uint32_t> Pixels; // client area, 0x00RRGGBB
    int32_t PixelWidth = 0;
    int32_t PixelHeight = 0;
    QLastDraw Last; // the last full-picture draw, which a change list may continue
  };
  struct Scripted {
    uint64_t At = 0;
    uint64_t Order = 0;
    enum Kind : uint8_t { Key, Cursor, Close, Message, ForeignClose } What = Key;
    QMessage Msg;
    int32_t X = 0, Y = 0;
  };

  Window* Find(QWindowId id);
  const Window* Find(QWindowId id) const;
  // The window's rectangle on the screen (foreign parents included).
  bool ScreenRect(QWindowId id, QRect& rect) const;
  bool OnScreen(QWindowId id) const;
  void Resize(Window& w);
  void CopyToScreen(QWindowId id);
  // FScreen's index of a point of the screen; false outside it.
  bool ScreenIndex(int32_t x, int32_t y, size_t& index) const;
  void Deliver(const Scripted& s);
  bool TakeDue();
  static uint64_t Checksum(const uint32_t* pixels, size_t count);

  int32_t FMadeWidth, FMadeHeight; // the size the host was made with
  std::vector<QMonitorInfo> FMonitors;
  QRect FDesktop;          // spans the monitors; FScreen holds its pixels
  int32_t FWidth, FHeight; // of FDesktop
  uint64_t FClock = 0;
  std::string FProgramPath = "/opt/lumivale/lumivale";
  std::string FCommandLine;
  bool FShortPathFails = false;
  std::map<std::string, std::string> FSystem; // lower-cased "key\nname" -> value
  std::set<std::string> FUnreadable;
  std::string FUserBase, FUserPhotos;
  std::map<std::string, std::string> FUserStrings; // lower-cased "key\nname" -> value
  bool FUserReadOnly = false;
  std::string FTempFolder;
  std::string FStateFolder;
  bool FPaletteDisplay = false;
  bool FCursorFails = false;
  QPoint FCursor;
  int64_t FIncremental = 0;
  int32_t FCursorCount = 0;

  std::map<std::string, QWindowProc> FClasses;
  std::map<QWindowId, Window> FWindows;
  std::map<QWindowId, QRect> FForeign;
  QWindowId FNextId = 0x100;
  QWindowId FForeground = 0;
  std::deque<QMessage> FQueue;
  bool FQuit = false;
  int32_t FQuitCode = 0;
  std::vector<Scripted> FScript; // kept sorted by (At, Order)
  uint64_t FScriptOrder = 0;
  std::deque<std::vector<QDialogAction>> FDialogScripts;
  std::deque<std::string> FFolderScripts;
  std::vector<QFolderChoiceRecord> FFolderChoices;

  std::vector<uint32_t> FScreen;
  std::vector<QFrameRecord> FFrames;
  std::vector<QDialogRecord> FDialogs;
  std::vector<std::string> FAddresses;
  std::vector<std::string> FFatal;
  std::vector<QIconKind> FBeeps;
  std::vector<QLogPalette> FRealized;
  std::string FScreenSaver;
  bool FScreenSaverActive = false;
  int32_t FStarved = 0;

  std::map<std::string, int32_t> FMarkers; // name -> open handles
  std::map<uintptr_t, std::string> FMarkerHandles;
  uintptr_t FNextMarker = 1;
};

// The host's own file service on a slow disk: opening a folder listing
// moves Host's virtual clock forward by Delay milliseconds.
class QHeadlessSlowFolders : public QHostFiles {
public:
  QHeadlessSlowFolders(QHeadlessHost& host, uint32_t delay) : FHost(host), FDelay(delay) {}
  QFolderHandle FolderOpen(const std::string& folder) override;
  // Folder listings opened so far.
  int32_t Opened() const { return FOpened; }

private:
  QHeadlessHost& FHost;
  uint32_t FDelay;
  int32_t FOpened = 0;
};

} // namespace lumivale
