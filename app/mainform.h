// TfrmMain: the program's one window. It hosts the start-up in every mode,
// becomes the full-screen surface of the show and, in the configure mode, the
// settings dialog. All real work starts from WM_SAVERSTART, which the window
// posts to itself when it is first shown: it resolves the data folder, reads
// the pause, builds the slideshow, wires its hooks here and runs the mode.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dialogs.h"
#include "platform/types.h"
#include "shell/settings.h"
#include "slideshow/photosaver.h"

namespace lumivale {

// The window class of the main window.
extern const char* const MainWindowClass; // "TfrmMain"

// The design-time client area and its place on a 1024 x 768 screen. The
// window was designed 412 x 265 with the pause and the About box; it grew
// to take the photos folder and the show's options below them.
constexpr int32_t MainFormLeft = 256;
constexpr int32_t MainFormTop = 208;
constexpr int32_t MainFormWidth = 412;
constexpr int32_t MainFormHeight = 492;

// The choices of the "Black screen after" list, in minutes (0: never).
inline constexpr int32_t BlackAfterChoices[] = {0, 5, 10, 15, 30, 60, 120, 240};

class TfrmMain {
public:
  // Registers the window class and creates the main window: hidden,
  // minimized, centred on the screen. Handle stays 0 when the host has no
  // window system.
  TfrmMain();
  // Destroys the window if it still exists and unregisters the class.
  ~TfrmMain();
  TfrmMain(const TfrmMain&) = delete;
  TfrmMain& operator=(const TfrmMain&) = delete;

  // Shows the (minimized) window for the first time: FormShow. False when
  // the start message could not be posted (no window system); the program
  // body then runs WMSaverStart itself.
  bool Show();

  // Posts WM_SAVERSTART to the window; false when it could not be posted.
  bool FormShow();
  // The start-up; runs once, later calls return at once.
  void WMSaverStart();
  // Posts WM_CLOSE to the window and returns at once.
  void CloseLater();
  // What WM_CLOSE does: FormClose, then, unless it refused, the settings
  // dialog ends or the window is destroyed, which ends the program.
  void Close();
  // A close request from outside the window system (a termination signal):
  // WM_CLOSE to the window, or the close itself when there is no window.
  void RequestClose();
  // Called by the loop poll: re-applies a stop that a refused close asked for
  // before the show had started running.
  void PollRequests();
  // At program end: the first close's work (settings, saver) if the window
  // never had it, for instance on a host without windows.
  void FinishClose();

  // OpenURL(HomePageURL).
  void OpenHomePage();
  // ImageDelay := "ImageDelay" of section "Main" in ConfigFile, 6 when missing
  // or malformed, clamped to 1..30, and ShowSettings := the show's options
  // there (QShowSettings: ResumeRound, Monitors and the picture options go
  // to the saver). SaveSettings writes the pause back; the options and the
  // photos folder only after the settings dialog ended with OK, so that
  // Cancel changes nothing of them.
  void LoadSettings();
  void SaveSettings();

  // The saver's hooks: around the show, and the configure action.
  void HideCursorForShow(QSaver& sender);
  void RestoreCursorAfterShow(QSaver& sender);
  void ShowSettingsDialog(QSaver& sender);

  // The settings view: the scroll bar's range and position, the About texts,
  // the photos folder and the show's options; ReadSettingsView takes the
  // position back into ImageDelay, the options into ShowSettings and the
  // folder into PhotoFolderChoice, to be saved.
  void InitSettingsView();
  void ReadSettingsView();
  // The photos folder row shows PhotoFolderChoice, or the default when it
  // is empty, and whether the chosen folder is there.
  void ShowPhotoFolder();

  // Control and form events.
  void scrWaitChange();
  // The system's folder picker, opening at the folder shown; a folder
  // picked becomes the choice (the default again when it is the default).
  void btnChooseFolderClick();
  // Back to the default photos folder.
  void btnDefaultFolderClick();
  void btnOKClick();
  void btnCancelClick();
  void labURLClick();
  // Any key that reaches it stops a show (the window procedure first lets a
  // show with the stepping keys take those); V (86) also opens the home page.
  void FormKeyDown(uint32_t key, uint32_t shift);
  // Refuses the close while a show is in progress (stopping it instead);
  // otherwise the first close saves the settings and releases the saver.
  void FormClose(bool& allowed);

  QWindowId Handle = 0;
  // The window as designed: caption, client area, font, colour and controls
  // (boxDelay, Label1, scrWait, panWait, btnOK, btnCancel, boxHomePage,
  // labURL, labCopr). The settings dialog shows it.
  QDialog Form;
  std::unique_ptr<QPhotoSaver> Saver;
  QRect SavedBounds;
  int32_t ImageDelay = DefaultImageDelay;
  std::string BaseFolder;
  std::string PhotoFolder;
  std::string DefaultPhotoFolder; // the photos folder without a choice of the user's
  std::string ChosenPhotoFolder;  // the user's choice as it was kept (empty: none)
  std::string PhotoFolderChoice;  // the choice in the settings dialog
  std::string TransitionFolder;
  std::string ConfigFile;
  QShowSettings ShowSettings;
  // Set by the first WM_SAVERSTART and by the first close that is not
  // deferred. There is one main window per program, so they are its own.
  bool StartupDone = false;
  bool ClosedOnce = false;

private:
  intptr_t WindowProc(QWindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  void BuildForm();
  void RunSaver();
  void ReleaseSaver();
  void PaintShow();
  void EndProgram();
  QControl& Control(const char* name);

  bool FInStartup = false;      // WMSaverStart is running (the saver is in use)
  bool FReleasePending = false; // a close inside WMSaverStart asked for the release
  bool FShowing = false;        // between the show's before and after hooks
  bool FStopWanted = false;     // a refused close wants the show stopped
  bool FDestroyed = false;      // the window has gone
  bool FAccepted = false;       // the settings dialog ended with OK
  QDialog* FModal = nullptr;    // the settings dialog while it is up
};

} // namespace lumivale
