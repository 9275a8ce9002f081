#!/usr/bin/env bash
# Checks the Debian package with lintian (no tag at all, informational and
# pedantic ones included), then on a fresh Debian 12 (bookworm) system:
#   1. a minimal bookworm made with debootstrap (made once, kept in
#      $IDWATCH_CHECK_BASE, and copied afresh for every check),
#   2. `apt-get install ./idwatch_<version>_amd64.deb` in it, and nothing else
#      yet: the program's libraries, the X11 platform plugin's and a Chinese
#      font must all be there from the package's dependencies,
#   3. Xvfb, xdotool and the X11 tools installed after that, the program
#      started by its desktop entry's Exec command as an ordinary user on an
#      Xvfb display, its window found, its icon property read, and a picture
#      of the display saved to build/check-deb/screen.png.
#   4. with IDWATCH_CHECK_FORUM_PORT set: a package built to fetch from
#      127.0.0.1 at that port (made in build/package-check unless one is named),
#      a small forum page served there, and the user's steps: the delay and a
#      forum name typed, 检测, the title awaited, 导出; the export must land
#      where the title says, which for an ordinary user of /usr/bin is the
#      documents folder, holding the page's IDs.
# Usage (as root; it mounts /proc and /dev into the copy and reaches Debian's
# archive): scripts/check-deb.sh [package.deb]   (default: dist/idwatch_*.deb)
#           IDWATCH_CHECK_FORUM_PORT=48990 scripts/check-deb.sh
# Not run by ./test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base=${IDWATCH_CHECK_BASE:-/var/tmp/idwatch-check-deb/base}
work=${IDWATCH_CHECK_ROOT:-/var/tmp/idwatch-check-deb/root}
mirror=${IDWATCH_CHECK_MIRROR:-http://deb.debian.org/debian}
out="$root/build/check-deb"
user=watcher

say() { echo "check-deb: $*" >&2; }
fail() { say "FAILED: $*"; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "run as root (debootstrap, chroot, mounts)"
forum_port=${IDWATCH_CHECK_FORUM_PORT:-}
if [ $# -ge 1 ]; then
  package=$1
elif [ -n "$forum_port" ]; then
  say "building a package that fetches from 127.0.0.1:$forum_port"
  log=$(mktemp)
  package=$("$root/scripts/package-deb.sh" build/package-check -DIDWATCH_FORUM_HOST="127.0.0.1:$forum_port" 2>"$log") ||
    { tail -n 30 "$log" >&2; fail "could not build the package for the test host"; }
  rm -f "$log"
else
  package=$(ls "$root"/dist/idwatch_*.deb 2>/dev/null | tail -n 1 || true)
fi
[ -n "$package" ] && [ -f "$package" ] || fail "no package: run scripts/package.sh first, or name one"
package=$(cd "$(dirname "$package")" && pwd)/$(basename "$package")

for tool in lintian debootstrap convert; do
  command -v "$tool" >/dev/null || {
    say "installing $tool's package"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
      "$([ "$tool" = convert ] && echo imagemagick || echo "$tool")" >/dev/null
  }
done

say "lintian $(basename "$package")"
tags=$(lintian --fail-on error,warning,info,pedantic --pedantic --display-info "$package" 2>/dev/null) ||
  { echo "$tags" >&2; fail "lintian reports tags"; }
if grep -q '^[A-Z]: ' <<<"$tags"; then
  echo "$tags" >&2
  fail "lintian reports tags"
fi

# --- 1. a fresh system -------------------------------------------------------
in_root() { chroot "$work" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 LC_ALL=C.UTF-8 "$@"; }
mounted=()
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  mounted=()
}
# Never remove a copy while anything is mounted inside it (a bound /dev).
remove_work() {
  if grep -q " $work/" /proc/mounts; then fail "something is still mounted under $work"; fi
  rm -rf --one-file-system "$work"
}
pids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; sleep 0.2; done
  sleep 0.5
  unmount_all
}
trap cleanup EXIT

if [ ! -e "$base/etc/debian_version" ]; then
  say "making a minimal bookworm in $base with debootstrap"
  started=$(date +%s)
  rm -rf --one-file-system "$base"
  mkdir -p "$(dirname "$base")"
  debootstrap --variant=minbase bookworm "$base" "$mirror" >"$(dirname "$base")/debootstrap.log" 2>&1 ||
    fail "debootstrap failed; see $(dirname "$base")/debootstrap.log"
  say "debootstrap took $(($(date +%s) - started)) s"
fi
remove_work
cp -a "$base" "$work"
cp /etc/resolv.conf "$work/etc/resolv.conf"
mount -t proc proc "$work/proc" && mounted+=("$work/proc")
mount --bind /dev "$work/dev" && mounted+=("$work/dev")
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$work/dev/pts" && mounted+=("$work/dev/pts")

# --- 2. the package, and only the package ------------------------------------
cp "$package" "$work/tmp/"
say "apt-get install ./$(basename "$package") (in the copy's /tmp)"
in_root apt-get update -q >/dev/null
in_root sh -c "cd /tmp && DEBIAN_FRONTEND=noninteractive apt-get install -y -q ./$(basename "$package")" \
  >"$work/tmp/apt-install.log" 2>&1 || { tail -n 30 "$work/tmp/apt-install.log" >&2; fail "apt-get install"; }

entry=/usr/share/applications/idwatch.desktop
[ -f "$work$entry" ] || fail "no desktop entry at $entry"
command=$(sed -n 's/^Exec=//p' "$work$entry")
[ "$command" = '"/usr/bin/idwatch"' ] || fail "the desktop entry's Exec is $command, not \"/usr/bin/idwatch\""
grep -qx 'Icon=idwatch' "$work$entry" || fail "the desktop entry names no icon idwatch"
for size in 16x16 32x32 48x48 256x256; do
  [ -f "$work/usr/share/icons/hicolor/$size/apps/idwatch.png" ] || fail "no $size icon in the hicolor theme"
done
missing=$(in_root sh -c 'ldd /usr/bin/idwatch /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqxcb.so' |
  grep 'not found' || true)
[ -z "$missing" ] || fail "libraries missing after installing the package alone: $missing"
in_root dpkg-query -W -f='${db:Status-Status}\n' fonts-wqy-microhei fonts-noto-cjk 2>/dev/null | grep -qx installed ||
  fail "no font with Chinese characters after installing the package alone"
say "installed: $(in_root dpkg-query -W -f='${Package} ${Version}' idwatch); Depends: $(in_root dpkg-query -W -f='${Depends}' idwatch)"

# --- 3. the program, started from its desktop entry as an ordinary user ------
say "installing the tools of the check (xvfb xdotool x11-utils x11-apps)"
in_root sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends xvfb xauth xdotool x11-utils x11-apps' \
  >"$work/tmp/apt-tools.log" 2>&1 || { tail -n 30 "$work/tmp/apt-tools.log" >&2; fail "installing the tools"; }
in_root useradd --create-home --shell /bin/sh "$user"
uid=$(in_root id -u "$user")
gid=$(in_root id -g "$user")
install -d -m 700 -o "$uid" -g "$gid" "$work/tmp/runtime-$user"

# as_user <command...>: runs a command in the copy as the ordinary user, on
# the check's display.
as_user() {
  ${exec_as_user:+exec} chroot --userspec="$uid:$gid" "$work" env -i PATH=/usr/bin:/bin HOME="/home/$user" USER="$user" \
    LANG=C.UTF-8 LC_ALL=C.UTF-8 DISPLAY=":$display" XDG_RUNTIME_DIR="/tmp/runtime-$user" "$@"
}

# A display number nothing on this machine uses: the copy shares the host's
# network namespace, so the host's abstract X sockets are visible from it.
display=
for n in $(seq 50 99); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ] && ! grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix; then
    display=$n
    break
  fi
