#!/usr/bin/env bash
# Records a fake 1280x720 camera at 30 fps for S seconds (default 30) through ORVX's USB
# engine, then the same test source with gst-launch-1.0 through jpegenc quality=100 ! avimux,
# and prints CPU seconds per frame, frames lost and peak memory of both.
#   bench/usb/run_record_bench.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build=${1:-build}
seconds=${2:-30}
out=$(mktemp -d /tmp/orvx-bench-usb-XXXXXX)
trap 'rm -rf "$out"' EXIT
frames=$((seconds * 30))

echo "== ORVX USB engine (fake camera YUY2 1280x720 @ 30 fps, ${seconds} s)"
"$build/bench/usb/orvx_bench_usb_record" "$seconds" "YUY2-1280*720-30FPS" "$out/orvx" \
  | tee "$out/orvx.txt"

echo "== gst-launch-1.0 videotestsrc ! jpegenc quality=100 ! avimux ! filesink"
/usr/bin/time -f "%U %S %M" -o "$out/gst.time" \
  gst-launch-1.0 -q videotestsrc is-live=true num-buffers="$frames" \
    ! video/x-raw,format=YUY2,width=1280,height=720,framerate=30/1 \
    ! jpegenc quality=100 ! avimux ! filesink location="$out/gst.avi"
read -r user sys peak < "$out/gst.time"
written=$(ffprobe -v error -count_frames -select_streams v:0 \
  -show_entries stream=nb_read_frames -of csv=p=0 "$out/gst.avi")
gstcpu=$(echo "$user + $sys" | bc -l)
echo "frames written  $written"
echo "cpu seconds     $gstcpu"
echo "cpu per frame   $(echo "$gstcpu / $written" | bc -l | cut -c1-7)"
echo "peak rss kB     $peak"

ours=$(awk '/cpu per frame/ {print $4}' "$out/orvx.txt")
echo "== ratio ORVX / gst-launch CPU per frame: $(echo "$ours / ($gstcpu / $written)" | bc -l | cut -c1-5)"
