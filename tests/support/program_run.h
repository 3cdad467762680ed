// Programs that the end-to-end tests start and watch from outside: started
// without a shell, waited for with a limit, timed from a stop to their end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"
#include "support/child.h"
#include "support/environment.h"
#include "support/fixtures.h"

namespace lumivale::testing {

// A data folder for the program under test (photos/, transitions/), named
// by a settings file of its own through LUMIVALE_SYSTEM_SETTINGS while the
// object lives; XDG_RUNTIME_DIR names it too, so that the program's
// instance marker goes there rather than into a folder shared with other
// tests, and XDG_STATE_HOME a folder inside it, so that no round left by
// the user's own shows is seen.
class QProgramData {
public:
  QProgramData();
  const std::string& Root() const { return FScratch.Root(); }
  // photos/Name: one colour (ImageMagick's name for it) of Size ("400x300");
  // false when ImageMagick cannot make it.
  bool Photo(const std::string& name, const std::string& colour, const std::string& size);
  // photos/a.jpg, b.jpg, ... (Count of them): photo-like 6000 x 4000 JPEGs
  // (some 2 bits a pixel), not test cards, whose decode takes as long as a
  // camera's photo.
  void LargePhotos(int count = 2);
  // config.ini with the pause of Seconds; the pause config.ini holds now.
  void Delay(int seconds);
  std::string SavedDelay() const;
  // Starts Program with the words of Args as its arguments; its pid.
  static int Start(const std::string& program, const std::string& args);

private:
  QScratchDir FScratch;
  QScopedEnvironment FEnvironment;
};

// Programs are started with StartProgram (support/child.h).
// Waits for a started program; its exit status, -1 on failure.
int WaitProgram(int pid);
// Waits at most TimeoutMs for the program to end: its exit code, -2 when it
// is still running (it is then killed), -3 when a signal ended it.
int WaitExit(int pid, int32_t timeoutMs);

// Milliseconds from Stop() until the program Pid has ended, at most
// TimeoutMs (it is then killed); its exit code goes to Code.
double MsUntilExit(int pid, int32_t timeoutMs, const std::function<void()>& stop, int& code);

// The sanitizers' checks slow the program (its end most, where the leak
// check runs): there a stop only has to come before the longest sleep the
// show could have (a frame delay of most of a second) would end.
#if defined(__SANITIZE_ADDRESS__)
constexpr double StopBoundMs = 700;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr double StopBoundMs = 700;
#else
constexpr double StopBoundMs = 250;
#endif
#else
constexpr double StopBoundMs = 250;
#endif

// The nearest-rank percentile of Values.
double Percentile(std::vector<double> values, int percent);

// One kind of stop for RunStopTrials: its name, and a trial that starts the
// show, waits At ms from the moment it is on the screen, stops it and gives
// the milliseconds from the stop to the program's end.
struct QStopKind {
  std::string Name;
  std::function<double(int at)> Trial;
};
// Runs Count trials, the kinds in turn, each at a moment drawn from 0 to
// LastMs (a stream seeded with Seed). A stop slower than StopBoundMs is
// tried once more at the same moment, as the machine may be busy with other
// work, and must then keep the bound. Prints the 95th percentile and the
// maximum of the first tries, of all and of each kind.
void RunStopTrials(const std::vector<QStopKind>& kinds, int count, int lastMs, uint32_t seed);

// True when every channel of two 0xRRGGBB colours lies within Tolerance.
bool Near(uint32_t rgb, uint32_t target, int tolerance = 40);

// Where a screenshot of a monitor is checked: a grid of 16 x 9 over
// Monitor, and 16 points along its top and bottom edges, 8 pixels in.
std::vector<QPoint> MonitorGrid(const QRect& monitor);
// Of those points, how many show a pixel (Pixel(X, Y) as 0xRRGGBB) other
// than a show with a photo of Colour fitted into Photo (its rectangle)
// would: near Colour inside Photo, dark outside it (Exact: black itself).
// LUMIVALE_E2E_DEBUG in the environment prints each misfit.
int Misfits(const std::function<uint32_t(int32_t x, int32_t y)>& pixel, const QRect& monitor,
            const QRect& photo, uint32_t colour, bool exact = false);
// The one of Colours that covers a screen of Width x Height, as a grid of
// 8 x 6 points read through Pixel shows it (each point near it); 0 while
// none covers them all, as during a dissolve, or a point cannot be read.
uint32_t CoveringColour(const std::function<bool(int32_t x, int32_t y, uint32_t& rgb)>& pixel,
                        int32_t width, int32_t height, const std::vector<uint32_t>& colours);

} // namespace lumivale::testing
