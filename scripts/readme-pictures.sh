#!/usr/bin/env bash
# Remakes the README's pictures of the two windows, docs/idwatch-windows.png
# and docs/idwatch-linux.png, with the screenshot scripts: each window, title
# bar included, after its first cycle over a small served forum page (the
# title tells what the cycle found), reduced to a small palette
# so each stays a few KB. Uses the end-to-end test builds' ports.
#   scripts/readme-pictures.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --preset windows >/dev/null
cmake --build --preset windows --target idwatch idwatch_e2e >/dev/null
scripts/screenshot-windows.sh "$work/windows.png" --with-rows >/dev/null
scripts/screenshot-linux.sh "$work/linux.png" --with-rows >/dev/null

mkdir -p docs
for name in windows linux; do
  convert "$work/$name.png" -strip -dither None -colors 16 "PNG8:docs/idwatch-$name.png"
  echo "docs/idwatch-$name.png: $(stat -c %s "docs/idwatch-$name.png") bytes"
done
