#!/usr/bin/env bash
# The viewer as a native Wayland client under weston's headless back end: it starts and shows
# the bundled camera simulator's picture, answers "send show", records (frames reach the
# file), and a recording is finalised both when the viewer gets SIGTERM (exit 0) and when the
# compositor dies (exit 1, one line, no crash dump). Skips (77) when weston or Qt's Wayland
# plugin is missing.
#   wayland_session_test.sh BUILD_DIR
set -uo pipefail
build_dir="$1"
fail() { echo "wayland session test: $*" >&2; exit 1; }
skip() { echo "wayland session test: skipped: $*"; exit 77; }

command -v weston >/dev/null || skip "weston is not installed (scripts/setup installs it)"
plugins="$(qtpaths6 --plugin-dir 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)"
ls "$plugins"/platforms/libqwayland-*.so >/dev/null 2>&1 \
  || skip "Qt's Wayland platform plugin is not installed (package qt6-wayland)"

work="$(mktemp -d "${TMPDIR:-/tmp}/orvx-wayland.XXXXXX")"
weston_pid="" viewer_pid=""
cleanup() {
  [ -n "$viewer_pid" ] && kill "$viewer_pid" 2>/dev/null && wait "$viewer_pid" 2>/dev/null
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/exe" "$work/home" "$work/run"
chmod 700 "$work/run"
cp "$build_dir/app/orvx" "$build_dir/tools/camsim/orvx-camsim" "$work/exe/"
cli="$build_dir/tools/cli/orvx-cli"
export XDG_RUNTIME_DIR="$work/run" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
export LANG=C
unset DISPLAY

start_weston() {
  weston --backend=headless-backend.so --socket=wayland-orvx --idle-time=0 \
    --width=1280 --height=1024 >>"$work/weston.log" 2>&1 &
  weston_pid=$!
  for _ in $(seq 200); do [ -S "$work/run/wayland-orvx" ] && return 0; sleep 0.05; done
  fail "weston did not start: $(tail -5 "$work/weston.log")"
}

start_viewer() {
  : >"$work/viewer.log"
  QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=wayland-orvx "$work/exe/orvx" --demo \
    >"$work/viewer.log" 2>&1 &
  viewer_pid=$!
  for _ in $(seq 600); do
    grep -q "WM_InitLoad_OK" "$work/viewer.log" && return 0
    kill -0 "$viewer_pid" 2>/dev/null || break
    sleep 0.05
  done
  fail "the viewer did not start: $(cat "$work/viewer.log")"
}

# Starts a recording and waits until pictures reach it; prints the file's path.
record() {
  "$cli" send record-start >/dev/null || fail "record-start: $(cat "$work/viewer.log")"
  local file=""
  for _ in $(seq 200); do
    file="$(ls -t "$work/exe/video/"*.avi 2>/dev/null | head -n 1)"
    if [ -n "$file" ] && [ "$(stat -c %s "$file")" -gt 100000 ]; then
      echo "$file"
      return 0
    fi
    sleep 0.05
  done
  fail "no pictures were recorded: $(cat "$work/viewer.log")"
}

# Waits for the viewer to end and sets code to its exit code (no subshell: only this shell
# can wait for its child).
viewer_exit() {
  wait "$viewer_pid"
  code=$?
  viewer_pid=""
}

expect_finalised() {
  local check
  check="$("$cli" avi check "$1" 2>&1)"
  grep -q "finalised: yes" <<<"$check" || fail "$2: $1 was not finalised: $check"
  ! ls "$work/exe/"*.dmp >/dev/null 2>&1 || fail "$2: a crash dump was written"
}

# Start, a show request for the window that is shown, live picture, recording, SIGTERM.
start_weston
start_viewer
"$cli" send show >/dev/null || fail "send show failed for a window that is shown"
file="$(record)"
kill -TERM "$viewer_pid"
viewer_exit
[ "$code" = 0 ] || fail "SIGTERM: exit code $code: $(cat "$work/viewer.log")"
expect_finalised "$file" "SIGTERM"

# The compositor dies during a recording. The viewer then ends through exit() from inside Qt,
# as on a lost X11 display, so what main() holds is never destroyed: no leak check here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
start_viewer
file="$(record)"
kill -KILL "$weston_pid"
wait "$weston_pid" 2>/dev/null
weston_pid=""
viewer_exit
[ "$code" = 1 ] || fail "compositor death: exit code $code: $(cat "$work/viewer.log")"
grep -q "^orvx: The Wayland connection broke" "$work/viewer.log" \
  || fail "compositor death: no line says so: $(cat "$work/viewer.log")"
expect_finalised "$file" "compositor death"
echo "wayland session test: start, recording, SIGTERM and the compositor's death all finalised"
