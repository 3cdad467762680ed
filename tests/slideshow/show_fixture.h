// A headless screen, a main window to draw on and a folder of pictures, for
// the slideshow tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/headless/headless.h"
#include "platform/files.h"
#include "platform/window.h"
#include "slideshow/photosaver.h"
#include "support/fixtures.h"

namespace lumivale::testing {

// A 24-bit photo of Width x Height as a PNG file: red grows to the right,
// green downwards, blue is Blue.
inline void WritePhoto(const std::string& path, uint32_t width, uint32_t height,
                       uint8_t blue = 90) {
  QPngPicture picture;
  picture.Width = width;
  picture.Height = height;
  picture.ColorType = 2;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      picture.Rows.push_back(uint8_t(width > 1 ? x * 255 / (width - 1) : 0));
      picture.Rows.push_back(uint8_t(height > 1 ? y * 255 / (height - 1) : 0));
      picture.Rows.push_back(blue);
    }
  WriteFile(path, EncodePng(picture));
}

// Records two pixels of the main window after every draw and can add work
// time to each draw, as a slower machine would.
class RecordingHost : public QHeadlessHost {
public:
  using QHeadlessHost::QHeadlessHost;
  std::vector<uint32_t> left, right;
  std::function<uint32_t(int frame)> workPerDraw = [](int) { return 0u; };
  int32_t DrawToWindow(QWindowId window, const QDibDraw& draw,
                       const QDrawChanges* changes) override {
    int32_t rows = QHeadlessHost::DrawToWindow(window, draw, changes);
    QRect r;
    GetClientRect(window, r);
    left.push_back(WindowPixel(window, 0, 0));
    right.push_back(WindowPixel(window, r.Right - 1, 0));
    Advance(workPerDraw(int(left.size())));
    return rows;
  }
};

// Watches the show from inside the host: every draw (with work time it may
// add, as a slower machine would) and every sleep of the virtual clock,
// which it also keeps: when it began and how long it was.
class WatchingHost : public QHeadlessHost {
public:
  using QHeadlessHost::QHeadlessHost;
  std::function<void(QWindowId)> OnDraw;
  std::function<void()> OnSleep;
  uint32_t WorkPerDraw = 0;
  struct QSleep {
    uint64_t At;
    uint32_t Ms;
  };
  std::vector<QSleep> Sleeps;
  int32_t DrawToWindow(QWindowId window, const QDibDraw& draw,
                       const QDrawChanges* changes) override {
    int32_t rows = QHeadlessHost::DrawToWindow(window, draw, changes);
    if (OnDraw) OnDraw(window);
    Advance(WorkPerDraw);
    return rows;
  }
  void Sleep(uint32_t milliseconds) override {
    Sleeps.push_back({Elapsed(), milliseconds});
    QHeadlessHost::Sleep(milliseconds);
    if (OnSleep) OnSleep();
  }
};

// One colour for each photo: a 4:3 picture of it fills a 64 x 48 screen.
constexpr uint32_t Colours[] = {0xC02020, 0x20C020, 0x2020C0, 0xC0C020, 0x20C0C0};

inline void WriteSolidPhoto(const std::string& path, uint32_t rgb, uint32_t width = 40,
                            uint32_t height = 30) {
  QPngPicture picture;
  picture.Width = width;
  picture.Height = height;
  for (uint32_t i = 0; i < width * height; ++i)
    for (int shift : {16, 8, 0}) picture.Rows.push_back(uint8_t(rgb >> shift));
  WriteFile(path, EncodePng(picture));
}

inline QMonitorInfo Monitor(int32_t left, int32_t top, int32_t width, int32_t height) {
  QMonitorInfo m;
  m.Bounds = Bounds(left, top, width, height);
  return m;
}

// A show on a 64 x 48 screen whose main window does what the program's
// does: a running show takes its stepping keys, every other key and a
// close request stop it, and a change of the monitors is passed on. Host:
// the headless host the show runs on.
template <class Host> class BasicShowTest : public ::testing::Test {
protected:
  BasicShowTest() : host(64, 48), use(host) {
    host.RegisterWindowClass("TfrmMain",
                             [this](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
                               if (m == WM_KEYDOWN && saver) {
                                 if (!saver->StepKey(uint32_t(wp), (lp & KeyWasDown) != 0))
                                   saver->StopShow();
                                 return intptr_t(0);
                               }
                               if (m == WM_CLOSE && saver) {
                                 saver->StopShow();
                                 return intptr_t(0);
                               }
                               if (m == WM_DISPLAYCHANGE && saver) saver->DisplayChanged();
                               return DefWindowProc(w, m, wp, lp);
                             });
    form = host.CreateWindow("TfrmMain", "-", 0, Bounds(0, 0, 100, 100), 0);
    photos = dir.Path("photos");
    std::filesystem::create_directory(photos);
    FrameDelay = 5;
    saver = std::make_unique<QPhotoSaver>(form);
    saver->SetPhotoFolder(photos);
    saver->HueRotationEnabled = false;
  }
  ~BasicShowTest() override { saver.reset(); }
  // photos/p0.png, p1.png, ...: one of Colours each.
  void WritePhotos(size_t count) {
    for (size_t i = 0; i < count; ++i)
      WriteSolidPhoto(JoinPath(photos, "p" + std::to_string(i) + ".png"), Colours[i]);
  }

  Host host;
  QUseHost use;
  QScratchDir dir;
  QWindowId form = 0;
  std::string photos;
  std::unique_ptr<QPhotoSaver> saver;
};
using KeyedShowTest = BasicShowTest<WatchingHost>;

class ShowTest : public ::testing::Test {
protected:
  ShowTest(int32_t width = 64, int32_t height = 48) : host(width, height), use(host) {
    host.RegisterWindowClass("TfrmMain", [](QWindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
      return DefWindowProc(w, m, wp, lp);
    });
    form = host.CreateWindow("TfrmMain", "-", 0, Bounds(0, 0, 100, 100), 0);
    photos = dir.Path("photos");
    transitions = dir.Path("transitions");
    std::filesystem::create_directory(photos);
    std::filesystem::create_directory(transitions);
    FrameDelay = 5;
  }
  std::unique_ptr<QPhotoSaver> MakeSaver() {
    auto saver = std::make_unique<QPhotoSaver>(form);
    saver->SetPhotoFolder(photos);
    saver->SetTransitionFolder(transitions);
    saver->ImageDelay = 1;
    saver->HueRotationEnabled = false;
    return saver;
  }
  // The window's pixel as 0x00RRGGBB.
  uint32_t Pixel(int32_t x, int32_t y) { return host.WindowPixel(form, x, y); }

  RecordingHost host;
  QUseHost use;
  QScratchDir dir;
  QWindowId form = 0;
  std::string photos, transitions;
};

} // namespace lumivale::testing
