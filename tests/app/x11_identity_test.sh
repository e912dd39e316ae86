#!/usr/bin/env bash
# The viewer's windows on a real X server (Xvfb): the main window's WM_CLASS matches the
# desktop entry's StartupWMClass (docks group the window with its launcher), it carries an
# icon (_NET_WM_ICON), and no window shows a class name as its title.
#   x11_identity_test.sh BUILD_DIR DESKTOP_FILE
set -euo pipefail
build_dir="$1"
desktop_file="$2"
fail() { echo "x11 identity test: $*" >&2; exit 1; }
for tool in Xvfb xprop xwininfo; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup installs xvfb and x11-utils)"
done

work="$(mktemp -d "${TMPDIR:-/tmp}/orvx-x11.XXXXXX")"
xvfb_pid="" viewer_pid=""
cleanup() {
  set +e
  if [ -n "$viewer_pid" ]; then kill "$viewer_pid" 2>/dev/null; wait "$viewer_pid" 2>/dev/null; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/exe" "$work/home" "$work/run"
chmod 700 "$work/run"
cp "$build_dir/app/orvx" "$build_dir/tools/camsim/orvx-camsim" "$work/exe/"

# Xvfb picks a free display number and writes it, with a newline, to fd 3; a number without
# its newline may be only its first digit (":1" of ":10", another test's server).
# Two window tests whose servers started together have both lost their display once (the
# cause was not pinned down): servers start one at a time on this machine (the lock is held
# until the number is written, and the server itself does not inherit it).
lock=/tmp/orvx-xvfb-start.lock
if { : >>"$lock"; } 2>/dev/null; then exec 9>>"$lock"; else exec 9>/dev/null; fi  # another user's: none
flock 9
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" 2>"$work/xvfb.log" 9>&- &
xvfb_pid=$!
display_written() { [ "$(wc -l <"$work/display")" -ge 1 ]; }
for _ in $(seq 600); do display_written && break; sleep 0.1; done
flock -u 9
exec 9>&-
display_written || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"

env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_RUNTIME_DIR="$work/run" LANG=C "$work/exe/orvx" --demo 2>"$work/viewer.log" &
viewer_pid=$!

# Every title seen until the main window (1000 x 700) is mapped.
titles="" main_id=""
for _ in $(seq 600); do
  tree="$(xwininfo -root -tree 2>/dev/null || true)"
  titles+="$(grep -o '^ *0x[0-9a-f]* "[^"]*"' <<<"$tree" | sed 's/^ *0x[0-9a-f]* //' || true)"$'\n'
  main_id="$(grep -E '^ *0x[0-9a-f]+ "ORVX": .* 1000x700\+' <<<"$tree" | awk '{print $1}' | head -n 1 || true)"
  if [ -n "$main_id" ] && grep -q "WM_InitLoad_OK" "$work/viewer.log"; then break; fi
  sleep 0.1
done
[ -n "$main_id" ] || fail "no 1000x700 window titled ORVX appeared: $(cat "$work/viewer.log")"
if grep -q '"\(WinInitLoad\|ORVX_LumivexClass\|WinSelectDev\)"' <<<"$titles"; then
  fail "a window is titled with a class name: $(sort -u <<<"$titles" | tr '\n' ' ')"
fi

wm_class="$(xprop -id "$main_id" WM_CLASS)"
startup_class="$(sed -n 's/^StartupWMClass=//p' "$desktop_file")"
[ -n "$startup_class" ] || fail "the desktop entry has no StartupWMClass"
grep -q "= \"$startup_class\", \"$startup_class\"" <<<"$wm_class" \
  || fail "WM_CLASS ($wm_class) does not match StartupWMClass=$startup_class"
# Read the whole answer first: grep -q leaving early would break xprop's pipe.
icon="$(xprop -id "$main_id" _NET_WM_ICON)"
grep -q '_NET_WM_ICON(CARDINAL) = ' <<<"$icon" || fail "the main window has no icon"
echo "x11 identity test: $wm_class, icon set, titles $(sort -u <<<"$titles" | tr '\n' ' ')"
