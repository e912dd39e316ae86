#!/usr/bin/env bash
# The live picture's cost: ORVX against a plain GStreamer viewer on the same stream, same display.
#   bench/app/run_view_bench.sh [BUILD_DIR] [SECONDS]
#   ORVX_VIEW_BENCH_CASES="wifi:1920x1080:30:default" bench/app/run_view_bench.sh build 10
# Per case, ORVX and the reference pipeline
#   SOURCE ! jpegdec ! videoscale ! video/x-raw,width=W,height=H ! videoconvert ! ximagesink
# run at once, each on a display of its own (Xvfb 1920x1080, 24 bit, with openbox) and on a
# stream of its own, W x H being the size of ORVX's video area (935x620, or the maximised one):
# whatever else the machine does then falls on both alike (run one after the other, the same
# pipeline's figure moves by 10-30 % from one minute to the next here). `orvx` runs as a
# private copy, so its config.cfg and video/ go into a scratch folder. SECONDS are measured after
# a warm-up.
# WiFi cases stream from the camera simulator (orvx-camsim, paced, quality 80; one per side);
# USB cases from the emulated V4L2 camera (scripts/v4l2cam mjpg1080 or mjpg720, MJPG, 30 fps;
# one per side), whose frame thread ("v4l2cam-frames", inside the measured process) is not
# counted.
# Prints per case: CPU ms per s of the viewer and of its X server, resident memory at the end,
# the ratio ORVX / reference, and the quality-of-service messages of the reference (each one
# means the reference dropped frames it was late for: its figure is then too low). "maximised"
# presses F11 (the maximised layout, full screen).
# A case: SOURCE:WxH:FPS:WINDOW with SOURCE wifi or usb, WINDOW default or maximised.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-15}
warmup=4
cases=${ORVX_VIEW_BENCH_CASES:-"wifi:1280x720:30:default wifi:1920x1080:30:default \
wifi:1280x720:60:default wifi:1920x1080:60:default wifi:1280x720:30:maximised \
wifi:1920x1080:30:maximised usb:1280x720:30:default usb:1920x1080:30:default \
usb:1920x1080:30:maximised"}
for tool in Xvfb openbox xdotool gst-launch-1.0 bc; do
  command -v "$tool" >/dev/null || { echo "run_view_bench: $tool is missing (scripts/setup)" >&2; exit 2; }
done
[ -x "$build/app/orvx" ] && [ -x "$build/tools/camsim/orvx-camsim" ] || {
  echo "run_view_bench: build orvx and orvx-camsim in $build first" >&2; exit 2; }
if [[ "$cases" == *usb:* ]] && [ ! -f "$build/tools/v4l2cam/liborvx_v4l2cam.so" ]; then
  echo "run_view_bench: build orvx_v4l2cam in $build for the USB cases" >&2; exit 2
fi

out=$(mktemp -d /tmp/orvx-view-bench-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "${ORVX_VIEW_BENCH_KEEP:-}" ] && echo "run_view_bench: logs in $out" >&2 || rm -rf "$out"
}
trap cleanup EXIT

# start_display NUMBER: an Xvfb with openbox on the first free display from :NUMBER on (the
# number is chosen by the caller: command substitutions share $RANDOM's sequence); prints
# "DISPLAY XVFB_PID WM_PID".
start_display() {
  local number=$1 display xvfb
  for _ in 1 2 3 4 5; do
    display=":$number"
    number=$((number + 2))
    Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >>"$out/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do
      kill -0 "$xvfb" 2>/dev/null || break  # the display was taken: try the next
      DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break
      sleep 0.1
    done
    if kill -0 "$xvfb" 2>/dev/null && DISPLAY=$display xdpyinfo >/dev/null 2>&1; then
      DISPLAY=$display openbox >/dev/null 2>&1 &
      echo "$display $xvfb $!"
      return
    fi
    kill "$xvfb" 2>/dev/null || true
  done
  echo "run_view_bench: Xvfb did not start" >&2
  exit 1
}
first_display=$((90 + RANDOM % 400))
read -r orvx_display orvx_xvfb orvx_wm <<<"$(start_display "$first_display")"
read -r gst_display gst_xvfb gst_wm <<<"$(start_display "$((first_display + 1))")"
[ -n "$orvx_display" ] && [ -n "$gst_display" ] || exit 1
pids+=("$orvx_xvfb" "$orvx_wm" "$gst_xvfb" "$gst_wm")
sleep 1

