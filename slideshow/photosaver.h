// QPhotoSaver: the slideshow. It derives from the screen-saver framework and
// answers its hooks: the full-screen show (desktop capture, picture
// preparation, mask dissolves, pause) on every monitor, the still preview,
// the configure and install modes through hooks of its own. It owns its
// catalogues, pickers, caption list, the two picture rasters of the primary
// monitor and those of the other monitors.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "raster/fit.h"
#include "raster/raster.h"
#include "shell/saver.h"
#include "shell/settings.h"
#include "slideshow/random.h"

namespace lumivale {

// A catalogue: full paths (folder with its trailing separator + name), kept
// sorted case-insensitively and locale-aware, without duplicates.
using QStringList = std::vector<std::string>;

class QPictureWalk;
class QRoundMemory;

// The window class of the windows covering the monitors beside the primary.
extern const char* const MonitorWindowClass; // "TfrmMonitor"

// A monitor of the show beside the primary (whose window is the saver's
// Form and whose pictures are its CurrentPicture and NextPicture): where it
// lies on the desktop, the window covering it while a show runs, and its
// two pictures, which stay empty for a monitor that is only covered black.
// The rasters are registered under their own addresses, so a record never
// moves (the saver holds it by pointer).
struct QShowMonitor {
  QRect Bounds;
  QWindowId Window = 0;
  QRaster CurrentPicture{};
  QRaster NextPicture{};
  QShowMonitor() = default;
  ~QShowMonitor();
  QShowMonitor(const QShowMonitor&) = delete;
  QShowMonitor& operator=(const QShowMonitor&) = delete;
};

// The mask kinds of a transition.
enum TMaskKind : uint8_t { mkOldPicture, mkNewPicture, mkStripes, mkTransitionPicture };

// The orange (red 255, green 192, blue 64) that stands in for a picture
// that cannot be loaded, as a platform colour 0x00BBGGRR.
constexpr uint32_t FallbackColour = 0x0040C0FFu;

// Milliseconds slept after each transition frame; starts at 5 and is tuned
// after every transition so that one lasts about eight seconds.
extern int32_t FrameDelay;

class QPhotoSaver : public QSaver {
public:
  // Form is the window the show draws on (the main window).
  explicit QPhotoSaver(QWindowId form);
  ~QPhotoSaver() override;

  QWindowId Form = 0;
  std::string PhotoFolder;
  QStringList PhotoList;
  std::unique_ptr<QPicker> PhotoPicker;
  std::unique_ptr<QPictureWalk> PhotoWalk; // the folders of the show still to list
  // Go on with the round the shows before left (the state file of the
  // system service's StateFolder); the start-up sets the user's setting.
  bool ResumeRound = true;
  std::unique_ptr<QRoundMemory> Round; // the remembered round of the show, when there is one
  bool RandomOrder = true;
  std::string TransitionFolder;
  std::unique_ptr<QStringList> TransitionList; // built at the first use
  std::unique_ptr<QPicker> TransitionPicker;
  int32_t SlideCount = 0;
  int32_t ImageDelay = 0;
  QRaster CurrentPicture;
  QRaster NextPicture;
  // What the show does with the monitors beside the primary; set before
  // CaptureDesktop.
  TMonitorMode MonitorMode = DefaultMonitorMode;
  // Those monitors, in the host's order: made by CaptureDesktop (with their
  // pieces of the desktop) or by the show, which covers them.
  std::vector<std::unique_ptr<QShowMonitor>> OtherMonitors;
  std::unique_ptr<QBitmap> PreviewBitmap;
  uint32_t Seed = 0;
  bool HueRotationEnabled = true;
  bool MirrorEnabled = true;
  // The picture options, off by default: each photo with a caption of when
  // and where it was taken; the fill around photos that do not match the
  // screen.
  bool DateCaption = false;
  QFitOptions Fit;
  std::vector<std::string> Captions;
  bool Running = false;
  bool StopRequested = false;
  // Keys step through the show (StepKey) rather than end it; set before
  // the show.
  bool StepKeys = false;
  // Minutes of photos after which the show draws black on every monitor
  // and rests, doing nothing more until it is stopped; 0: never. Set
  // before the show.
  int32_t BlackAfter = 0;
  // The space bar holds the show on its photo: no new transition starts
  // (one under way finishes) until it is pressed again or a step is asked.
  bool Paused = false;
  // BlackAfter's time came: the show is black and rests.
  bool Black = false;

  // The slideshow's own hooks (assigned when not empty).
  QSaverHook OnBeforeShow;
  QSaverHook OnRunShow;
  QSaverHook OnAfterShow;
  QSaverHook OnRunPreviewStart;
  QSaverHook OnRunPreviewPaint;
  QSaverHook OnRunPreviewEnd;
  QSaverHook OnRunInstall;
  QSaverHook OnSettings;
  QSaverHook OnShowError;

  // PhotoFolder / TransitionFolder := Path with a trailing separator.
  void SetPhotoFolder(const std::string& path);
  void SetTransitionFolder(const std::string& path);

