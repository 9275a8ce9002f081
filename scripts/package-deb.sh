#!/usr/bin/env bash
# Builds the Linux program's Debian package: `cpack -G DEB` over a Release
# build of the program alone (no tests, no benchmarks), and prints the
# package's path.
#   scripts/package-deb.sh [build-directory [cmake-argument...]]
#   (default build directory: build/package)
# `cpack -G DEB` works the same in any other configured Linux build tree and
# packs that tree's build; the arguments pass settings such as
# -DIDWATCH_FORUM_HOST=127.0.0.1:8080 to the configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build/package}
shift $(($# > 0 ? 1 : 0))

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DIDWATCH_BUILD_TESTS=OFF "$@" >/dev/null
cmake --build "$build" --parallel 2 >&2
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB -B "$root/$build/packages" >&2)
ls "$root/$build"/packages/idwatch_*.deb | tail -n 1
