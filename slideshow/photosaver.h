// QPhotoSaver: the slideshow. It derives from the screen-saver framework and
// answers its hooks: the full-screen show (desktop capture, picture
// preparation, mask dissolves, pause), the still preview, the configure and
// install modes through hooks of its own. It owns its catalogues, pickers,
// caption list and its two picture rasters.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "raster/fit.h"
#include "raster/raster.h"
#include "shell/saver.h"
#include "slideshow/random.h"

namespace lumivale {

// A catalogue: full paths (folder with its trailing separator + name), kept
// sorted case-insensitively and locale-aware, without duplicates.
using QStringList = std::vector<std::string>;

class QPictureWalk;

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
  bool RandomOrder = true;
  std::string TransitionFolder;
  std::unique_ptr<QStringList> TransitionList; // built at the first use
  std::unique_ptr<QPicker> TransitionPicker;
  int32_t SlideCount = 0;
  int32_t ImageDelay = 0;
  QRaster CurrentPicture;
  QRaster NextPicture;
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
  // are listed for CatalogueStartSeconds (longer while nothing is found),
  // the rest is left to ContinueCatalogue. Messages are processed between
  // folders; a stop request ends the listing.
  void StartCatalogue();
  // Between slides: lists more of the tree for CatalogueSliceSeconds, and on
  // while every photo listed so far has been shown in this round, so that
  // none comes again before the folders still unlisted have given theirs.
  // The picker keeps its round; the new photos are still to be shown in it.
  void ContinueCatalogue();
  // Lists PhotoWalk's folders for Seconds (see above) into the catalogue;
  // WatchMouse adds CheckMouse to the message processing.
  void ListPhotos(double seconds, bool watchMouse);

  // --- the show ---
  // CurrentPicture := the primary display as it looks now.
  void CaptureDesktop();
  // The default show: full screen, catalogue, slides until a stop request.
  void RunShow();
  // Tells the user of a problem (OnShowError when assigned) and stops.
  void ReportError(const std::string& text);
  // One slide: prepare, dissolve, make the new picture the current one.
  void NextSlide();

  // --- pictures ---
  // Loads the picker's next picture of List into Raster, or a screen-sized
  // FallbackColour raster when there is none or it cannot be loaded.
  // Returns the file loaded; empty for the stand-in.
  std::string PickAndLoad(const QStringList& list, QPicker& picker, QRaster& raster);
  // NextPicture := the next photo, 24 bits, screen-sized, perhaps mirrored,
  // fitted as Fit says, with its caption when DateCaption is on.
  void PrepareNextPicture();

  // --- masks and the dissolve ---
  TMaskKind ChooseMaskKind();
  // Fills M with the mask of the coming transition.
  void BuildMask(QRaster& m);
  // M := the next transition picture as a grey mask the size of Reference.
  void LoadTransitionMask(QRaster& m, const QRaster& reference);
  // The 255-frame dissolve from CurrentPicture to NextPicture on Form, then
  // the frame-delay calibration. Never raises: a failure requests a stop.
  void RunTransition();

  // --- the preview ---
  // Raster := a piece-ready picture of Folder (fresh catalogue and picker).
  void PickSample(const std::string& folder, QRaster& raster);
  void PreviewStart();
  void PreviewPaint();
  void PreviewEnd();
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
