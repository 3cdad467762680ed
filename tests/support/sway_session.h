// A private headless Wayland compositor for the Wayland tests and
// benchmarks: sway with its headless backend and software renderer, no
// input devices, its own runtime folder and configuration. sway refuses to
// run as root, so a root process starts it as the user nobody (setpriv);
// clients connect as whoever they are, through the socket's full path. Its
// seat has a keyboard from the start, as a session's has (a virtual one,
// held by a wtype that waits), so that a client hears the first key wtype
// sends. It is stopped by its process id, and goes with the process that
// started it if that one ends first (a crashed test).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumivale::testing {

// A screenshot as 8-bit red, green, blue.
struct QScreenshot {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Rgb;
  // The pixel at (X, Y) as 0xRRGGBB; 0 outside.
  uint32_t Pixel(int32_t x, int32_t y) const;
};

class QSwaySession {
public:
  QSwaySession() = default;
  ~QSwaySession();
  QSwaySession(const QSwaySession&) = delete;
  QSwaySession& operator=(const QSwaySession&) = delete;

  // Starts sway with one output of Width x Height ("HEADLESS-1") and the
  // configuration lines Extra; waits until it answers. False when it
  // cannot be started (Failure() says why).
  bool Start(int32_t width = 1920, int32_t height = 1080, const std::string& extra = "");
  void Stop();
  bool Running() const { return FPid > 0; }
  int Pid() const { return FPid; }
  const std::string& Failure() const { return FFailure; }
  // The socket's full path: WAYLAND_DISPLAY for clients.
  const std::string& Socket() const { return FSocket; }

  // Runs swaymsg with Args (one command or "-t get_outputs"); its exit
  // status, the output into Out.
  int Message(const std::vector<std::string>& args, std::string* out = nullptr);
  // Adds a headless output of Width x Height at (X, 0) of the layout; its
  // name, or empty on failure.
  std::string AddOutput(int32_t width, int32_t height, int32_t x);
  // A screenshot of the named output (empty: the whole layout) with grim.
  bool Screenshot(QScreenshot& shot, const std::string& output = std::string());
  // Runs a program (no shell) with the compositor in its environment
  // (WAYLAND_DISPLAY, and DISPLAY unset); its exit status, -1 when it
  // cannot be started.
  int Run(const std::vector<std::string>& args);

private:
  bool HoldKeyboard();
  int FPid = -1;
  int FKeyboard = -1;   // the wtype that holds the keyboard
  std::string FRuntime; // the compositor's runtime folder
  std::string FSocket;
  std::string FIpc;
  std::string FFailure;
  int32_t FOutputs = 0;
};

// The environment of this process for clients of Session: WAYLAND_DISPLAY,
// and DISPLAY unset, so that the program under test takes Wayland alone.
void ExportSession(const QSwaySession& session);

} // namespace lumivale::testing
