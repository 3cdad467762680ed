#include "app/mainform.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <iterator>
#include <vector>

#include "app/product.h"
#include "foundation/msgdlg.h"
#include "platform/clock.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/text_service.h"
#include "platform/window.h"
#include "raster/output.h"
#include "shell/saver.h"

namespace lumivale {

const char* const MainWindowClass = "TfrmMain";

namespace {

QFont FormFont() {
  QFont f;
  f.Name = "MS Sans Serif";
  f.Height = -11;
  return f;
}

QControl MakeControl(const char* name, QControlKind kind, const char* parent, int32_t left,
                     int32_t top, int32_t width, int32_t height, const char* caption,
                     bool visible = true) {
  QControl c;
  c.Name = name;
  c.Kind = kind;
  c.Parent = parent;
  c.Rect = Bounds(left, top, width, height);
  c.Caption = caption;
  c.Font = FormFont();
  c.Visible = visible;
  return c;
}

// The texts of the photos folder row's note.
constexpr const char* DefaultFolderNote = "The default folder";
constexpr const char* ChosenFolderNote = "Your own choice";
constexpr const char* MissingFolderNote = "Not found: the default is shown";
constexpr const char* ChooseFolderTitle = "Choose the photos folder";

// The monitor modes in the order of TMonitorMode.
constexpr const char* MonitorModeNames[] = {
    "Each monitor its own photos", "The same photo on every monitor", "Primary monitor only"};

// A number of minutes as the "Black screen after" list shows it.
std::string MinutesText(int32_t minutes) {
  if (minutes == 0) return "Never";
  if (minutes % 60 == 0) return std::to_string(minutes / 60) + (minutes == 60 ? " hour" : " hours");
  return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

// The list's minutes: its usual choices, and Current among them when it is
// none of them (a value written by hand stays what it was).
std::vector<int32_t> BlackAfterList(int32_t current) {
  std::vector<int32_t> list(std::begin(BlackAfterChoices), std::end(BlackAfterChoices));
  if (std::find(list.begin(), list.end(), current) == list.end())
    list.insert(std::upper_bound(list.begin(), list.end(), current), current);
  return list;
}

// The same folder, whatever separators end the names.
bool SameFolder(const std::string& a, const std::string& b) {
  return StripBackslashes(a) == StripBackslashes(b);
}

// A rectangle of Width x Height centred on Owner and moved inside Screen
// as far as it fits.
QRect CentredOn(const QRect& owner, int32_t width, int32_t height, const QRect& screen) {
  int32_t left = owner.Left + (RectWidth(owner) - width) / 2;
  int32_t top = owner.Top + (RectHeight(owner) - height) / 2;
  if (RectWidth(screen) > 0 && RectHeight(screen) > 0) {
    left = std::max(screen.Left, std::min(left, screen.Right - width));
    top = std::max(screen.Top, std::min(top, screen.Bottom - height));
  }
  return Bounds(left, top, width, height);
}

// A label sized to its caption, as the designer's auto-size does. A host
// that cannot measure text leaves the designed size.
void AutoSize(QControl& label) {
  QSize e = TextService().TextExtent(label.Font, label.Caption);
  if (e.Width <= 0 || e.Height <= 0) return;
  label.Rect.Right = label.Rect.Left + e.Width;
  label.Rect.Bottom = label.Rect.Top + e.Height;
}

} // namespace

TfrmMain::TfrmMain() {
  BuildForm();
  QWindowService& host = WindowService();
  host.RegisterWindowClass(MainWindowClass,
                           [this](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
                             return WindowProc(w, m, wp, lp);
                           });
  Handle = host.CreateWindow(MainWindowClass, Form.Caption, 0, Form.Rect, 0);
  if (Handle) host.SetWindowState(Handle, QWindowState::Minimized);
  SavedBounds = Form.Rect;
}

TfrmMain::~TfrmMain() {
  QWindowService& host = WindowService();
  if (Handle && !FDestroyed && host.IsWindow(Handle)) host.DestroyWindow(Handle);
  host.UnregisterWindowClass(MainWindowClass);
}

void TfrmMain::BuildForm() {
  Form.Caption = "-";
  Form.Font = FormFont();
  Form.Color = clBtnFace;
  // Designed at (256, 208) and centred on the screen when shown.
  QRect screen = WindowService().PrimaryMonitorRect();
  int32_t left = MainFormLeft, top = MainFormTop;
  if (RectWidth(screen) > 0 && RectHeight(screen) > 0) {
    left = screen.Left + (RectWidth(screen) - MainFormWidth) / 2;
    top = screen.Top + (RectHeight(screen) - MainFormHeight) / 2;
  }
  Form.Rect = Bounds(left, top, MainFormWidth, MainFormHeight);

  using K = QControlKind;
  auto& c = Form.Controls;
  c.push_back(MakeControl("boxDelay", K::GroupBox, "", 12, 8, 388, 86, "Delay", false));
  c.push_back(MakeControl("Label1", K::Label, "boxDelay", 20, 29, 185, 13,
                          "Delay between the images (in seconds)"));
  QControl scr = MakeControl("scrWait", K::ScrollBar, "boxDelay", 20, 49, 296, 16, "");
  scr.Min = 0;
  scr.Max = 100;
  scr.Position = 0;
  c.push_back(scr);
  QControl pan = MakeControl("panWait", K::Panel, "boxDelay", 328, 47, 44, 22, "");
  pan.Border = true;
  c.push_back(pan);
  c.push_back(MakeControl("boxHomePage", K::GroupBox, "", 12, 105, 388, 96, "About", false));
  QControl url = MakeControl("labURL", K::Label, "boxHomePage", 20, 64, 36, 13, "");
  c.push_back(url);
  QControl copr = MakeControl("labCopr", K::Label, "boxHomePage", 20, 29, 44, 13, "");
  copr.Font.Bold = true;
  copr.Font.Height = -12;
  c.push_back(copr);

  // Below the designed boxes: the photos folder, then the show's options.
  c.push_back(MakeControl("boxPhotos", K::GroupBox, "", 12, 209, 388, 74, "Photos", false));
  QControl folder = MakeControl("panPhotoFolder", K::Panel, "boxPhotos", 20, 20, 352, 22, "");
  folder.Border = true;
  folder.PathEllipsis = true;
  c.push_back(folder);
  c.push_back(MakeControl("labPhotoNote", K::Label, "boxPhotos", 20, 50, 196, 13, ""));
  c.push_back(MakeControl("btnChooseFolder", K::Button, "boxPhotos", 222, 44, 72, 24, "Choose..."));
  c.push_back(MakeControl("btnDefaultFolder", K::Button, "boxPhotos", 300, 44, 72, 24, "Default"));

  c.push_back(MakeControl("boxShow", K::GroupBox, "", 12, 291, 388, 146, "Show", false));
  c.push_back(MakeControl("labMonitors", K::Label, "boxShow", 20, 24, 108, 13, "Monitors"));
  QControl monitors = MakeControl("cbxMonitors", K::ComboBox, "boxShow", 136, 20, 236, 21, "");
  monitors.Items.assign(std::begin(MonitorModeNames), std::end(MonitorModeNames));
  c.push_back(monitors);
  c.push_back(MakeControl("chkResumeRound", K::CheckBox, "boxShow", 20, 49, 176, 17,
                          "No repeats across runs"));
  c.push_back(MakeControl("chkDateCaption", K::CheckBox, "boxShow", 200, 49, 172, 17,
                          "Date and folder caption"));
  c.push_back(
      MakeControl("chkFillScreen", K::CheckBox, "boxShow", 20, 70, 176, 17, "Fill the screen"));
  c.push_back(MakeControl("chkStepKeys", K::CheckBox, "boxShow", 200, 70, 172, 17,
                          "Keys step through photos"));
  c.push_back(MakeControl("labBackground", K::Label, "boxShow", 20, 96, 108, 13, "Background"));
  QControl noise = MakeControl("radNoise", K::RadioButton, "boxShow", 136, 94, 78, 17, "Noise");
  noise.Group = 1;
  c.push_back(noise);
  QControl blur =
      MakeControl("radBlur", K::RadioButton, "boxShow", 222, 94, 150, 17, "Blurred photo");
  blur.Group = 1;
  c.push_back(blur);
  c.push_back(
      MakeControl("labBlackAfter", K::Label, "boxShow", 20, 121, 108, 13, "Black screen after"));
  c.push_back(MakeControl("cbxBlackAfter", K::ComboBox, "boxShow", 136, 117, 120, 21, ""));

  // The buttons last: the keyboard goes through the controls in this
  // order, top to bottom, OK and Cancel at the end.
  QControl ok = MakeControl("btnOK", K::Button, "", 211, 447, 90, 28, "OK", false);
  ok.Default = true;
  ok.ModalResult = mrOk;
  c.push_back(ok);
  QControl cancel = MakeControl("btnCancel", K::Button, "", 306, 447, 90, 28, "Cancel", false);
  cancel.Cancel = true;
  cancel.ModalResult = mrCancel;
  c.push_back(cancel);

  Form.OnClick = [this](QDialog&, QControl& control) {
    if (control.Name == "btnOK")
      btnOKClick();
    else if (control.Name == "btnCancel")
      btnCancelClick();
    else if (control.Name == "labURL" || control.Name == "labCopr")
      labURLClick();
    else if (control.Name == "btnChooseFolder")
      btnChooseFolderClick();
    else if (control.Name == "btnDefaultFolder")
      btnDefaultFolderClick();
  };
  Form.OnChange = [this](QDialog&, QControl& control) {
    if (control.Name == "scrWait") scrWaitChange();
  };
  Form.OnKeyDown = [this](QDialog&, uint32_t key) { FormKeyDown(key, 0); };
}

QControl& TfrmMain::Control(const char* name) {
  QControl* c = FindControl(Form, name);
  assert(c && "a control of the designed form");
  return *c;
}

intptr_t TfrmMain::WindowProc(QWindowId window, uint32_t message, uintptr_t wParam,
                              intptr_t lParam) {
  switch (message) {
  case WM_SAVERSTART:
    WMSaverStart();
    return 0;
  case WM_CLOSE:
    Close();
    return 0;
  case WM_KEYDOWN:
    // A running show with the stepping keys takes those keys (and their
    // repeats) itself; every other key goes on to stop it.
    if (Saver && Saver->StepKey(uint32_t(wParam), (lParam & KeyWasDown) != 0)) return 0;
    FormKeyDown(uint32_t(wParam), 0);
    return 0;
  case WM_DISPLAYCHANGE:
    // A monitor came or went: a show on the old set of monitors ends.
    if (Saver) Saver->DisplayChanged();
    return DefWindowProc(window, message, wParam, lParam);
  case WM_PAINT:
    PaintShow();
    return DefWindowProc(window, message, wParam, lParam);
  case WM_DESTROY:
    // The main window is gone: the program ends.
    FDestroyed = true;
    PostQuitMessage(0);
    return 0;
  default:
    return DefWindowProc(window, message, wParam, lParam);
  }
}

// While the show owns the window, a repaint puts back the picture on screen
// (during a transition the next frame replaces it at once); otherwise the
// window has nothing of its own to draw: the settings dialog draws itself.
void TfrmMain::PaintShow() {
  if (!FShowing || !Saver) return;
  if (Saver->Black) {
    QPhotoSaver::DrawBlack(Handle);
    return;
  }
  if (Saver->CurrentPicture.Width == 0) return;
  QDC dc = GetDC(Handle);
  if (!dc) return;
  RasterDraw(Saver->CurrentPicture, dc, 0, 0);
  ReleaseDC(Handle, dc);
}

bool TfrmMain::Show() {
  if (Handle) WindowService().ShowWindow(Handle, true);
  return FormShow();
}

bool TfrmMain::FormShow() {
  return Handle && PostMessage(Handle, WM_SAVERSTART, 0, 0);
}

void TfrmMain::WMSaverStart() {
  if (StartupDone) return;
  StartupDone = true;
  FInStartup = true;
  QWindowService& host = WindowService();
  if (Handle) {
    host.GetWindowRect(Handle, SavedBounds);
    host.SetWindowBounds(Handle, Bounds(0, 0, 0, 0));
    host.SetWindowCaption(Handle, ProductName);
  }
  Form.Caption = ProductName;
  host.SetApplicationTitle(ProductName);
  SetMessageFilter(&QSaver::SaverMessageFilter);

  QDataFolders folders = ResolveDataFolders();
  BaseFolder = folders.BaseFolder;
  PhotoFolder = folders.PhotoFolder;
  DefaultPhotoFolder = folders.DefaultPhotoFolder;
  ChosenPhotoFolder = PhotoFolderChoice = folders.ChosenPhotoFolder;
  TransitionFolder = folders.TransitionFolder;
  Saver.reset();
  if (folders.Valid) {
    ConfigFile = BaseFolder + ConfigFileName;
    // A failure while the saver is built would otherwise leave the program
    // running with a hidden window and nothing to close it: it is told and
    // the program ends as after any mode.
    try {
      RunSaver();
    } catch (const std::exception& e) {
      FShowing = false;
      ShowErrorMessage(e.what());
      CloseLater();
    }
  } else {
    // The display settings start the preview whenever Lumivale is picked in
    // their list: a message box would come up over them each time. Without
    // a folder the preview stays dark.
    TSaverMode mode = RequestedMode(ClockService().CommandLine());
    if (mode != smPreview && mode != smPreviewNoParent)
      ShowErrorMessage(InvalidDataFolderText(BaseFolder));
    CloseLater();
  }
  FInStartup = false;
  if (FReleasePending) {
    FReleasePending = false;
    Saver.reset();
  }
  // A loop nested in the mode (the preview's) may have taken the quit message
  // of the window's end; the program must end all the same.
  if (FDestroyed) PostQuitMessage(0);
}

void TfrmMain::RunSaver() {
  LoadSettings();
  Saver = std::make_unique<QPhotoSaver>(Handle);
  Saver->SetPhotoFolder(PhotoFolder);
  Saver->SetTransitionFolder(TransitionFolder);
  Saver->ImageDelay = ImageDelay;
  Saver->ResumeRound = ShowSettings.ResumeRound;
  Saver->MonitorMode = ShowSettings.Monitors;
  Saver->DateCaption = ShowSettings.DateCaption;
  Saver->Fit.Background = ShowSettings.Background;
  Saver->Fit.FillScreen = ShowSettings.FillScreen;
  Saver->StepKeys = ShowSettings.StepKeys;
  Saver->BlackAfter = ShowSettings.BlackAfter;
  Saver->HueRotationEnabled = false;
  Saver->MirrorEnabled = true;
  Saver->CaptureDesktop();
  Saver->Captions.push_back(VisitCaption);
  Saver->Captions.push_back(WebAddressCaptions[0]);
  Saver->Captions.push_back(WebAddressCaptions[1]);
  Saver->OnBeforeShow = [this](QSaver& s) { HideCursorForShow(s); };
  Saver->OnAfterShow = [this](QSaver& s) { RestoreCursorAfterShow(s); };
  Saver->OnSettings = [this](QSaver& s) { ShowSettingsDialog(s); };
  Saver->Execute();
  // A show that ended by an exception skipped its after hook; the window
  // must not go on refusing to close.
  FShowing = false;
  if (Saver->Mode != smConfigure) CloseLater();
}

void TfrmMain::CloseLater() {
  if (Handle) PostMessage(Handle, WM_CLOSE, 0, 0);
}

void TfrmMain::Close() {
  bool allowed = true;
  FormClose(allowed);
  if (!allowed) return;
  if (FModal) {
    // The settings dialog ends; the window closes once it is down.
    if (FModal->ModalResult == mrNone) FModal->ModalResult = mrCancel;
    return;
  }
  EndProgram();
}

void TfrmMain::EndProgram() {
  QWindowService& host = WindowService();
  if (Handle && !FDestroyed && host.IsWindow(Handle))
    host.DestroyWindow(Handle); // WM_DESTROY ends the program
  else
    PostQuitMessage(0);
}

void TfrmMain::RequestClose() {
  if (Handle && !FDestroyed && PostMessage(Handle, WM_CLOSE, 0, 0)) return;
  Close();
}

void TfrmMain::PollRequests() {
  // A close refused between the show's start and its running state asked
  // for a stop that the show's own start-up cleared again.
  if (FStopWanted && Saver && Saver->Running) {
    FStopWanted = false;
    Saver->StopShow();
  }
}

void TfrmMain::FinishClose() {
  if (!ClosedOnce) {
    SaveSettings();
    Saver.reset();
    ClosedOnce = true;
  }
  FReleasePending = false;
}

void TfrmMain::ReleaseSaver() {
  // The saver is still in use while the start-up runs its mode; it goes when
  // the start-up has returned.
  if (FInStartup)
    FReleasePending = true;
  else
    Saver.reset();
}

void TfrmMain::OpenHomePage() {
  OpenURL(HomePageURL);
}

void TfrmMain::LoadSettings() {
  ImageDelay = ReadImageDelay(ConfigFile);
  ShowSettings = ReadShowSettings(ConfigFile);
}

void TfrmMain::SaveSettings() {
  WriteImageDelay(ConfigFile, ImageDelay);
  if (!FAccepted) return;
  WriteShowSettings(ConfigFile, ShowSettings);
  // The user's own setting is touched only when the choice changed.
  if (PhotoFolderChoice != ChosenPhotoFolder && WriteChosenPhotoFolder(PhotoFolderChoice))
    ChosenPhotoFolder = PhotoFolderChoice;
}

void TfrmMain::HideCursorForShow(QSaver&) {
  FShowing = true;
  ShowCursor(false);
  const QPoint corner = PrimaryCorner();
  SetCursorPos(corner.X, corner.Y);
}

void TfrmMain::RestoreCursorAfterShow(QSaver&) {
  const QPoint centre = PrimaryCentre();
  SetCursorPos(centre.X, centre.Y);
  ShowCursor(true);
  FShowing = false;
  CloseLater();
}

void TfrmMain::ShowSettingsDialog(QSaver&) {
  QWindowService& host = WindowService();
  if (Handle) {
    host.SetWindowState(Handle, QWindowState::Normal);
    host.SetWindowBounds(Handle, SavedBounds);
  }
  Form.Rect = SavedBounds;
  // Started by the display settings as /c:<window>, the dialog belongs to
  // that window and comes up centred on it.
  char letter = 'C';
  uint32_t number = 0;
  ParseCommandLine(ClockService().CommandLine(), letter, number);
  QRect owner;
  Form.Owner = 0;
  if (number != 0 && host.GetWindowRect(QWindowId(number), owner)) {
    Form.Owner = QWindowId(number);
    Form.Rect =
        CentredOn(owner, RectWidth(SavedBounds), RectHeight(SavedBounds), host.DesktopRect());
    if (Handle) host.SetWindowBounds(Handle, Form.Rect);
  }
  Form.Window = Handle;
  for (const char* name : {"boxDelay", "boxHomePage", "boxPhotos", "boxShow", "btnOK", "btnCancel"})
    Control(name).Visible = true;
  InitSettingsView();
  if (Handle) host.ShowWindow(Handle, false);
  FModal = &Form;
  FormShow(); // shown anew: its start message finds the start-up done
  lumivale::ShowModal(Form);
  FModal = nullptr;
  // However the dialog ended (OK, Cancel, its window closed), this is the
  // close that ends the program; a WM_CLOSE from the buttons may already
  // have done the first close's work inside the dialog.
  Close();
}

void TfrmMain::InitSettingsView() {
  QControl& scr = Control("scrWait");
  scr.Min = 1;
  scr.Max = 30;
  scr.SmallChange = 1;
  scr.LargeChange = 10;
  SetPosition(Form, scr, ImageDelay);
  QControl& copr = Control("labCopr");
  copr.Caption = ProductNotice;
  AutoSize(copr);
  QControl& url = Control("labURL");
  url.Caption = HomePageLinkCaption;
  url.Font.Bold = true;
  url.Font.Underline = true;
  url.Font.Color = clBlue;
  url.HandCursor = true;
  AutoSize(url);

  ShowPhotoFolder();
  const QShowSettings& s = ShowSettings;
  SetItemIndex(Form, Control("cbxMonitors"), s.Monitors);
  Control("chkResumeRound").Checked = s.ResumeRound;
  Control("chkDateCaption").Checked = s.DateCaption;
  Control("chkFillScreen").Checked = s.FillScreen;
  Control("chkStepKeys").Checked = s.StepKeys;
  Control("radNoise").Checked = s.Background == bgNoise;
  Control("radBlur").Checked = s.Background == bgBlur;
  QControl& black = Control("cbxBlackAfter");
  const std::vector<int32_t> minutes = BlackAfterList(s.BlackAfter);
  black.Items.clear();
  for (int32_t m : minutes) black.Items.push_back(MinutesText(m));
  SetItemIndex(Form, black,
               int32_t(std::find(minutes.begin(), minutes.end(), s.BlackAfter) - minutes.begin()));
}

void TfrmMain::ReadSettingsView() {
  ImageDelay = Control("scrWait").Position;
  QShowSettings& s = ShowSettings;
  const int32_t monitors = Control("cbxMonitors").ItemIndex;
  if (monitors >= 0 && monitors <= mmPrimary) s.Monitors = TMonitorMode(monitors);
  s.ResumeRound = Control("chkResumeRound").Checked;
  s.DateCaption = Control("chkDateCaption").Checked;
  s.FillScreen = Control("chkFillScreen").Checked;
  s.StepKeys = Control("chkStepKeys").Checked;
  s.Background = Control("radBlur").Checked ? bgBlur : bgNoise;
  const std::vector<int32_t> minutes = BlackAfterList(s.BlackAfter);
  const int32_t black = Control("cbxBlackAfter").ItemIndex;
  if (black >= 0 && size_t(black) < minutes.size()) s.BlackAfter = minutes[size_t(black)];
  FAccepted = true;
}

void TfrmMain::ShowPhotoFolder() {
  const bool chosen = !PhotoFolderChoice.empty();
  Control("panPhotoFolder").Caption = chosen ? PhotoFolderChoice : DefaultPhotoFolder;
  Control("labPhotoNote").Caption = !chosen ? DefaultFolderNote
                                    : DirectoryExists(StripBackslashes(PhotoFolderChoice))
                                        ? ChosenFolderNote
                                        : MissingFolderNote;
  Control("btnDefaultFolder").Enabled = chosen;
}

void TfrmMain::btnChooseFolderClick() {
  const std::string shown = PhotoFolderChoice.empty() ? DefaultPhotoFolder : PhotoFolderChoice;
  const std::string start = DirectoryExists(StripBackslashes(shown)) ? shown : DefaultPhotoFolder;
  std::string folder;
  if (!ChooseFolder(ChooseFolderTitle, start, folder)) return;
  PhotoFolderChoice = SameFolder(folder, DefaultPhotoFolder) ? std::string() : folder;
  ShowPhotoFolder();
}

void TfrmMain::btnDefaultFolderClick() {
  PhotoFolderChoice.clear();
  ShowPhotoFolder();
}

void TfrmMain::scrWaitChange() {
  Control("panWait").Caption = std::to_string(Control("scrWait").Position);
}

void TfrmMain::btnOKClick() {
  ReadSettingsView();
  CloseLater();
}

void TfrmMain::btnCancelClick() {
  CloseLater();
}

void TfrmMain::labURLClick() {
  OpenHomePage();
}

void TfrmMain::FormKeyDown(uint32_t key, uint32_t) {
  if (Saver) Saver->StopShow();
  if (key == 'V') OpenHomePage();
}

void TfrmMain::FormClose(bool& allowed) {
  if (Saver && (Saver->Running || FShowing)) {
    Saver->StopShow();
    FStopWanted = !Saver->Running;
    allowed = false;
    return;
  }
  if (!ClosedOnce) {
    SaveSettings();
    ReleaseSaver();
    ClosedOnce = true;
  }
}

} // namespace lumivale
