// Work done in a child process, for tests that change what the whole
// process may do: its limits, its user.
#pragma once

#include <cstddef>
#include <functional>

namespace lumivale::testing {

// Runs Body in a forked child and returns its exit code, or 128 + the
// number of the signal that ended it.
int InChild(const std::function<int()>& body);

// Limits the address space of the process to what it has mapped now and
// Extra bytes more; false when the limit cannot be set.
bool LimitAddressSpace(size_t extra);

} // namespace lumivale::testing
