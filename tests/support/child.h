// Work done in a child process, for tests that change what the whole
// process may do: its limits, its user; and other programs started as a
// user or a desktop would start them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace lumivale::testing {

// Runs Body in a forked child and returns its exit code, or 128 + the
// number of the signal that ended it.
int InChild(const std::function<int()>& body);

// Limits the address space of the process to what it has mapped now and
// Extra bytes more; false when the limit cannot be set.
bool LimitAddressSpace(size_t extra);

// The standard descriptors of a started program: by default this process's
// own; the descriptors of Closed are closed (as some session managers and
// idle tools start programs), and a file named for the output or the
// errors takes that descriptor unless it is closed.
struct QStandardStreams {
  std::string Output = {};
  std::string Errors = {};
  std::vector<int> Closed = {};
};

// Starts a program (no shell; found on the search path) with this
// process's environment; its process id, or -1 when it cannot be started.
int StartProgram(const std::vector<std::string>& args, const QStandardStreams& streams = {});

} // namespace lumivale::testing