  // A draw from the saver's private stream.
  uint32_t SaverRandom(uint32_t n);

  // Asks the running show to end; safe at any time, from any handler.
  void StopShow();
  // A key reached the running show; Repeat: the system repeating a key
  // held down. With StepKeys these keys step through the show and give
  // true: the right arrow and Page Down ask for the next photo now (a
  // transition under way ends at once), the left arrow and Page Up for the
  // slide before (nothing when there is none), the space bar pauses or
  // resumes; their repeats do nothing. False for every other key, for
  // every key without StepKeys, before the show runs and once it is black:
  // the key then ends the show.
  bool StepKey(uint32_t key, bool repeat);
  // Draws black over the whole client area of Window.
  static void DrawBlack(QWindowId window);
  // StopShow when the cursor left the threshold box.
  void CheckMouse();
  // Sleeps Milliseconds, handling the messages that arrive meanwhile and
  // checking the mouse as they come; returns at once when a stop is
  // requested, so that no stop waits out a frame delay or a pause step.
  void SleepUnlessStopped(uint32_t milliseconds);

  // Lists Folder's matches of every picture pattern (PicturePatterns: the
  // JPEG names, PNG, and the optional formats whose library is bound; any
  // kind of entry) into List, sorted (CatalogueLess) and without duplicates.
  static void ListPictures(const std::string& folder, QStringList& list);
  // ListPictures, then a picker over the list, reseeded.
  void BuildCatalogue(const std::string& folder, QStringList& list,
                      std::unique_ptr<QPicker>& picker);
  // The pictures of Folder and of its sub-folders (QPictureWalk) into List,
  // sorted and without duplicates. Folders are listed for up to Seconds, and
  // past that until the first picture is found.
  static void ListPictureTree(const std::string& folder, QStringList& list,
                              double seconds = std::numeric_limits<double>::infinity());
  // Picker := a picker over Count entries in the saver's order, reseeded
  // (made when there is none).
  void ResetPicker(std::unique_ptr<QPicker>& picker, int32_t count);

  // --- the show's catalogue, listed while the show runs ---
  // PhotoList and a reseeded PhotoPicker from PhotoFolder's tree: its folders
  // are listed for CatalogueStartSeconds (longer while the first slide's
  // photos are not found),
  // the rest is left to ContinueCatalogue. Messages are processed between
  // folders; a stop request ends the listing. With ResumeRound the round
  // the shows before left is read into Round, and each photo it has shown
  // is marked used as the listing finds it (and counts as none found).
  void StartCatalogue();
  // Between slides: lists more of the tree for CatalogueSliceSeconds, and on
  // while the photos listed so far and not yet shown in this round are
  // fewer than the next slide takes (one per monitor with a photo of its
  // own), so that none comes again before the folders still unlisted have
  // given theirs.
  // The picker keeps its round; the new photos are still to be shown in it.
  void ContinueCatalogue();
  // Writes the round as PhotoPicker holds it to Round's state file (when
  // there is a Round); never raises.
  void SaveRound() noexcept;
  // Lists PhotoWalk's folders for Seconds (see above) into the catalogue;
  // WatchMouse adds CheckMouse to the message processing.
  void ListPhotos(double seconds, bool watchMouse);

  // --- the show ---
  // CurrentPicture := the primary display as it looks now; OtherMonitors :=
  // the other monitors, each with its piece of the desktop (none in
  // mmPrimary mode, where they only get covered).
  void CaptureDesktop();
  // The default show: full screen on every monitor, catalogue, slides until
  // a stop request.
  void RunShow();
  // Tells the user of a problem (OnShowError when assigned) and stops.
  void ReportError(const std::string& text);
  // One slide: prepare, dissolve, make the new pictures the current ones.
  void NextSlide();
  // The desktop's monitors changed (WM_DISPLAYCHANGE): a running show whose
  // monitors are no longer those of the desktop ends.
  void DisplayChanged();

  // --- pictures ---
  // Loads the picker's next picture of List into Raster and returns the
  // file loaded; when there is none or it cannot be loaded, a
  // FallbackColour raster of Width x Height (the screen's size when not
  // given) and an empty name.
  std::string PickAndLoad(const QStringList& list, QPicker& picker, QRaster& raster);
  std::string PickAndLoad(const QStringList& list, QPicker& picker, QRaster& raster, int32_t width,
                          int32_t height);
  // The caption of a picture loaded from File (empty for the stand-in)
  // when DateCaption is on; else empty.
  std::string CaptionOf(const std::string& file);
  // What comes after the fit of a picture: Caption stamped in, if any.
  void FinishFittedPicture(QRaster& raster, const std::string& caption);
  // NextPicture := the next photo, 24 bits, screen-sized, perhaps mirrored,
  // fitted as Fit says, with its caption when DateCaption is on.
  void PrepareNextPicture();
  // Raster := the next photo fitted to Width x Height; ShownBefore photos
  // of the show came before it (from their number on, it may be mirrored).
  void PrepareNextPicture(QRaster& raster, int32_t width, int32_t height, int64_t shownBefore);
  // The next pictures of every monitor that shows pictures, one at a time:
  // a photo of its own each (mmEach), or one photo fitted to each (mmSame).
  void PrepareNextPictures();