ticks() {  # utime + stime of a process or thread, in clock ticks; 0 when it is gone
  local stat
  stat=$(cat "$1" 2>/dev/null) || { echo 0; return; }
  stat=${stat##*) }
  read -r -a fields <<<"$stat"
  echo $((fields[11] + fields[12]))
}
emulator_ticks() {  # the emulated camera's frame threads inside process $1
  local sum=0 task
  for task in /proc/"$1"/task/*; do
    [ "$(cat "$task/comm" 2>/dev/null)" = v4l2cam-frames ] && sum=$((sum + $(ticks "$task/stat")))
  done
  echo "$sum"
}
rss_mb() { awk '/^VmRSS:/ {printf "%.1f", $2 / 1024}' "/proc/$1/status" 2>/dev/null || echo 0; }

# measure ORVX_PID GST_PID: prints "orvx_ms_per_s orvx_x_ms_per_s orvx_rss gst_ms_per_s
# gst_x_ms_per_s gst_rss", both sides over the same $seconds.
measure() {
  local hz
  hz=$(getconf CLK_TCK)
  sleep "$warmup"
  local p0 e0 x0 g0 f0 y0 p1 e1 x1 g1 f1 y1
  p0=$(ticks "/proc/$1/stat"); e0=$(emulator_ticks "$1"); x0=$(ticks "/proc/$orvx_xvfb/stat")
  g0=$(ticks "/proc/$2/stat"); f0=$(emulator_ticks "$2"); y0=$(ticks "/proc/$gst_xvfb/stat")
  sleep "$seconds"
  p1=$(ticks "/proc/$1/stat"); e1=$(emulator_ticks "$1"); x1=$(ticks "/proc/$orvx_xvfb/stat")
  g1=$(ticks "/proc/$2/stat"); f1=$(emulator_ticks "$2"); y1=$(ticks "/proc/$gst_xvfb/stat")
  per_s() { echo "($1) * 1000 / $hz / $seconds" | bc -l; }
  echo "$(per_s "($p1 - $p0) - ($e1 - $e0)") $(per_s "$x1 - $x0") $(rss_mb "$1")" \
    "$(per_s "($g1 - $g0) - ($f1 - $f0)") $(per_s "$y1 - $y0") $(rss_mb "$2")"
}

# The ORVX window's video area for a window mode, as the layout places it.
surface_size() {
  if [ "$1" = maximised ]; then echo "$((1920 - 65))x$((1080 - 80))"; else echo 935x620; fi
}

stop_process() {
  kill "$1" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

usb_model() { if [ "$1" = 1280x720 ]; then echo mjpg720; else echo mjpg1080; fi; }

run_orvx() {  # SOURCE SIZE WINDOW URL: starts orvx, prints its pid
  local source=$1 size=$2 window=$3 url=$4
  rm -rf "$out/orvx" && mkdir -p "$out/orvx/run" && chmod 700 "$out/orvx/run"
  cp "$build/app/orvx" "$out/orvx/orvx"
  if [ "$source" = usb ]; then
    DISPLAY=$orvx_display ORVX_BUILD_DIR=$build XDG_RUNTIME_DIR="$out/orvx/run" \
      ORVX_CAMERA_URL=http://127.0.0.1:9 "$root/scripts/v4l2cam" "$(usb_model "$size")" -- \
      "$out/orvx/orvx" >"$out/orvx.log" 2>&1 &
  else
    DISPLAY=$orvx_display XDG_RUNTIME_DIR="$out/orvx/run" ORVX_CAMERA_URL="$url" \
      "$out/orvx/orvx" >"$out/orvx.log" 2>&1 &
  fi
  local launcher=$! pid=""
  for _ in $(seq 300); do
    pid=$(pgrep -n -x orvx -P "$launcher" 2>/dev/null || true)
    [ -n "$pid" ] || { [ "$source" = wifi ] && pid=$launcher; }
    [ -n "$pid" ] && break
    sleep 0.1
  done
  [ -n "$pid" ] || { echo "run_view_bench: orvx did not start" >&2; cat "$out/orvx.log" >&2; exit 1; }
  if [ "$window" = maximised ]; then
    local wid=""
    for _ in $(seq 100); do
      wid=$(DISPLAY=$orvx_display xdotool search --onlyvisible --pid "$pid" 2>/dev/null |
        head -n 1 || true)
      [ -n "$wid" ] && break
      sleep 0.1
    done
    sleep 1
    DISPLAY=$orvx_display xdotool windowactivate --sync "$wid" key F11 >/dev/null 2>&1 || true
  fi
  echo "$launcher $pid"
}

run_reference() {  # SOURCE SIZE FPS WINDOW URL: starts the pipeline, prints its pid
  local source=$1 size=$2 fps=$3 window=$4 url=$5 surface
  surface=$(surface_size "$window")
  local scale="jpegdec ! videoscale ! video/x-raw,width=${surface%x*},height=${surface#*x} ! videoconvert ! ximagesink"
  if [ "$source" = usb ]; then
    DISPLAY=$gst_display ORVX_BUILD_DIR=$build "$root/scripts/v4l2cam" "$(usb_model "$size")" \
      -- gst-launch-1.0 -m v4l2src device=/dev/video40 \
      ! "image/jpeg,width=${size%x*},height=${size#*x},framerate=$fps/1" ! $scale \
      >"$out/gst.log" 2>&1 &
  else
    DISPLAY=$gst_display gst-launch-1.0 -m souphttpsrc "location=$url/?action=stream" \
      ! multipartdemux ! $scale >"$out/gst.log" 2>&1 &
  fi
  local launcher=$! pid=""
  for _ in $(seq 300); do
    pid=$(pgrep -n -f gst-launch-1.0 -P "$launcher" 2>/dev/null || true)
    [ -n "$pid" ] || { [ "$source" = wifi ] && pid=$launcher; }
    [ -n "$pid" ] && break
    sleep 0.1
  done
  echo "$launcher $pid"
}

printf "%-8s %-9s %3s %-9s | %9s %9s %8s | %9s %9s %8s %4s | %6s\n" source stream fps window \
  "orvx ms/s" "X ms/s" "RSS MB" "gst ms/s" "X ms/s" "RSS MB" QoS ratio
# start_camsim SIZE FPS NAME: a paced camera simulator; prints "PID URL" (no URL: it failed).
start_camsim() {
  "$build/tools/camsim/orvx-camsim" --port 0 --resolutions "640x480,1280x720,1920x1080" \
    --current "$1" --fps "$2" >"$out/$3.log" 2>&1 &
  local pid=$! url=""
  for _ in $(seq 300); do
    url=$(grep -o 'http://[0-9.]*:[0-9]*' "$out/$3.log" | head -n 1 || true)
    [ -n "$url" ] && break
    sleep 0.1
  done
  echo "$pid $url"
}

for case in $cases; do
  IFS=: read -r source size fps window <<<"$case"
  orvx_url="" gst_url="" sims=()
  if [ "$source" = wifi ]; then
    read -r sim orvx_url <<<"$(start_camsim "$size" "$fps" camsim-orvx)"
    sims+=("$sim")
    read -r sim gst_url <<<"$(start_camsim "$size" "$fps" camsim-gst)"
    sims+=("$sim")
    pids+=("${sims[@]}")
    if [ -z "$orvx_url" ] || [ -z "$gst_url" ]; then
      echo "run_view_bench: the camera simulator did not start ($case skipped)" >&2
      for sim in "${sims[@]}"; do stop_process "$sim"; done
      continue
    fi
  elif [ "$fps" != 30 ]; then
    echo "run_view_bench: the emulated USB cameras run at 30 fps ($case skipped)" >&2; continue
  fi
  read -r orvx_launcher orvx_pid <<<"$(run_orvx "$source" "$size" "$window" "$orvx_url")"
  read -r gst_launcher gst_pid <<<"$(run_reference "$source" "$size" "$fps" "$window" "$gst_url")"
  if [ -z "$gst_pid" ] || [ ! -d "/proc/$gst_pid" ]; then
    echo "run_view_bench: the reference pipeline did not start ($case):" >&2
    cat "$out/gst.log" >&2
  fi
  read -r orvx_cpu orvx_x orvx_rss gst_cpu gst_x gst_rss <<<"$(measure "$orvx_pid" "$gst_pid")"
  if [ ! -d "/proc/$gst_pid" ]; then
    # Seen about once in ten USB 1080p runs: ximagesink's X connection fails ("XIO: fatal IO
    # error 110"); the case's reference figure is then void.
    echo "run_view_bench: the reference pipeline ended during the measurement ($case):" >&2
    grep -v '^Got message' "$out/gst.log" | tail -n 3 >&2
  fi
  if [ "$(echo "$orvx_cpu < 20" | bc -l)" = 1 ]; then
    echo "run_view_bench: orvx took $orvx_cpu ms/s in $case: no picture? Its output:" >&2
    cat "$out/orvx.log" >&2
  fi
  for process in "$orvx_pid" "$orvx_launcher" "$gst_pid" "$gst_launcher" "${sims[@]}"; do
    stop_process "$process"
  done
  ratio=$(echo "if ($gst_cpu > 0) $orvx_cpu / $gst_cpu else 0" | bc -l)
  qos=$(grep -c '(qos)' "$out/gst.log" || true)
  printf "%-8s %-9s %3s %-9s | %9.0f %9.0f %8s | %9.0f %9.0f %8s %4s | %5.2fx\n" "$source" \
    "$size" "$fps" "$window" "$orvx_cpu" "$orvx_x" "$orvx_rss" "$gst_cpu" "$gst_x" "$gst_rss" \
    "$qos" "$ratio"
done
