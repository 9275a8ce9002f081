#!/usr/bin/env bash
# Builds the Windows program and packs it for Windows users:
# dist/idwatch-windows.zip holds idwatch.exe, which needs nothing else (no
# DLL beside it, nothing to install). The packed copy is stripped of its
# symbols and debug sections, which no user needs (about half the build's
# file); the build's own idwatch.exe keeps them for debugging. The copy must
# still carry its icon, version and manifest resources and keep ASLR and DEP
# in its header, or packing fails (scripts/pack-windows-exe.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset windows >/dev/null
cmake --build --preset windows --target idwatch
built=build/windows/app/win32/idwatch.exe
packed=build/windows/package/idwatch.exe

"$root/scripts/pack-windows-exe.sh" "$built" "$packed"

mkdir -p dist
rm -f dist/idwatch-windows.zip
zip -j -q dist/idwatch-windows.zip "$packed"
echo "idwatch: idwatch.exe $(stat -c %s "$built") bytes as built, $(stat -c %s "$packed") bytes packed"
echo "idwatch: dist/idwatch-windows.zip"
