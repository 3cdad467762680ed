#!/usr/bin/env bash
# Checks that Windows programs import system DLLs only, so that they run
# without any DLL beside them:
#
#   tools/windows-imports.sh PROGRAM.exe...
#
# Prints each program's imports; exits with 1 naming any DLL that Windows
# itself does not ship (a libstdc++, libgcc, winpthread, zlib, libpng or
# libjpeg DLL means something was linked dynamically).
set -euo pipefail

# The DLLs of a Windows installation the programs may use, in lower case.
# The imaging component (windowscodecs) is reached through ole32 today, but
# it is the system's own all the same.
SYSTEM_DLLS=" kernel32.dll ntdll.dll msvcrt.dll user32.dll gdi32.dll advapi32.dll
  shell32.dll shlwapi.dll ole32.dll oleaut32.dll comctl32.dll comdlg32.dll
  winmm.dll avifil32.dll msvfw32.dll version.dll winspool.drv imm32.dll
  uxtheme.dll dwmapi.dll ws2_32.dll bcrypt.dll crypt32.dll windowscodecs.dll "

if [ $# -eq 0 ]; then
  echo "usage: $0 PROGRAM.exe..." >&2
  exit 2
fi
status=0
for program in "$@"; do
  imports=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
  echo "$(basename "$program") imports: $(echo $imports)"
  for dll in $imports; do
    lower=$(echo "$dll" | tr '[:upper:]' '[:lower:]')
    if [[ "$SYSTEM_DLLS" != *[[:space:]]"$lower"[[:space:]]* ]]; then
      echo "$(basename "$program"): imports $dll, which is no system DLL" >&2
      status=1
    fi
  done
done
exit "$status"
