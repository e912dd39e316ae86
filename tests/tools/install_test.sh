#!/usr/bin/env bash
# Installs the build the way the README says for a user's own prefix
# (cmake --install build --prefix ~/.local, here under a temporary home) and runs the
# installed programs from there: the viewer keeps its settings in ~/.config/orvx and its
# recordings in the XDG Videos folder, never beside itself in ~/.local/bin.
#   install_test.sh BUILD_DIR
set -euo pipefail
build_dir="$1"
home="$(mktemp -d "${TMPDIR:-/tmp}/orvx-install.XXXXXX")"
prefix="$home/.local"
viewer_pid=""
cleanup() {
  if [ -n "$viewer_pid" ]; then kill "$viewer_pid" 2>/dev/null || true; wait "$viewer_pid" 2>/dev/null || true; fi
  rm -rf "$home"
}
trap cleanup EXIT

cmake --install "$build_dir" --prefix "$prefix" >/dev/null

fail() { echo "install test: $*" >&2; exit 1; }
for program in orvx orvx-cli orvx-camsim; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program was not installed"
done
version="$("$prefix/bin/orvx-cli" --version)" || fail "orvx-cli --version failed"
[[ "$version" == "orvx-cli "[0-9]* ]] || fail "unexpected version line: $version"
grep -q -- "--port" <("$prefix/bin/orvx-camsim" --help) || fail "orvx-camsim --help says nothing of --port"
[ -f "$prefix/share/applications/io.github.orvx.Orvx.desktop" ] || fail "no desktop entry"
[ -f "$prefix/share/metainfo/io.github.orvx.Orvx.metainfo.xml" ] || fail "no AppStream metadata"
[ -f "$prefix/share/icons/hicolor/256x256/apps/io.github.orvx.Orvx.png" ] || fail "no icon"
if command -v help2man >/dev/null; then
  for program in orvx orvx-cli orvx-camsim; do
    [ -f "$prefix/share/man/man1/$program.1.gz" ] || fail "no man page for $program"
  done
  grep -q "avi" <(zcat "$prefix/share/man/man1/orvx-cli.1.gz") || fail "the orvx-cli man page lacks the avi commands"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/io.github.orvx.Orvx.metainfo.xml" >/dev/null \
    || fail "the AppStream metadata does not validate"
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/io.github.orvx.Orvx.desktop" \
    || fail "the desktop entry does not validate"
fi
# The installed viewer, headless, with the simulator that was installed beside it.
run="$home/run"; mkdir -m 700 "$run"
export HOME="$home" XDG_RUNTIME_DIR="$run" QT_QPA_PLATFORM=offscreen LANG=C
unset XDG_CONFIG_HOME ORVX_CAMERA_URL ORVX_FAKE_CAMERAS
"$prefix/bin/orvx" --demo 2>"$home/viewer.log" &
viewer_pid=$!
for _ in $(seq 600); do grep -q "WM_InitLoad_OK" "$home/viewer.log" && break; sleep 0.1; done
grep -q "WM_InitLoad_OK" "$home/viewer.log" || fail "the installed viewer did not start: $(cat "$home/viewer.log")"
# The viewer answers with the recording's own result; on a loaded machine its first probe may
# miss the simulator, and the watcher connects it a moment later.
started=""
for _ in $(seq 600); do
  if "$prefix/bin/orvx-cli" send record-start 2>"$home/send.log"; then started=1; break; fi
  sleep 0.1
done
[ -n "$started" ] || fail "orvx-cli send record-start failed: $(cat "$home/send.log")"
for _ in $(seq 600); do compgen -G "$home/Videos/*.avi" >/dev/null && break; sleep 0.1; done
sleep 1
"$prefix/bin/orvx-cli" send record-stop || fail "orvx-cli send record-stop failed"
kill -TERM "$viewer_pid"; wait "$viewer_pid" || fail "the viewer did not end cleanly"
viewer_pid=""
[ -f "$home/.config/orvx/config.cfg" ] || fail "no settings in ~/.config/orvx"
compgen -G "$home/Videos/*.avi" >/dev/null || fail "no recording in ~/Videos"
for stray in config.cfg video picture; do
  [ ! -e "$prefix/bin/$stray" ] || fail "$stray was written beside the program in $prefix/bin"
done
echo "install test: installed programs run from $prefix and keep their files in the XDG folders"
