#!/usr/bin/env bash
# USB recording CPU per frame on GStreamer's v4l2src, the path real cameras take: an emulated
# 1080p camera (scripts/v4l2cam hd1080) recorded at MJPG 1920x1080 30 fps by
#   orvx-cli usb record 0 --seconds S --format MJPG-1920*1080-30FPS
# and, in the same run on the same camera, by
#   gst-launch-1.0 v4l2src ! image/jpeg,width=1920,height=1080,framerate=30/1 ! avimux ! filesink
# CPU is that of the whole process less the emulator's own thread (which makes and copies the
# camera's pictures), so the figures are the consumers' work. Three figures per side:
#   steady    the CPU of every thread but the emulator's while frames flow, from 3 s after the
#             start to 2 s before the end (perf stat per thread when perf can watch the
#             process, else /proc's clock ticks), over the frames the camera made meanwhile;
#             the recording itself, without start-up, probing and closing;
#   per frame the whole run's CPU over its frames (start-up included);
#   marginal  the difference of a SECONDS/4 and a SECONDS run over the difference of their
#             frames.
# Each round runs both sides at once, each on an emulated camera of its own (2 x 1 % of a core),
# so that whatever else the machine does falls on both alike; the median of ROUNDS rounds counts,
# and the median of the rounds' own steady ratios is printed too.
# "lost" are frames the camera made while no buffer was queued.
#   bench/usb/run_v4l2_record_bench.sh [BUILD_DIR] [SECONDS] [ROUNDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-40}
rounds=${3:-3}
short=$((seconds / 4 > 5 ? seconds / 4 : 5))
fps=30
out=$(mktemp -d /tmp/orvx-bench-v4l2-XXXXXX)
trap 'rm -rf "$out"' EXIT
export ORVX_BUILD_DIR="$build" ORVX_V4L2CAM_REPORT=1
if perf stat -e task-clock -- true >/dev/null 2>&1; then
  steady_by="perf stat"
else
  steady_by="/proc clock ticks (install linux-perf for exact figures)"
fi

count_frames() {
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of csv=p=0 "$1"
}
sum_field() { sed -n "s/.*$1.*/\\1/p" "$2" | awk '{s += $1} END {print s + 0}'; }

