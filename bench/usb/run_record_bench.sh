#!/usr/bin/env bash
# USB recording CPU per frame, side by side with GStreamer doing the same work on the same kind
# of source, for MJPEG and YUY2 cameras at 1280x720 and 1920x1080, 30 fps:
#   MJPEG: ORVX records the fake camera's own pictures; gst-launch-1.0 muxes
#          videotestsrc ! jpegenc ! avimux (the fake camera's JPEG encoding counts on both
#          sides). Also the share of a core the recording adds to the preview alone.
#   YUY2:  ORVX encodes the frames; gst-launch-1.0 runs jpegenc quality=100 ! avimux.
#   bench/usb/run_record_bench.sh [BUILD_DIR] [SECONDS] [FORMATS...]
# FORMATS default to MJPG-1280*720-30FPS MJPG-1920*1080-30FPS YUY2-1280*720-30FPS
# YUY2-1920*1080-30FPS.
set -euo pipefail
build=${1:-build}
seconds=${2:-20}
shift $(( $# > 2 ? 2 : $# ))
formats=("$@")
if [ ${#formats[@]} -eq 0 ]; then
  formats=("MJPG-1280*720-30FPS" "MJPG-1920*1080-30FPS" "YUY2-1280*720-30FPS"
           "YUY2-1920*1080-30FPS")
fi
bench="$build/bench/usb/orvx_bench_usb_record"
out=$(mktemp -d /tmp/orvx-bench-usb-XXXXXX)
trap 'rm -rf "$out"' EXIT
frames=$((seconds * 30))

field() { awk -v key="$1" 'index($0, key) == 1 {print $NF == "%" ? $(NF-1) : $NF}' "$2"; }

summary=()
for format in "${formats[@]}"; do
  kind=${format%%-*}
  size=${format#*-}; size=${size%-*}
  width=${size%\**}; height=${size#*\*}
  echo "== $format: ORVX records"
  "$bench" "$seconds" "$format" "$out/orvx" | tee "$out/orvx.txt"
  if [ "$kind" = MJPG ]; then
    encode="jpegenc"
    raw="I420"
  else
    encode="jpegenc quality=100"
    raw="YUY2"
  fi
  echo "== $format: gst-launch-1.0 videotestsrc ! $raw ! $encode ! avimux ! filesink"
  /usr/bin/time -f "%U %S %M" -o "$out/gst.time" \
    gst-launch-1.0 -q videotestsrc is-live=true num-buffers="$frames" \
      ! "video/x-raw,format=$raw,width=$width,height=$height,framerate=30/1" \
      ! $encode ! avimux ! filesink location="$out/gst.avi"
  read -r user sys peak < "$out/gst.time"
  written=$(ffprobe -v error -count_frames -select_streams v:0 \
    -show_entries stream=nb_read_frames -of csv=p=0 "$out/gst.avi")
  gstcpu=$(echo "$user + $sys" | bc -l)
  gstper=$(echo "$gstcpu / $written" | bc -l)
  echo "frames written  $written"
  echo "cpu seconds     $gstcpu"
  printf "cpu per frame   %.5f\n" "$gstper"
  echo "peak rss kB     $peak"
  ours=$(field "cpu per frame" "$out/orvx.txt")
  ratio=$(echo "$ours / $gstper" | bc -l)
  line=$(printf "%-22s ORVX %6.2f ms/frame  gst %6.2f ms/frame  ratio %.2f  written %s dropped %s lost %s" \
    "$format" "$(echo "$ours * 1000" | bc -l)" "$(echo "$gstper * 1000" | bc -l)" "$ratio" \
    "$(field "frames written" "$out/orvx.txt")" "$(field "frames dropped" "$out/orvx.txt")" \
    "$(field "frames lost" "$out/orvx.txt")")
  if [ "$kind" = MJPG ]; then
    echo "== $format: preview alone, then preview and recording"
    "$bench" "$seconds" "$format" "$out/orvx" --preview --no-record | tee "$out/preview.txt"
    "$bench" "$seconds" "$format" "$out/orvx" --preview | tee "$out/both.txt"
    # CPU per captured frame with and without the recording, at 30 frames a second.
    alone=$(field "cpu per capture" "$out/preview.txt")
    both=$(field "cpu per capture" "$out/both.txt")
    line="$line  preview alone $(printf "%.1f" "$(echo "$alone * 3000" | bc -l)") % of a core, recording adds $(printf "%.1f" "$(echo "($both - $alone) * 3000" | bc -l)") %"
  fi
  summary+=("$line")
done
echo "== summary (CPU time of the whole process per recorded frame; ratio = ORVX / gst)"
printf "%s\n" "${summary[@]}"
