#!/usr/bin/env bash
# Runs a window test program on an X server of its own (Xvfb on a free display) under a real
# window manager (openbox), so stacking, focus, transients and resizes are a window manager's,
# as on a desktop. Each run gets a fresh server; both end with the run.
#   with_window_manager.sh PROGRAM [ARGS...]
# Listing the tests (--gtest_list_tests) needs no server. When Xvfb or openbox is missing, the
# program runs headless with ORVX_NO_WINDOW_MANAGER set to the reason, and its tests skip
# saying so (scripts/setup installs xvfb, openbox, x11-utils and xdotool).
set -uo pipefail

for argument in "$@"; do
  if [ "$argument" = "--gtest_list_tests" ]; then
    QT_QPA_PLATFORM=offscreen exec "$@"
  fi
done

missing=()
for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -ne 0 ]; then
  export ORVX_NO_WINDOW_MANAGER="${missing[*]} not installed (scripts/setup installs them)"
  QT_QPA_PLATFORM=offscreen exec "$@"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/orvx-wm.XXXXXX")"
xvfb_pid="" wm_pid=""
cleanup_servers() {
  if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null; wait "$wm_pid" 2>/dev/null; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  wm_pid="" xvfb_pid=""
}
cleanup() {
  cleanup_servers
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# Xvfb picks a free display number and writes it, with a newline, to fd 3 once it accepts
# clients; a number without its newline may be only the first of its digits.
# Two window tests whose servers started together have both lost their display once (the
# cause was not pinned down): servers start one at a time on this machine (the lock is held
# until the number is written, and the server itself does not inherit it).
lock=/tmp/orvx-xvfb-start.lock
start_server() {
  if { : >>"$lock"; } 2>/dev/null; then exec 9>>"$lock"; else exec 9>/dev/null; fi  # another user's: none
  flock 9
  rm -f "$work/display"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" 2>"$work/xvfb.log" 9>&- &
  xvfb_pid=$!
  for _ in $(seq 300); do display_written && break; sleep 0.05; done
  flock -u 9
  exec 9>&-
  if ! display_written; then
    problem="Xvfb did not start: $(cat "$work/xvfb.log")"
    return 1
  fi
  export DISPLAY=":$(head -n 1 "$work/display")"
}
display_written() { [ -f "$work/display" ] && [ "$(wc -l <"$work/display")" -ge 1 ]; }

# openbox with its default configuration; it is ready once it names itself on the root window.
start_window_manager() {
  openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    kill -0 "$wm_pid" 2>/dev/null || break
    sleep 0.05
  done
  problem="openbox did not start on $DISPLAY: $(cat "$work/openbox.log"); Xvfb: $(
    kill -0 "$xvfb_pid" 2>/dev/null && echo running || echo gone) $(cat "$work/xvfb.log")"
  return 1
}

# An openbox that cannot open a display Xvfb has just announced has been seen under load (one
# run in a few dozen): the pair starts again, up to three times, each failure said.
problem=""
for attempt in 1 2 3; do
  if start_server && start_window_manager; then
    problem=""
    break
  fi
  echo "with_window_manager: attempt $attempt: $problem" >&2
  cleanup_servers
done
if [ -n "$problem" ]; then
  exit 1
fi

env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$@"
exit $?