# ticks_of PID: clock ticks of every thread of PID but the emulator's.
ticks_of() {
  local task total=0 comm rest
  for task in /proc/"$1"/task/*; do
    comm=$(cat "$task/comm" 2>/dev/null) || continue
    [ "$comm" = v4l2cam-frames ] && continue
    rest=$(sed 's/.*) //' "$task/stat" 2>/dev/null) || continue
    total=$((total + $(awk '{print $12 + $13}' <<<"$rest")))
  done
  echo "$total"
}

# steady_cpu PROCESS_NAME WINDOW: waits for the process, lets it run 3 s, then prints the CPU
# seconds its threads but the emulator's took over the next WINDOW seconds.
steady_cpu() {
  local name=$1 window=$2 pid=""
  for _ in $(seq 50); do
    pid=$(pgrep -n -x "$name" || true)
    [ -n "$pid" ] && break
    sleep 0.1
  done
  [ -n "$pid" ] || { echo 0; return; }
  sleep 3
  if [ "$steady_by" = "perf stat" ]; then
    perf stat -e task-clock --per-thread -x, -p "$pid" -- sleep "$window" 2>&1 |
      awk -F, '$1 !~ /^v4l2cam-frames-/ && $2 ~ /^[0-9.]+$/ {ms += $2} END {print ms / 1000}'
  else
    local before after
    before=$(ticks_of "$pid")
    sleep "$window"
    after=$(ticks_of "$pid")
    echo "($after - $before) / $(getconf CLK_TCK)" | bc -l
  fi
}

# measure NAME PROCESS_NAME SECONDS COMMAND...: runs COMMAND with the camera; prints
# "cpu frames lost steady_cpu steady_frames" where the frames are counted in the AVI file
# named by the first line COMMAND prints, or $out/NAME.avi.
measure() {
  local name=$1 process=$2 length=$3
  shift 3
  local window=$((length - 5 > 1 ? length - 5 : 1))
  /usr/bin/time -f "%U %S" -o "$out/$name.time" \
    "$root/scripts/v4l2cam" hd1080 -- "$@" >"$out/$name.out" 2>"$out/$name.err" &
  local runner=$!
  local steady
  steady=$(steady_cpu "$process" "$window")
  wait "$runner"
  local user sys file
  read -r user sys < "$out/$name.time"
  file=$(head -n 1 "$out/$name.out")
  [ -n "$file" ] && [ -f "$file" ] || file="$out/$name.avi"
  local emulator lost
  emulator=$(sum_field 'emulator cpu \([0-9.]*\) s' "$out/$name.err")
  lost=$(sum_field ' \([0-9]*\) lost (no buffer)' "$out/$name.err")
  echo "$(echo "$user + $sys - $emulator" | bc -l) $(count_frames "$file") $lost $steady" \
    "$((window * fps))"
  rm -rf "${file:?}" "$out/$name"
}

orvx() {
  mkdir -p "$out/$1"
  measure "$1" orvx-cli "$2" "$build/tools/cli/orvx-cli" usb record 0 --seconds "$2" \
    --format 'MJPG-1920*1080-30FPS' --out "$out/$1"
}
gst() {
  measure "$1" gst-launch-1.0 "$2" gst-launch-1.0 -q v4l2src device=/dev/video40 \
    num-buffers=$(($2 * fps)) ! image/jpeg,width=1920,height=1080,framerate=$fps/1 ! avimux \
    ! filesink location="$out/$1.avi"
}

# figures SHORT LONG: "steady whole marginal lost" in ms per frame from a short and a long run.
figures() {
  local cpu1 frames1 lost1 cpu2 frames2 lost2 steady window
  read -r cpu1 frames1 lost1 _ _ <<<"$1"
  read -r cpu2 frames2 lost2 steady window <<<"$2"
  echo "$(echo "$steady / $window * 1000" | bc -l) $(echo "$cpu2 / $frames2 * 1000" | bc -l)" \
    "$(echo "($cpu2 - $cpu1) / ($frames2 - $frames1) * 1000" | bc -l) $((lost1 + lost2))"
}

median() { tr ' ' '\n' | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# pair LENGTH: both sides record at once, each on a camera of its own, so that whatever else the
# machine does falls on both alike; prints the two result lines, ORVX first.
pair() {
  orvx "orvx-$1" "$1" >"$out/orvx-$1.result" &
  local first=$!
  gst "gst-$1" "$1" >"$out/gst-$1.result" &
  wait "$first" "$!"
  cat "$out/orvx-$1.result" "$out/gst-$1.result"
}

declare -A results
for round in $(seq "$rounds"); do
  mapfile -t short_runs < <(pair "$short")
  mapfile -t long_runs < <(pair "$seconds")
  for i in 0 1; do
    side=$([ "$i" = 0 ] && echo orvx || echo gst)
    read -r steady whole marginal lost <<<"$(figures "${short_runs[$i]}" "${long_runs[$i]}")"
    printf "round %d %-5s steady %5.3f  per frame %5.3f  marginal %5.3f ms  lost %s\n" \
      "$round" "$side" "$steady" "$whole" "$marginal" "$lost" >&2
    results[$side.steady]+="$steady "
    results[$side.whole]+="$whole "
    results[$side.marginal]+="$marginal "
    results[$side.lost]=$((${results[$side.lost]:-0} + lost))
  done
  read -r orvx_steady _ <<<"$(figures "${short_runs[0]}" "${long_runs[0]}")"
  read -r gst_steady _ <<<"$(figures "${short_runs[1]}" "${long_runs[1]}")"
  results[ratio]+="$(echo "$orvx_steady / $gst_steady" | bc -l) "
done
echo "== median of $rounds rounds, ms CPU per recorded frame, the emulator's excluded" \
  "(steady by $steady_by)" >&2
for side in orvx gst; do
  for figure in steady whole marginal; do
    results[$side.$figure.median]=$(median <<<"${results[$side.$figure]% }")
  done
  printf "%-10s steady %5.3f  per frame %5.3f  marginal %5.3f  lost %s\n" \
    "$([ $side = orvx ] && echo orvx-cli || echo gst-launch)" "${results[$side.steady.median]}" \
    "${results[$side.whole.median]}" "${results[$side.marginal.median]}" "${results[$side.lost]}" >&2
done
ratio() { echo "${results[orvx.$1.median]} / ${results[gst.$1.median]}" | bc -l; }
printf "ratio      steady %.2f  per frame %.2f  marginal %.2f  (median of the rounds' steady" \
  "$(ratio steady)" "$(ratio whole)" "$(ratio marginal)" >&2
printf " ratios %.2f)\n" "$(median <<<"${results[ratio]% }")" >&2
