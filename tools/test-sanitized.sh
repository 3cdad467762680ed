#!/usr/bin/env bash
# Builds Lumivale with AddressSanitizer and UndefinedBehaviorSanitizer
# (clang) into build-asan/ and runs the whole test suite there. Any finding
# aborts the test that made it, so the suite fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
BUILD=${BUILD:-build-asan}
JOBS=${JOBS:-2}
# The sanitizers' runtime options (leak checks, use-after-return, stack
# traces, the leak suppressions) are test properties: see tests/CMakeLists.txt.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DLUMIVALE_SANITIZE=ON -DLUMIVALE_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS"
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"