  // --- masks and the dissolve ---
  TMaskKind ChooseMaskKind();
  // Fills M with the mask of the coming transition on the primary.
  void BuildMask(QRaster& m);
  // The same for a monitor going from Current to Next.
  void BuildMask(QRaster& m, QRaster& current, QRaster& next);
  // M := the next transition picture as a grey mask the size of Reference.
  void LoadTransitionMask(QRaster& m, const QRaster& reference);
  // The 255-frame dissolve from CurrentPicture to NextPicture on Form and,
  // in the same frames, those of the other monitors that show pictures,
  // then the frame-delay calibration over the whole frames. Never raises: a
  // failure requests a stop.
  void RunTransition();

  // --- the preview ---
  // Raster := a piece-ready picture of Folder (fresh catalogue and picker).
  void PickSample(const std::string& folder, QRaster& raster);
  void PreviewStart();
  void PreviewPaint();
  void PreviewEnd();

private:
  // One monitor that shows pictures, as a slide works on it.
  struct QShowScreen {
    QWindowId Window = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    QRaster* Current = nullptr;
    QRaster* Next = nullptr;
  };
  // The primary first, then the other monitors that show pictures.
  std::vector<QShowScreen> ShowScreens();
  // Photos taken from the picker per slide.
  int32_t PhotosPerSlide();

  // --- stepping through the show (StepKeys) ---
  // A step asked for by a key and not yet taken by a transition.
  enum TStep : uint8_t { stNone, stNext, stBack };
  // What one slide brought: the catalogue index of each photo it took
  // from the picker, in order (PickNone for the stand-in), and where the
  // saver's stream and the count of slides stood when it was prepared.
  struct QShownSlide {
    std::vector<int32_t> Photos;
    uint32_t Seed = 0;
    int32_t SlideCount = 0;
  };
  // The catalogue index of the next photo from Picker: Picker's own pick
  // (the round memory told of it first), kept in the newest slide's record;
  // while a slide is prepared again, the next photo of its record instead,
  // and Picker is left alone.
  int32_t NextPhotoIndex(QPicker& picker);
  // The next pictures of every monitor: those of the slide before (Back),
  // those of the slide after the one on screen when the show went back to
  // it, else new photos; the slide they belong to becomes the one on
  // screen. True when they are those of a slide shown before.
  bool PrepareSlide(bool back);
  // The photo catalogue grew by the entries at Added (ascending places of
  // the grown catalogue): the records follow their photos.
  void FollowCatalogue(const std::vector<int32_t>& added);
  // Draws black on every monitor, frees the pictures and rests in long
  // message waits until a stop is requested.
  void RestInBlack();
  // What a loaded photo gets before its fit: perhaps a turned hue and a
  // mirror (once ShownBefore reaches the number of photos), 24 bits unless
  // it has transparency.
  void FinishLoadedPicture(QRaster& raster, int64_t shownBefore);
  // Covers the other monitors with windows of their own; Uncover removes
  // them again.
  void CoverOtherMonitors();
  void UncoverOtherMonitors();
  intptr_t MonitorWindowProc(QWindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  // Draws a monitor's picture (black for a dark one) on its window.
  void PaintMonitor(QShowMonitor& monitor);

  std::vector<QRect> FShownMonitors; // the desktop's monitors as the show set them up
  bool FDisplayChanged = false;      // they changed since
  TStep FStep = stNone;
  std::deque<QShownSlide> FShown;      // the last slides of the show, the oldest first
  size_t FShownAt = 0;                 // the place in FShown of the slide on screen
  const QShownSlide* FAgain = nullptr; // the slide being prepared again
  size_t FAgainNext = 0;               // the place in its Photos of the next photo
};

// M := Width x Height 8-bit stripes: each pair of rows a horizontal ramp.
void MakeStripeMask(QRaster& m, int32_t width, int32_t height);

// The caption of the photo FileName of the show of PhotoFolder: the day it
// was taken (PhotoDate) as the user writes dates, a middle dot, and the name
// of its folder (none for PhotoFolder itself); either alone when the other
// is missing, empty when both are.
std::string DateCaptionText(const std::string& fileName, const std::string& photoFolder);

// Stamps Caption into the bottom right corner of a 24-bit Picture: white,
// with a soft dark shadow, a 28th of the picture's height tall (at least
// 12 pixels), narrowed where it would not fit. Nothing for an empty caption,
// another depth, or a picture too small to hold it.
void StampDateCaption(QRaster& picture, const std::string& caption);

// Writes Text into M at a place and with levels drawn from the shared
// stream, keyed so that only glyph pixels change.
void StampCaption(QRaster& m, const std::string& text, int32_t height, const std::string& fontName);

} // namespace lumivale
