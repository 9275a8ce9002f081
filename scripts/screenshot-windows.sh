#!/usr/bin/env bash
# Takes a screenshot of the Windows program's window as it opens: idwatch.exe
# (built by the windows preset) under Wine on a display of its own, with the
# Chinese font. Wine's virtual desktop draws the frame, so the picture shows
# the title bar, the program's status line. Writes
# build/windows/screenshot.png, or the path given.
#   scripts/screenshot-windows.sh [output.png] [--with-rows]
# With --with-rows the picture shows a run: the end-to-end test build
# (idwatch_e2e.exe, which fetches from 127.0.0.1) collects from
# scripts/demo-forum.py served there as the service is today (the web page
# blocked, the client thread list answering), after a delay and a forum name were
# typed and 检测 clicked.
# With IDWATCH_GUI_DPI=<dpi> (e.g. 144 for 150 %) the picture is taken on a
# screen of that DPI, in a Wine prefix of its own (build/windows/wine-gui-dpi<dpi>).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
output=$(realpath -m "${1:-$root/build/windows/screenshot.png}")
with_rows=${2:-}
dpi=${IDWATCH_GUI_DPI:-96}
if [ "$dpi" != 96 ]; then
  export IDWATCH_GUI_DPI=$dpi
  export IDWATCH_GUI_WINEPREFIX=${IDWATCH_GUI_WINEPREFIX:-$root/build/windows/wine-gui-dpi$dpi}
fi
program=$root/build/windows/app/win32/idwatch.exe
[ "$with_rows" = --with-rows ] && program=$root/build/windows/tests/win32/idwatch_e2e.exe
if [ ! -f "$program" ]; then
  echo "screenshot: build the windows preset first ($program is missing)" >&2
  exit 1
fi
# Run from a copy in a fresh directory: the program keeps its recovery file
# next to itself, and a killed program's file would be restored by the next
# picture's program. An empty idwatch.ini beside the copy holds its settings,
# so the picture shows the hints, never a forum remembered elsewhere.
work=$(mktemp -d)
cp "$program" "$work/"
: >"$work/idwatch.ini"
program=$work/$(basename "$program")
forum_pid=
trap '[ -z "$forum_pid" ] || kill "$forum_pid" 2>/dev/null || true; rm -rf "$work"' EXIT

# Inside the display: start the program, wait until the desktop shows more
# than its background, capture, end the program.
shoot() {
  wine "$program" &
  local pid=$!
  local shown=
  for _ in $(seq 1 100); do
    sleep 0.2
    import -display "$IDWATCH_DISPLAY" -window root "$output.full.png"
    colours=$(convert "$output.full.png" -format '%k' info:)
    if [ "$colours" -gt 8 ]; then shown=1; sleep 1; break; fi
  done
  # The window, 411 x 250 at 96 DPI and scaled at others, is centred on the
  # 1024 x 768 desktop: its controls sit at fixed points from its corner.
  scaled() { echo $((($1 * dpi * 2 + 96) / 192)); }
  local width height left top
  width=$(scaled 411) height=$(scaled 250)
  left=$(((1024 - width) / 2)) top=$(((768 - height) / 2))
  if [ -n "$shown" ] && [ "$with_rows" = --with-rows ]; then
    click() { xdotool mousemove $((left + $(scaled "$1"))) $((top + $(scaled "$2"))) click 1; sleep 0.5; }
    click 50 211 && xdotool type --delay 60 10     # 延时
    click 50 232 && xdotool type --delay 60 demo   # 贴吧
    click 138 221                                  # 检测
    sleep 4
  fi
  import -display "$IDWATCH_DISPLAY" -window root "$output.full.png"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$shown" ] || { echo "screenshot: the window did not appear" >&2; return 1; }
  # Keep the window and a margin.
  convert "$output.full.png" -crop $((width + 40))x$((height + 40))+$((left - 20))+$((top - 20)) +repage "$output"
  rm -f "$output.full.png"
}
export -f shoot
export program output with_rows dpi
if [ "$with_rows" = --with-rows ]; then
  port=$(sed -n 's/^IDWATCH_E2E_PORT:STRING=//p' "$root/build/windows/CMakeCache.txt")
  client_port=$(sed -n 's/^IDWATCH_E2E_CLIENT_PORT:STRING=//p' "$root/build/windows/CMakeCache.txt")
  # Names with an emoji, Hangul and an accented letter: four people, four
  # rows. Wine 8 draws a character beyond U+FFFF (the emoji) as two boxes,
  # where Windows draws it with its emoji font; the row's text is whole.
  python3 "$root/scripts/demo-forum.py" "$port" --client-list "$client_port" alice 张三 小明😀 김민수 alice 小明🌟 Zoë &
  forum_pid=$!
fi
mkdir -p "$(dirname "$output")"
"$root/scripts/wine-gui.sh" bash -c shoot
echo "screenshot: $output"
