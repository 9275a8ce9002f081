#!/usr/bin/env bash
# Makes the copy of idwatch.exe that Windows users get, and checks it:
#   scripts/pack-windows-exe.sh <built idwatch.exe> <packed copy>
# The copy is stripped of its symbols and debug sections, which no user needs
# (about half the build's file). It must still carry its icon, version and
# manifest resources, and keep the protections Windows gives a program that
# asks for them in its PE header: ASLR (DYNAMIC_BASE, with the relocations
# that moving the image needs, and HIGH_ENTROPY_VA for the whole 64-bit
# address space) and DEP (NX_COMPAT). Fails, naming what is missing, when any
# of these is lost. scripts/package-windows.sh packs with it; the windows
# preset's test package_windows_exe runs it on every build.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 <built.exe> <packed.exe>" >&2; exit 2; }
built=$1
packed=$2
fail() { echo "idwatch: $packed $*" >&2; exit 1; }

mkdir -p "$(dirname "$packed")"
x86_64-w64-mingw32-strip --strip-all -o "$packed" "$built"
headers=$(x86_64-w64-mingw32-objdump -p "$packed")
sections=$(x86_64-w64-mingw32-objdump -h "$packed")

if grep -q '\.debug_' <<<"$sections"; then
  fail "still has debug sections"
fi

# The resource directory's types, the first level of objdump's listing of
# it: 3 ICON, 0xe GROUP_ICON (the icon the shell shows), 0x10 VERSION,
# 0x18 MANIFEST.
types=$(sed -n 's/^[0-9a-f]*   Entry: ID: 0x0*\([0-9a-f]*\),.*$/\1/p' <<<"$headers" | paste -sd ' ')
for type in 3:ICON e:GROUP_ICON 10:VERSION 18:MANIFEST; do
  case " $types " in
    *" ${type%%:*} "*) ;;
    *) fail "lacks its ${type#*:} resource (resource types: $types)" ;;
  esac
done

# The optional header's DllCharacteristics, as objdump names its bits (one
# per line after the value), and the file header's Characteristics.
flags=$(sed -n '/^DllCharacteristics/,/^[A-Z]/{/^[[:space:]]/p}' <<<"$headers" | tr -d '[:blank:]' | paste -sd ' ')
for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
  case " $flags " in
    *" $flag "*) ;;
    *) fail "lacks $flag in its DllCharacteristics ($flags)" ;;
  esac
done
characteristics=$(sed -n '/^Characteristics/,/^$/p' <<<"$headers")
if grep -q 'relocations stripped' <<<"$characteristics" || ! grep -q ' \.reloc ' <<<"$sections"; then
  fail "has no relocations: Windows cannot move it to a random address"
fi
echo "idwatch: $packed: resources, DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT, relocations; $(stat -c %s "$packed") bytes"
