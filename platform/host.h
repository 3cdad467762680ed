// The host services: everything Lumivale needs from the operating system and
// the desktop, grouped by concern into a few service interfaces, each in a
// header of its own:
//
//   platform/clock.h           the clocks and the running program
//   platform/file_service.h    file status, file contents, folder listings
//   platform/system.h          system settings, instance markers, the shell,
//                              screen-saver installation, close requests from
//                              the system, memory and disk diagnostics
//   platform/windowing.h       screen, cursor, windows and messages
//   platform/surface.h         drawing into windows and reading them back
//   platform/text_service.h    text measurement and caption glyphs
//   platform/dialog_service.h  modal dialogs, error boxes, message sounds
//   platform/picture_service.h the system's own picture decoders
//
// One set of services is installed at a time. Until a backend is installed,
// the host's own services answer: on POSIX the system clocks, files,
// settings and diagnostics, FreeType glyphs, and no display (window, drawing
// and cursor services fail, dialogs write their texts to the error stream,
// and the system has no picture decoders of its own).
// A backend (or a test) installs the services it implements for the life of
// a QUseHost guard; the others stay as they were.
#pragma once

namespace lumivale {

class QClockService;
class QFileService;
class QSystemService;
class QWindowService;
class QSurfaceService;
class QTextService;
class QDialogService;
class QPictureService;

// One set of services, not owned. In a set handed to QUseHost a null member
// keeps the service installed before.
struct QServices {
  QClockService* Clock = nullptr;
  QFileService* Files = nullptr;
  QSystemService* System = nullptr;
  QWindowService* Windows = nullptr;
  QSurfaceService* Surface = nullptr;
  QTextService* Text = nullptr;
  QDialogService* Dialogs = nullptr;
  QPictureService* Pictures = nullptr;
};

// A backend: an object implementing some of the services.
class QHost {
public:
  virtual ~QHost() = default;
  // The services it implements; the members it leaves null are not its own.
  virtual QServices Services() = 0;
};

// The installed services; every member is set.
const QServices& Host();
// The host's own services, which serve where nothing else is installed.
const QServices& DefaultServices();

// Installs services for the life of the guard, then puts the previous set
// back. The program body and test fixtures select their backend this way,
// and a test swaps a single service with a set naming only that one:
//
//   QUseHost use({.Files = &slowFolders});
class QUseHost {
public:
  explicit QUseHost(QHost& host);
  explicit QUseHost(const QServices& services);
  ~QUseHost();
  QUseHost(const QUseHost&) = delete;
  QUseHost& operator=(const QUseHost&) = delete;

private:
  QServices FPrevious;
};

// Installs Host's services over the host's own ones (nullptr: the host's own
// alone), for fixtures whose set-up and tear-down are separate calls.
void SetHost(QHost* host);

} // namespace lumivale
