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

// The design-time client area and its place on a 1024 x 768 screen.
constexpr int32_t MainFormLeft = 256;
constexpr int32_t MainFormTop = 208;
constexpr int32_t MainFormWidth = 412;
constexpr int32_t MainFormHeight = 265;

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
  // or malformed, clamped to 1..30; SaveSettings writes it back. ResumeRound
  // := "ResumeRound" (1 or 0, else on), MonitorMode := "Monitors" of the
  // same section (each when missing or unknown), and the picture options
  // are read beside it; none of them is written: the file keeps them as
  // they are.
  void LoadSettings();
  void SaveSettings();

  // The saver's hooks: around the show, and the configure action.
  void HideCursorForShow(QSaver& sender);
  void RestoreCursorAfterShow(QSaver& sender);
  void ShowSettingsDialog(QSaver& sender);

  // The settings view: the scroll bar's range and position, the About texts;
  // ReadSettingsView takes the position back into ImageDelay.
  void InitSettingsView();
  void ReadSettingsView();

  // Control and form events.
  void scrWaitChange();
  void btnOKClick();
  void btnCancelClick();
  void labURLClick();
  // Any key stops a show; V (86) also opens the home page.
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
  bool ResumeRound = DefaultResumeRound;
  TMonitorMode MonitorMode = DefaultMonitorMode;
  QPictureSettings PictureSettings;
  std::string BaseFolder;
  std::string PhotoFolder;
  std::string TransitionFolder;
  std::string ConfigFile;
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
  QDialog* FModal = nullptr;    // the settings dialog while it is up
};

} // namespace lumivale
