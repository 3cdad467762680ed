#!/usr/bin/env bash
# Builds the Debian package of Lumivale into build-pkg/ (a release build for
# the /usr prefix, without tests or benchmarks) and prints its path:
#
#   bash tools/package.sh          build-pkg/lumivale_<version>_<arch>.deb
#   bash tools/package.sh --test   the same, then installs it on this machine,
#                                  runs it under the xscreensaver daemon and
#                                  removes it again (tests/package/run.sh;
#                                  needs root, changes the system meanwhile)
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  "" | --test) ;;
  *)
    echo "usage: $0 [--test]" >&2
    exit 2
    ;;
esac
bash tools/setup.sh
BUILD=${PACKAGE_BUILD:-build-pkg}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DLUMIVALE_TESTS=OFF -DLUMIVALE_BENCH=OFF >/dev/null
cmake --build "$BUILD"
rm -f "$BUILD"/lumivale_*.deb
(cd "$BUILD" && cpack -G DEB >/dev/null)
deb=$(ls "$PWD/$BUILD"/lumivale_*.deb)
echo "package: $deb"
if [ "${1:-}" = --test ]; then
  bash tests/package/run.sh "$deb"
fi
