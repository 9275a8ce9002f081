#!/usr/bin/env bash
# Builds the Linux program, opens its window on a virtual X display of its own
# and saves a picture of the window as it opens, frame and title bar included.
#   scripts/screenshot-linux.sh [picture.png] [--with-rows]
#   (default picture: build/screenshots/idwatch-linux.png)
# The title is the program's status line, so the display runs a small window
# manager, Openbox (installed from Debian's archive when missing), to draw it.
# With --with-rows the end-to-end build collects once from
# scripts/demo-forum.py first, served as the service is today (the web page
# blocked, the client thread list answering), so the list shows rows and the
# title the cycle.
set -euo pipefail
cd "$(dirname "$0")/.."

picture=${1:-build/screenshots/idwatch-linux.png}
with_rows=${2:-}
scripts/install-deps.sh
# Openbox draws the title bar; Symbola draws the emoji of the demo's names
# (the Chinese font has none).
wanted=()
command -v openbox >/dev/null || wanted+=(openbox)
[ "$(dpkg-query -W -f='${db:Status-Status}' fonts-symbola 2>/dev/null)" = installed ] || wanted+=(fonts-symbola)
if [ ${#wanted[@]} -gt 0 ]; then
  echo "screenshot: installing ${wanted[*]}" >&2
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${wanted[@]}" >/dev/null
fi
cmake --preset native >/dev/null
program=build/native/app/qt/idwatch
target=idwatch
if [ "$with_rows" = --with-rows ]; then
  program=build/native/tests/qt/idwatch_e2e_program
  target=idwatch_e2e_program
fi
cmake --build --preset native --target "$target" >/dev/null
mkdir -p "$(dirname "$picture")"

work=$(mktemp -d)
xvfb_pid=
wm_pid=
program_pid=
forum_pid=
finish() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  [ -z "$forum_pid" ] || kill "$forum_pid" 2>/dev/null || true
  [ -z "$wm_pid" ] || kill "$wm_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

# Xvfb chooses a free display and writes its number to the file once ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "screenshot: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

# The window manager, with its default theme; it is ready once it has named
# itself on the root window.
HOME="$work" XDG_CONFIG_HOME="$work" openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
  { echo "screenshot: the window manager did not start" >&2; exit 1; }

if [ "$with_rows" = --with-rows ]; then
  port=$(sed -n 's/^IDWATCH_QT_E2E_PORT:STRING=//p' build/native/CMakeCache.txt)
  client_port=$(sed -n 's/^IDWATCH_QT_E2E_CLIENT_PORT:STRING=//p' build/native/CMakeCache.txt)
  python3 scripts/demo-forum.py "$port" --client-list "$client_port" alice 张三 小明😀 김민수 alice 小明🌟 Zoë &
  forum_pid=$!
fi
# The program runs in a directory of its own, so an export lands there, and
# keeps its settings there too: the picture shows the hints, never the
# user's remembered forum.
cp "$program" "$work/idwatch"
(cd "$work" && XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb exec ./idwatch 2>/dev/null) &
program_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$program_pid" | head -n1)
[ -n "$window" ] || { echo "screenshot: the window did not appear" >&2; exit 1; }
if [ "$with_rows" = --with-rows ]; then
  click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
  click 47 189 && xdotool type --delay 40 10       # 延时
  click 47 210 && xdotool type --delay 40 demo     # 贴吧
  click 136 200                                    # 检测
  for _ in $(seq 100); do
    case "$(xdotool getwindowname "$window")" in *新增*) break ;; esac
    sleep 0.2
  done
fi
sleep 1  # let it paint
# The window with its frame: the client's place on the screen widened by the
# frame's extents (left, right, top, bottom) that the window manager set.
geometry=$(xwininfo -id "$window")
field() { sed -n "s/^ *$1: *//p" <<<"$geometry"; }
x=$(field 'Absolute upper-left X') y=$(field 'Absolute upper-left Y')
width=$(field Width) height=$(field Height)
extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/^.* = //p' | tr -d ' ')
IFS=, read -r left right top bottom <<<"${extents:-0,0,0,0}"
import -window root \
  -crop "$((width + left + right))x$((height + top + bottom))+$((x - left))+$((y - top))" +repage "$picture"
echo "$picture"
