/*
 * Keeps a stack of error frames in a fixed array and turns failures inside them into EMon.
 * Entering a frame notes how many blocks and files are registered. A recorded error or a foreign
 * exception releases what lies above those marks and stores a pair in the frame; leaving the frame
 * passes the pair to the enclosing one and throws again. The state is plain file-level variables,
 * so frames must be opened and closed in strict nesting on one thread.
 */
#include "foundation/monitor.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "foundation/trace.h"
#include "platform/clock.h"
#include "platform/dialog_service.h"
#include "platform/files.h"

namespace lumivale {

namespace {

// Frames are numbered 1..MonMaxFrames; slot 0 is never used. A fixed array,
// so that opening and closing a frame allocates nothing.
MonFrame frames[MonMaxFrames + 1];
int32_t depth = 0;
int32_t catchCount = 0;
// True while a release runs: entering, catching, leaving and raising then do nothing, so monitored
// cleanup code cannot disturb the stack.
bool suspended = false;
bool errorLock = false;

MonFrame& Top() {
  return frames[depth];
}

[[noreturn]] void Overflow() {
  DialogService().FatalMessageBox("Fatal error: internal monitoring overflow.", "Error");
  // The normal shutdown path: static finalisation runs the leak report and
  // the final report; the exit code is the program's normal one.
  std::exit(0);
}

void RaiseFor(int32_t category, int32_t code) {
  throw EMon(MonErrorText(category, code));
}

} // namespace

void MonEnter() {
  if (suspended) return;
  if (depth >= MonMaxFrames) Overflow();
  MonFrame& f = frames[depth + 1];
  f = MonFrame{};
  // MonCatch counts even with no frame open. Without this reset a stale count would make a later
  // MonLeave drop frames that are still in use.
  if (depth == 0) catchCount = 0;
  f.MemMark = MemBlockCount();
  f.FileMark = MonFileCount();
  ++depth;
  if (!errorLock) {
    MonLastError.Category = 0;
    MonLastError.Code = 0;
  }
  MonClearWarning();
}

void MonRaise() {
  if (suspended) return;
  if (depth > 0 && !Top().Raised) Top().Raised = true;
  throw EMon(std::string());
}

namespace {

void SetError(int32_t category, int32_t code, const std::string* text) {
  if (errorLock) return;
  // Held while recording, so an error reported from inside the trace call returns at once and
  // cannot replace the pair.
  errorLock = true;
  if (category != 0 && code != 0) {
    MonLastError.Category = category;
    MonLastError.Code = code;
    if (text) MonLastError.Text = *text;
    TraceEvent('!', category, code);
  }
  errorLock = false;
  // Outside a frame the pair is only recorded. A frame that has already raised keeps its first
  // pair.
  if (suspended || depth == 0 || category == 0 || code == 0 || Top().Raised) return;
  Top().Category = category;
  Top().Code = code;
  // The throw comes after the release, so a handler must not touch blocks or files the frame had
  // registered.
  MonReleaseSince();
  Top().Raised = true;
  RaiseFor(category, code);
}

} // namespace

void MonSetError(int32_t category, int32_t code) {
  SetError(category, code, nullptr);
}

void MonSetError(int32_t category, int32_t code, const std::string& text) {
  SetError(category, code, &text);
}

void MonSetErrorText(int32_t category, const std::string& text) {
  MonSetError(category, MonTextCode, text);
}

void MonCatch() {
  if (suspended) return;
  ++catchCount;
  // An EMon from a recorded error also arrives here; recording it again would replace the real
  // pair with ecException.
  if (depth < 1 || MonLastError.Category != 0 || MonLastError.Code != 0 || Top().Raised) return;
  MonReleaseSince();
  MonLastError.Category = ecException;
  MonLastError.Code = MonTextCode;
  MonLastError.Text = CurrentExceptionDescription();
  Top().Category = ecException;
  Top().Code = MonTextCode;
  Top().Raised = true;
  TraceEvent('!', ecException, MonTextCode);
}

void MonLeave() {
  if (suspended || depth == 0) return;
  // Example: at depth 5 with three catches, t is 3, so frames 4 and 5 are dropped and frame 3
  // takes over the pair of frame 5.
  if (catchCount > 1) {
    // Every catch beyond the first since the last leave stands for a frame
    // whose leave an exception skipped: drop those frames in one step.
    int32_t t = depth - catchCount + 1;
    if (t < 1) t = 1;
    frames[t].Category = Top().Category;
    frames[t].Code = Top().Code;
    depth = t;
  }
  // After a drop the top frame has lower marks, so this also releases what the surviving frame
  // itself registered.
  if (Top().Category != 0 && Top().Code != 0) MonReleaseSince();
  MonFrame left = Top();
  --depth;
  catchCount = 0;
  MonLastError.Category = left.Category;
  MonLastError.Code = left.Code;
  // The enclosing frame inherits Raised too, so its MonCatch leaves the passing EMon alone.
  if (depth > 0) {
    Top().Category = left.Category;
    Top().Code = left.Code;
    Top().Raised = left.Raised;
  }
  if (left.Category != 0 && left.Code != 0 && left.Raised) RaiseFor(left.Category, left.Code);
}

void MonReleaseSince() {
  if (suspended || depth <= 0) return;
  // The caller may already hold the lock, so its former state is put back instead of plain false.
  bool savedLock = errorLock;
  suspended = true;
  errorLock = true;
  try {
    MemReleaseFrom(Top().MemMark);
    MonFileReleaseFrom(Top().FileMark);
  } catch (...) {
    // What was not yet freed or closed stays registered.
  }
  errorLock = savedLock;
  suspended = false;
}

int32_t MonDepth() {
  return depth;
}
const MonFrame& MonTopFrame() {
  return frames[depth];
}
int32_t MonCatchCount() {
  return catchCount;
}
bool MonSuspended() {
  return suspended;
}
bool MonErrorLock() {
  return errorLock;
}
void MonSetErrorLock(bool held) {
  errorLock = held;
}

std::string CurrentExceptionDescription() {
  std::string className = "Exception";
  const void* address = nullptr;
  if (const std::type_info* type = abi::__cxa_current_exception_type()) {
    // This is the address of the exception's type information, not of the place that threw it.
    address = type;
    int status = 0;
    char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    className = (status == 0 && demangled) ? demangled : type->name();
    std::free(demangled);
  }
  std::string message;
  if (std::exception_ptr current = std::current_exception()) {
    // Rethrowing is how the message is reached; an exception not derived from std::exception
    // leaves it empty.
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
    }
  }
  std::string module = ClockService().ProgramPath();
  module.erase(0, ExtractFilePath(module).size());
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", unsigned(uintptr_t(address) & 0xFFFFFFFFu));
  std::string text =
      "Exception " + className + " in module " + module + " at " + hex + ".\r\n" + message;
  if (!message.empty() && message.back() != '.') text += '.';
  text += "\r\n";
  if (text.size() > 1024) text.resize(1024);
  return text;
}

void FoundationFinalize() {
  static bool done = false;
  if (done) return;
  // Set before the reports run, so a nested call returns at once.
  done = true;
  MemLeakReport();
  MonFinalReport();
}

} // namespace lumivale
