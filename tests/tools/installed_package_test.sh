#!/usr/bin/env bash
# Installs the Debian package the way the README tells a user to (apt-get install ./out/*.deb),
# runs the installed programs (versions, help, a short recording from the installed camera
# simulator through the installed orvx-cli), removes the package again and checks that it left
# no file of its own behind. Changes the system: run it as root on a machine of your own (CI).
#   installed_package_test.sh out/orvx_VERSION_ARCH.deb
set -euo pipefail
deb="$(realpath "$1")"
work="$(mktemp -d "${TMPDIR:-/tmp}/orvx-installed.XXXXXX")"
simulator_pid=""
cleanup() {
  if [ -n "$simulator_pid" ]; then kill "$simulator_pid" 2>/dev/null || true; wait "$simulator_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "installed package test: $*" >&2; exit 1; }
say() { echo "installed package test: $*"; }

[ "$(id -u)" -eq 0 ] || fail "needs root (it installs and removes the package with apt-get)"
[ -f "$deb" ] || fail "no package at $1"
if dpkg-query -W -f='${Status}' orvx 2>/dev/null | grep -q 'ok installed'; then
  fail "orvx is installed already; remove it first (apt-get purge orvx) so the check starts clean"
fi

# What the system holds before, so that anything the package leaves after its removal shows.
snapshot() { find /usr /etc /opt -xdev -print 2>/dev/null | sort; }
snapshot >"$work/before"

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "$deb" >"$work/apt-install.log" 2>&1 \
  || { cat "$work/apt-install.log" >&2; fail "apt-get install $deb failed"; }
say "installed $(dpkg-query -W -f='${Package} ${Version}' orvx)"

home="$work/home"; run="$work/run"
mkdir -p "$home" && mkdir -m 700 "$run"
export HOME="$home" XDG_RUNTIME_DIR="$run" QT_QPA_PLATFORM=offscreen LANG=C
unset XDG_CONFIG_HOME ORVX_CAMERA_URL ORVX_FAKE_CAMERAS

for program in orvx orvx-cli orvx-camsim; do
  [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not /usr/bin/$program"
done
viewer_version="$(/usr/bin/orvx --version 2>&1)" || fail "orvx --version failed: $viewer_version"
[[ "$viewer_version" == *[0-9].[0-9]* ]] || fail "orvx --version printed no version: $viewer_version"
say "orvx --version: $viewer_version"
/usr/bin/orvx-cli --help >"$work/cli-help" || fail "orvx-cli --help failed"
grep -q 'record' "$work/cli-help" || fail "orvx-cli --help says nothing of record"
say "orvx-cli --help: $(head -n 1 "$work/cli-help")"

# The installed simulator prints "listening on URL" once it serves.
/usr/bin/orvx-camsim --port 0 --current 640x480 >"$work/camsim.log" 2>&1 &
simulator_pid=$!
url=""
for _ in $(seq 100); do
  url="$(sed -n 's/^listening on //p' "$work/camsim.log")"
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || fail "the installed orvx-camsim did not start: $(cat "$work/camsim.log")"
videos="$work/videos"; mkdir "$videos"
/usr/bin/orvx-cli --camera "$url" record --seconds 2 --out "$videos" >"$work/record.out" 2>"$work/record.err" \
  || fail "orvx-cli record failed: $(cat "$work/record.out" "$work/record.err")"
recording="$(head -n 1 "$work/record.out")"
[ -f "$recording" ] || fail "orvx-cli record printed no file it wrote: $(cat "$work/record.out")"
/usr/bin/orvx-cli avi check "$recording" >"$work/check.log" 2>&1 \
  || fail "the recording does not check: $(cat "$work/check.log")"
say "recorded $(basename "$recording"): $(tail -n 1 "$work/record.err")"
kill "$simulator_pid"; wait "$simulator_pid" 2>/dev/null || true
simulator_pid=""

apt-get purge -y -qq orvx >"$work/apt-purge.log" 2>&1 \
  || { cat "$work/apt-purge.log" >&2; fail "apt-get purge orvx failed"; }
! dpkg-query -W -f='${Status}' orvx 2>/dev/null | grep -q 'ok installed' || fail "orvx is still installed"
while read -r path; do
  path="/${path#./}"
  [ -d "$path" ] && [ ! -L "$path" ] && continue  # directories the system shares
  [ ! -e "$path" ] && [ ! -L "$path" ] || fail "$path is left after the package was removed"
done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t)
# New paths that another package owns came with a dependency apt installed; anything else is
# the package's, and so is any path that was there before and is gone.
snapshot >"$work/after"
comm -23 "$work/before" "$work/after" >"$work/gone"
[ ! -s "$work/gone" ] || fail "installing and removing the package took away: $(head "$work/gone")"
while read -r path; do
  dpkg-query -S "$path" >/dev/null 2>&1 || fail "$path is left after the package was removed"
done < <(comm -13 "$work/before" "$work/after")
say "removed; nothing of the package is left"