done
[ -n "$display" ] || fail "no free display number"
chroot "$work" Xvfb ":$display" -screen 0 800x600x24 -nolisten tcp >"$work/tmp/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$work/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
[ -S "$work/tmp/.X11-unix/X$display" ] || fail "Xvfb did not start: $(cat "$work/tmp/xvfb.log")"
say "Xvfb on :$display; starting $command as $user"

# Started in a subshell that becomes the program (exec), so that its id is
# the program's own.
(exec_as_user=1 as_user sh -c "exec $command") >"$work/tmp/idwatch.log" 2>&1 &
pids+=($!)
window=
for _ in $(seq 150); do
  window=$(as_user xdotool search --onlyvisible --classname idwatch 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || fail "no idwatch window appeared; the program said: $(cat "$work/tmp/idwatch.log")"
sleep 1
as_user xwininfo -id "$window" | sed -n 's/^  \(Absolute\|Width\|Height\|Map State\)/\1/p' >&2
icons=$(as_user xprop -id "$window" _NET_WM_ICON | sed -n 's/^.*Icon (\([0-9]* x [0-9]*\)).*$/\1/p' | paste -sd ' ')
[ -n "$icons" ] || fail "the window carries no icon (_NET_WM_ICON)"
say "window $window is shown and carries an icon, sizes: $icons"

# --- 4. collect and export as the user would ---------------------------------
if [ -n "$forum_port" ]; then
  # The forum page: three last repliers, one of them twice.
  python3 "$root/scripts/demo-forum.py" "$forum_port" >"$work/tmp/forum.log" 2>&1 &
  pids+=($!)
  click() { as_user xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
  type_text() { as_user xdotool type --delay 40 "$1"; sleep 0.3; }
  title() { as_user xdotool getwindowname "$window"; }
  await_title() {
    local seen=
    for _ in $(seq 100); do
      seen=$(title)
      case "$seen" in *"$1"*) echo "$seen"; return 0 ;; esac
      sleep 0.2
    done
    fail "the title never showed \"$1\"; it reads \"$seen\""
  }
  click 47 189; type_text 10     # 延时
  click 47 210; type_text test   # 贴吧
  click 136 200                  # 检测
  say "after the first cycle the title reads: $(await_title ' 新增 3 个 ID（本页 4 个）')"
  click 232 200                  # 导出
  shown=$(await_title ' 已导出 3 个 ID：')
  say "after the export the title reads: $shown"
  file=${shown#* 已导出 3 个 ID：}
  case "$file" in
    "/home/$user/Documents/导出活跃ID"*.txt) ;;
    *) fail "the export went to $file, not into /home/$user/Documents" ;;
  esac
  [ -f "$work$file" ] || fail "no file where the title says: $file"
  expected=$(printf 'bob\r\n\xd5\xc5\xc8\xfd\r\nalice\r\n\r\n' | od -An -tx1)
  [ "$(od -An -tx1 <"$work$file")" = "$expected" ] || fail "$file holds $(od -An -c <"$work$file")"
  [ "$(stat -c %u "$work$file")" = "$uid" ] || fail "$file is not the user's own"
  others=$(find "$work/usr/bin" -name '导出活跃ID*' | head -n 1)
  [ -z "$others" ] || fail "an export file appeared in /usr/bin: $others"
  say "the export is where the title says, holding bob, 张三 and alice in code page 936"
fi

mkdir -p "$out"
as_user sh -c 'xwd -root -silent >/tmp/screen.xwd'
convert "$work/tmp/screen.xwd" "$out/screen.png"
say "picture of the display: $out/screen.png"
say "passed"
