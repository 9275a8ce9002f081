#!/usr/bin/env bash
# Builds both packages for the program's users:
#   dist/idwatch-windows.zip          the Windows program (scripts/package-windows.sh)
#   dist/idwatch_<version>_amd64.deb  the Linux program as a Debian package
# The Debian package is `cpack -G DEB` over a Release build of the program
# alone (no tests, no benchmarks) in build/package; `cpack -G DEB` works the
# same in any other configured Linux build tree and packs that tree's build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/scripts/package-windows.sh"

cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DIDWATCH_BUILD_TESTS=OFF >/dev/null
cmake --build build/package --parallel 2
rm -rf build/package/packages
(cd build/package && cpack -G DEB -B "$root/build/package/packages")
mkdir -p dist
rm -f dist/idwatch_*.deb
cp build/package/packages/idwatch_*.deb dist/
for package in dist/idwatch_*.deb; do
  echo "idwatch: $package"
done
