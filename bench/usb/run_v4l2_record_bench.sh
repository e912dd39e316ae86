#!/usr/bin/env bash
# USB recording CPU per frame on GStreamer's v4l2src, the path real cameras take: an emulated
# 1080p camera (scripts/v4l2cam hd1080) recorded at MJPG 1920x1080 30 fps by
#   orvx-cli usb record 0 --seconds S --format MJPG-1920*1080-30FPS
# and, in the same run on the same camera, by
#   gst-launch-1.0 v4l2src ! image/jpeg,width=1920,height=1080,framerate=30/1 ! avimux ! filesink
# CPU is user + system time of the whole process less the emulator's own thread (which makes
# and copies the camera's pictures; reported by the emulator), so the figures are the
# consumers' work. Each side runs twice, SECONDS/4 and SECONDS long: "per frame" is the whole
# run's CPU over its frames, "marginal" the difference of the two runs over the difference of
# their frames (start-up, probing and file closing cancel out). "lost" are frames the camera
# made while no buffer was queued.
#   bench/usb/run_v4l2_record_bench.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-40}
short=$((seconds / 4 > 5 ? seconds / 4 : 5))
out=$(mktemp -d /tmp/orvx-bench-v4l2-XXXXXX)
trap 'rm -rf "$out"' EXIT
export ORVX_BUILD_DIR="$build" ORVX_V4L2CAM_REPORT=1

count_frames() {
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of csv=p=0 "$1"
}
sum_field() { sed -n "s/.*$1.*/\\1/p" "$2" | awk '{s += $1} END {print s + 0}'; }

# measure NAME COMMAND...: runs COMMAND with the camera; prints "cpu frames lost" where the
# frames are counted in the AVI file named by the first line COMMAND prints, or $out/NAME.avi.
measure() {
  local name=$1
  shift
  /usr/bin/time -f "%U %S" -o "$out/$name.time" \
    "$root/scripts/v4l2cam" hd1080 -- "$@" >"$out/$name.out" 2>"$out/$name.err"
  local user sys file
  read -r user sys < "$out/$name.time"
  file=$(head -n 1 "$out/$name.out")
  [ -n "$file" ] && [ -f "$file" ] || file="$out/$name.avi"
  local emulator lost
  emulator=$(sum_field 'emulator cpu \([0-9.]*\) s' "$out/$name.err")
  lost=$(sum_field ' \([0-9]*\) lost (no buffer)' "$out/$name.err")
  echo "$(echo "$user + $sys - $emulator" | bc -l) $(count_frames "$file") $lost"
}

orvx() {
  mkdir -p "$out/$1"
  measure "$1" "$build/tools/cli/orvx-cli" usb record 0 --seconds "$2" \
    --format 'MJPG-1920*1080-30FPS' --out "$out/$1"
}
gst() {
  measure "$1" gst-launch-1.0 -q v4l2src device=/dev/video40 num-buffers=$(($2 * 30)) \
    ! image/jpeg,width=1920,height=1080,framerate=30/1 ! avimux ! filesink \
    location="$out/$1.avi"
}

report() {
  local label=$1 cpu1 frames1 lost1 cpu2 frames2 lost2
  read -r cpu1 frames1 lost1 <<<"$2"
  read -r cpu2 frames2 lost2 <<<"$3"
  local whole marginal
  whole=$(echo "$cpu2 / $frames2 * 1000" | bc -l)
  marginal=$(echo "($cpu2 - $cpu1) / ($frames2 - $frames1) * 1000" | bc -l)
  printf "%-10s per frame %5.3f ms  marginal %5.3f ms  frames %s  lost %s\n" "$label" "$whole" \
    "$marginal" "$frames2" "$lost2" >&2
  echo "$whole $marginal"
}

echo "== orvx-cli usb record, $short s and $seconds s" >&2
orvx_short=$(orvx orvx-short "$short")
orvx_long=$(orvx orvx-long "$seconds")
echo "== gst-launch-1.0 v4l2src ! image/jpeg ! avimux ! filesink, $short s and $seconds s" >&2
gst_short=$(gst gst-short "$short")
gst_long=$(gst gst-long "$seconds")
echo "== summary (CPU time per recorded frame, the emulator's excluded; ratio = ORVX / gst)" >&2
read -r orvx_whole orvx_marginal <<<"$(report orvx-cli "$orvx_short" "$orvx_long")"
read -r gst_whole gst_marginal <<<"$(report gst-launch "$gst_short" "$gst_long")"
printf "ratio      per frame %.2f  marginal %.2f\n" "$(echo "$orvx_whole / $gst_whole" | bc -l)" \
  "$(echo "$orvx_marginal / $gst_marginal" | bc -l)" >&2
