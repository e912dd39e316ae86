#!/usr/bin/env bash
# End to end: the simulated camera unpaced at 1280x720 recorded by `orvx-cli record` and, on the
# same stream in the same run, copied to AVI by ffmpeg. Prints frames per second and CPU seconds
# (user + system) per frame of each, and their CPU ratio (goal: orvx-cli <= 1.0x ffmpeg).
#   bench/wifi/record_vs_ffmpeg.sh [BUILD_DIR] [SECONDS] [RECORD_DIR]
# Defaults: build-wifi, 10 s, and a fresh folder in /dev/shm (memory, as ffmpeg's /dev/null
# costs no disk either; give a disk folder to include the file system's cost).
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build-wifi}"
seconds="${2:-10}"
record_parent="${3:-/dev/shm}"
camsim="$build/tools/camsim/orvx-camsim"
cli="$build/tools/cli/orvx-cli"
for tool in "$camsim" "$cli" /usr/bin/time ffmpeg; do
  command -v "$tool" >/dev/null || { echo "record_vs_ffmpeg: $tool is missing" >&2; exit 1; }
done

work="$(mktemp -d)"
video="$(mktemp -d -p "$record_parent" orvx-bench-XXXXXX)"
"$camsim" --port 0 --unpaced --resolutions 1280x720 --current 1280x720 >"$work/camsim.txt" &
camsim_pid=$!
trap 'kill "$camsim_pid" 2>/dev/null || true; wait "$camsim_pid" 2>/dev/null || true; rm -rf "$work" "$video"' EXIT
for _ in $(seq 100); do
  grep -q '^listening on ' "$work/camsim.txt" 2>/dev/null && break
  sleep 0.05
done
url="$(sed -n 's/^listening on //p' "$work/camsim.txt")"
[ -n "$url" ] || { echo "record_vs_ffmpeg: the simulator did not start" >&2; exit 1; }

# orvx-cli: prints every file written on stdout, one a line, and
# "orvx-cli: wrote N frames (D dropped) in T s" on stderr.
if ! /usr/bin/time -f '%U %S' -o "$work/cli.time" \
  "$cli" --camera "$url" record --seconds "$seconds" --out "$video" \
  >"$work/cli.out" 2>"$work/cli.err"; then
  echo "record_vs_ffmpeg: orvx-cli record failed:" >&2
  cat "$work/cli.err" >&2
  exit 1
fi
summary='s/^orvx-cli: wrote \([0-9]*\) frames ([0-9]* dropped) in \([0-9.]*\) s$/\1 \2/p'
read -r cli_frames cli_wall < <(sed -n "$summary" "$work/cli.err") || true
if [ -z "${cli_frames:-}" ] || [ -z "${cli_wall:-}" ]; then
  echo "record_vs_ffmpeg: no summary line from orvx-cli:" >&2
  cat "$work/cli.err" >&2
  exit 1
fi
cli_cpu="$(tail -1 "$work/cli.time" | awk '{print $1 + $2}')"
cli_split="$(tail -1 "$work/cli.time" | awk '{print "user " $1 " s, system " $2 " s"}')"
# The frames in every file written (a picture size change starts a new one).
cli_probe=0
while IFS= read -r cli_file; do
  packets="$(ffprobe -v error -count_packets -select_streams v:0 \
    -show_entries stream=nb_read_packets -of csv=p=0 "$cli_file")"
  cli_probe=$((cli_probe + packets))
done <"$work/cli.out"

# ffmpeg on the same stream for the same wall time.
start=$(date +%s.%N)
# timeout signals its whole process group; GNU time ignores SIGINT and reports ffmpeg's CPU.
timeout -s INT "$seconds" /usr/bin/time -f '%U %S' -o "$work/ffmpeg.time" \
  ffmpeg -nostdin -hide_banner -i "$url/?action=stream" -c copy -f avi -y /dev/null \
  2>"$work/ffmpeg.err" || true
end=$(date +%s.%N)
ff_frames="$(tr '\r' '\n' <"$work/ffmpeg.err" | grep -o 'frame= *[0-9]*' | tail -1 | tr -dc '0-9')"
ff_wall="$(echo "$end - $start" | bc -l)"
ff_cpu="$(tail -1 "$work/ffmpeg.time" | awk '{print $1 + $2}')"
ff_split="$(tail -1 "$work/ffmpeg.time" | awk '{print "user " $1 " s, system " $2 " s"}')"

awk -v cf="$cli_frames" -v cw="$cli_wall" -v cc="$cli_cpu" -v ff="$ff_frames" -v fw="$ff_wall" \
    -v fc="$ff_cpu" -v probe="$cli_probe" -v cs="$cli_split" -v fs="$ff_split" 'BEGIN {
  printf "%-10s %8s %8s %10s %14s\n", "tool", "frames", "fps", "cpu_s", "cpu_ms/frame";
  printf "%-10s %8d %8.1f %10.2f %14.3f\n", "orvx-cli", cf, cf / cw, cc, 1000 * cc / cf;
  printf "%-10s %8d %8.1f %10.2f %14.3f\n", "ffmpeg", ff, ff / fw, fc, 1000 * fc / ff;
  printf "cpu per frame, orvx-cli / ffmpeg: %.2fx (goal <= 1.0)\n", (cc / cf) / (fc / ff);
  printf "frames in the orvx-cli file (ffprobe): %s\n", probe;
  printf "orvx-cli %s; ffmpeg %s\n", cs, fs;
}'
