// String routines whose result depends on the host's locale.
#pragma once

#include <cstdint>
#include <string>

namespace lumivale {

// Compares two texts without regard to case, in the order of the program's
// locale: -1, 0 or 1. Texts the locale cannot decode compare by their bytes
// with ASCII case folded, so the order is the same on every run.
int32_t AnsiCompareText(const std::string& a, const std::string& b);

} // namespace lumivale
