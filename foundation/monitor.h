// Error-monitor frames and the exception EMon.
//
// Every library operation runs inside a frame. A frame remembers how many
// tracked blocks and files existed when it opened; when the operation fails,
// everything registered since then is freed and closed, the failure is
// recorded as a (category, code) pair and leaves the operation as EMon with
// the pair's text. Any other exception inside a frame becomes
// (ecException, MonTextCode) with the exception's description.
//
// Write a monitored operation with MonRun:
//
//   void RasterSomething(QRaster& r) {
//     MonRun([&] {
//       ...body: MonSetError(ieInvalidFormat) or MonRaise() to stop...
//     });
//   }
//
// which is MonEnter; the body in a try block whose handler only calls
// MonCatch; MonLeave on every path.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "foundation/errors.h"

namespace lumivale {

class EMon : public std::runtime_error {
public:
  explicit EMon(const std::string& message) : std::runtime_error(message) {}
};

struct MonFrame {
  int32_t MemMark = 0;
  int32_t FileMark = 0;
  bool Raised = false;
  int32_t Category = 0;
  int32_t Code = 0;
};

constexpr int32_t MonMaxFrames = 256;

// Opens a frame. The 257th nested frame shows the fatal overflow message and
// ends the program through its normal shutdown path.
void MonEnter();

// Records the exception being handled in the top frame. Call it only from a
// catch handler; it never raises.
void MonCatch();

// Closes the top frame; raises EMon when the closed frame carries an error.
void MonLeave();

// Raises EMon with an empty message: stops the current operation without an
// error pair.
void MonRaise();

// Records (Category, Code) and raises EMon in the top frame, after freeing
// and closing what the frame registered. Outside any frame it only records.
void MonSetError(int32_t category, int32_t code);
void MonSetError(int32_t category, int32_t code, const std::string& text);

// MonSetError for a named code of errors.h, in the category of its table.
template <TErrorCode TCode> void MonSetError(TCode code) {
  MonSetError(CategoryOf<TCode>, int32_t(code));
}

// MonSetError(Category, MonTextCode, Text).
void MonSetErrorText(int32_t category, const std::string& text);

// Frees and closes everything the top frame registered (positions at or
// above its marks). Used by the frames themselves.
void MonReleaseSince();

// Runs Body inside a monitor frame (the calling pattern above).
template <class F> void MonRun(F&& body) {
  MonEnter();
  try {
    body();
  } catch (...) {
    MonCatch();
  }
  MonLeave();
}

// State, exposed for the library's own checks and for tests.
int32_t MonDepth();
const MonFrame& MonTopFrame(); // valid when MonDepth() > 0
int32_t MonCatchCount();
bool MonSuspended();
bool MonErrorLock();
void MonSetErrorLock(bool held);

// Describes the exception being handled as the monitor records it:
// "Exception <class> in module <file> at <address>.\r\n<message>[.]\r\n",
// cut to 1024 characters.
std::string CurrentExceptionDescription();

// The program-end sequence of the foundation: the leak report of tracked
// memory and files, then the final report. Runs once, at normal exit, at the
// overflow halt, or when called.
void FoundationFinalize();

} // namespace lumivale
