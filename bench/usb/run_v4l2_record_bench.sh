#!/usr/bin/env bash
# USB recording CPU per frame on GStreamer's v4l2src, the path real cameras take: an emulated
# 1080p camera (scripts/v4l2cam hd1080) recorded at MJPG 1920x1080 30 fps by
#   orvx-cli usb record 0 --seconds S --format MJPG-1920*1080-30FPS
# and, in the same run on the same camera, by
#   gst-launch-1.0 v4l2src ! image/jpeg,width=1920,height=1080,framerate=30/1 ! avimux ! filesink
# CPU is user + system time of the whole process (the emulator's frame copies count on both
# sides). "lost" are frames the camera made while no buffer was queued.
#   bench/usb/run_v4l2_record_bench.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-20}
frames=$((seconds * 30))
out=$(mktemp -d /tmp/orvx-bench-v4l2-XXXXXX)
trap 'rm -rf "$out"' EXIT
export ORVX_BUILD_DIR="$build" ORVX_V4L2CAM_REPORT=1
camera() { "$root/scripts/v4l2cam" hd1080 -- "$@"; }

count_frames() {
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of csv=p=0 "$1"
}
lost() { sed -n 's/.* \([0-9]*\) lost (no buffer).*/\1/p' "$1" | awk '{s += $1} END {print s + 0}'; }

echo "== orvx-cli usb record (MJPG-1920*1080-30FPS, $seconds s)"
mkdir -p "$out/orvx"
/usr/bin/time -f "%U %S %M" -o "$out/orvx.time" \
  bash -c "$(declare -f camera); root='$root'; camera '$build/tools/cli/orvx-cli' usb record 0 \
    --seconds '$seconds' --format 'MJPG-1920*1080-30FPS' --out '$out/orvx'" \
  >"$out/orvx.out" 2>"$out/orvx.err"
read -r user sys peak < "$out/orvx.time"
orvx_frames=$(count_frames "$(head -n 1 "$out/orvx.out")")
orvx_cpu=$(echo "$user + $sys" | bc -l)
orvx_lost=$(lost "$out/orvx.err")
grep -E "orvx-cli: recorded|v4l2cam:" "$out/orvx.err" || true

echo "== gst-launch-1.0 v4l2src ! image/jpeg ! avimux ! filesink ($frames frames)"
/usr/bin/time -f "%U %S %M" -o "$out/gst.time" \
  bash -c "$(declare -f camera); root='$root'; camera gst-launch-1.0 -q v4l2src \
    device=/dev/video40 num-buffers=$frames \
    ! image/jpeg,width=1920,height=1080,framerate=30/1 ! avimux ! filesink \
    location='$out/gst.avi'" >"$out/gst.out" 2>"$out/gst.err"
read -r user sys peak < "$out/gst.time"
gst_frames=$(count_frames "$out/gst.avi")
gst_cpu=$(echo "$user + $sys" | bc -l)
gst_lost=$(lost "$out/gst.err")
grep "v4l2cam:" "$out/gst.err" || true

ours=$(echo "$orvx_cpu / $orvx_frames" | bc -l)
theirs=$(echo "$gst_cpu / $gst_frames" | bc -l)
echo "== summary (CPU time of the whole process per recorded frame; ratio = ORVX / gst)"
printf "orvx-cli   %6.2f ms/frame  frames %s  lost %s\n" "$(echo "$ours * 1000" | bc -l)" \
  "$orvx_frames" "$orvx_lost"
printf "gst-launch %6.2f ms/frame  frames %s  lost %s\n" "$(echo "$theirs * 1000" | bc -l)" \
  "$gst_frames" "$gst_lost"
printf "ratio      %.2f\n" "$(echo "$ours / $theirs" | bc -l)"
