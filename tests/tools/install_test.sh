#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed programs from there.
#   install_test.sh BUILD_DIR
set -euo pipefail
build_dir="$1"
prefix="$(mktemp -d "${TMPDIR:-/tmp}/orvx-install.XXXXXX")"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build_dir" --prefix "$prefix" >/dev/null

fail() { echo "install test: $*" >&2; exit 1; }
for program in orvx orvx-cli orvx-camsim; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program was not installed"
done
version="$("$prefix/bin/orvx-cli" --version)" || fail "orvx-cli --version failed"
[[ "$version" == "orvx-cli "[0-9]* ]] || fail "unexpected version line: $version"
"$prefix/bin/orvx-camsim" --help | grep -q -- "--port" || fail "orvx-camsim --help says nothing of --port"
[ -f "$prefix/share/applications/io.github.orvx.Orvx.desktop" ] || fail "no desktop entry"
[ -f "$prefix/share/metainfo/io.github.orvx.Orvx.metainfo.xml" ] || fail "no AppStream metadata"
[ -f "$prefix/share/icons/hicolor/256x256/apps/io.github.orvx.Orvx.png" ] || fail "no icon"
if command -v help2man >/dev/null; then
  man_page="$prefix/share/man/man1/orvx-cli.1"
  [ -f "$man_page" ] || fail "no man page"
  grep -q "avi" "$man_page" || fail "the man page lacks the avi commands"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/io.github.orvx.Orvx.metainfo.xml" >/dev/null \
    || fail "the AppStream metadata does not validate"
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/io.github.orvx.Orvx.desktop" \
    || fail "the desktop entry does not validate"
fi
echo "install test: installed programs run from $prefix"
