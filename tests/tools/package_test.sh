#!/usr/bin/env bash
# Builds the Debian package from the test build (no second build: CPack installs what is
# built, under /usr) and checks it the way a distribution would: lintian at its default level
# without errors or warnings, the AppStream metadata and the desktop entry validated, the
# dependencies, the documents and the compressed man pages in place.
# Given a .deb (the one scripts/package made), it checks that package instead.
#   package_test.sh BUILD_DIR
#   package_test.sh out/orvx_VERSION_ARCH.deb
set -euo pipefail
work="$(mktemp -d "${TMPDIR:-/tmp}/orvx-package.XXXXXX")"
trap 'rm -rf "$work"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

for tool in cpack lintian appstreamcli desktop-file-validate dpkg-deb; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup installs it)"
done

if [[ "$1" == *.deb ]]; then
  deb="$(realpath "$1")"
  [ -f "$deb" ] || fail "no package at $1"
else
  build_dir="$(cd "$1" && pwd)"
  (cd "$work" && cpack --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) \
    || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
  deb="$(ls "$work"/out/*.deb 2>/dev/null | head -n 1)"
  [ -n "$deb" ] || fail "cpack made no .deb"
fi

# Control fields: what runs, nothing that does not (ffmpeg is for tests only).
control="$(dpkg-deb -f "$deb")"
grep -q '^Depends:.*gstreamer1.0-plugins-good' <<<"$control" || fail "Depends lacks the GStreamer plugins"
if grep -qi '^\(Depends\|Recommends\):.*ffmpeg' <<<"$control"; then
  fail "the package depends on or recommends ffmpeg, which nothing runs"
fi
awk '/^Description:/{d=1} d && length($0) > 80 {exit 1}' <<<"$control" \
  || fail "a description line is longer than 80 columns"

root="$work/root"
dpkg-deb -x "$deb" "$root"
for path in usr/bin/orvx usr/bin/orvx-cli usr/bin/orvx-camsim \
            usr/share/doc/orvx/copyright usr/share/doc/orvx/changelog.gz \
            usr/share/man/man1/orvx.1.gz usr/share/man/man1/orvx-cli.1.gz \
            usr/share/man/man1/orvx-camsim.1.gz \
            usr/share/applications/io.github.orvx.Orvx.desktop \
            usr/share/metainfo/io.github.orvx.Orvx.metainfo.xml \
            usr/share/icons/hicolor/256x256/apps/io.github.orvx.Orvx.png \
            usr/lib/udev/rules.d/70-orvx-camera-button.rules; do
  [ -e "$root/$path" ] || fail "$path is not in the package"
done
grep -q 'demo' <(zcat "$root/usr/share/man/man1/orvx.1.gz") || fail "the orvx man page lacks --demo"

appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.orvx.Orvx.metainfo.xml" \
  || fail "the AppStream metadata does not validate"
desktop-file-validate "$root/usr/share/applications/io.github.orvx.Orvx.desktop" \
  || fail "the desktop entry does not validate"

# lintian exits non-zero on errors and warnings. Its hardening tags are only informational,
# but the programs are built with dpkg-buildflags' hardening, so none may appear.
lintian --display-info --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 \
  || { cat "$work/lintian.log" >&2; fail "lintian finds errors or warnings in $(basename "$deb")"; }
if grep -q 'hardening-no-' "$work/lintian.log"; then
  grep 'hardening-no-' "$work/lintian.log" >&2
  fail "the programs lack hardening (configure with ORVX_HARDENING=ON, the default)"
fi
echo "package test: $(basename "$deb") passes lintian, appstreamcli and desktop-file-validate"
