#!/usr/bin/env bash
# Builds both packages for the program's users:
#   dist/idwatch-windows.zip          the Windows program (scripts/package-windows.sh)
#   dist/idwatch_<version>_amd64.deb  the Linux program as a Debian package
#                                     (scripts/package-deb.sh, in build/package)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/scripts/package-windows.sh"
package=$("$root/scripts/package-deb.sh" build/package)
mkdir -p dist
rm -f dist/idwatch_*.deb
cp "$package" dist/
for package in dist/idwatch_*.deb; do
  echo "idwatch: $package"
done
