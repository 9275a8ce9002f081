#!/usr/bin/env bash
# Builds the Windows program and packs it for Windows users:
# dist/idwatch-windows.zip holds idwatch.exe, which needs nothing else (no
# DLL beside it, nothing to install). The packed copy is stripped of its
# symbols and debug sections, which no user needs (about half the build's
# file); the build's own idwatch.exe keeps them for debugging. The copy must
# still carry its icon, version and manifest resources, or packing fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset windows >/dev/null
cmake --build --preset windows --target idwatch
built=build/windows/app/win32/idwatch.exe
packed=build/windows/package/idwatch.exe

mkdir -p "$(dirname "$packed")"
x86_64-w64-mingw32-strip --strip-all -o "$packed" "$built"
if x86_64-w64-mingw32-objdump -h "$packed" | grep -q '\.debug_'; then
  echo "idwatch: $packed still has debug sections" >&2
  exit 1
fi
# The resource directory's types, the first level of objdump's listing of
# it: 3 ICON, 0xe GROUP_ICON (the icon the shell shows), 0x10 VERSION,
# 0x18 MANIFEST.
types=$(x86_64-w64-mingw32-objdump -p "$packed" |
  sed -n 's/^[0-9a-f]*   Entry: ID: 0x0*\([0-9a-f]*\),.*$/\1/p' | paste -sd ' ')
for type in 3:ICON e:GROUP_ICON 10:VERSION 18:MANIFEST; do
  case " $types " in
    *" ${type%%:*} "*) ;;
    *) echo "idwatch: $packed lacks its ${type#*:} resource (resource types: $types)" >&2; exit 1 ;;
  esac
done

mkdir -p dist
rm -f dist/idwatch-windows.zip
zip -j -q dist/idwatch-windows.zip "$packed"
echo "idwatch: idwatch.exe $(stat -c %s "$built") bytes as built, $(stat -c %s "$packed") bytes packed"
echo "idwatch: dist/idwatch-windows.zip"
