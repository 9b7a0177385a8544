#!/usr/bin/env bash
# The Debian package: built by CPack, checked by lintian and the desktop validators, installed
# with apt-get, started once to answer a command from its page, and removed again.
#   tests/package/run.sh [build-dir]
# Installing needs root; without it the checks stop after the validators.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(realpath "${1:-$root/build}")"
app_id=com.quenlark.desktop

rm -rf "$build/package"
cmake --build "$build" --target package
debs=("$build"/package/quenlark_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "expected one package in $build/package" >&2; exit 1; }
deb="${debs[0]}"
echo "package: $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
dpkg-deb --contents "$deb"

work="$(mktemp -d)"
installed=""
cleanup() {
  if [ -n "$installed" ]; then
    echo "== removing the package"
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=120 quenlark >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== lintian"
# Every tag is shown; any error fails the test, and so does any hardening tag (a warning or an
# informational one): the executable is built with the distribution's hardening flags.
lintian_out="$work/lintian.txt"
lintian_status=0
lintian --fail-on error --tag-display-limit 0 --display-info "$deb" >"$lintian_out" || lintian_status=$?
cat "$lintian_out"
[ "$lintian_status" -eq 0 ] || exit "$lintian_status"
if grep -E '^[EWIPX]: [^ ]+: hardening-' "$lintian_out"; then
  echo "lintian finds the executable not hardened (above)" >&2
  exit 1
fi
# lintian looks for what it can see; these are checked on the executable itself as well.
exe="$work/exe/usr/bin/quenlark"
dpkg-deb -x "$deb" "$work/exe"
# (Read whole first: grep -q stopping early would fail the pipe under pipefail.)
readelf -dW "$exe" >"$work/dynamic.txt"
readelf -lW "$exe" >"$work/segments.txt"
readelf -W --dyn-syms "$exe" >"$work/symbols.txt"
grep -Eq 'FLAGS.*BIND_NOW' "$work/dynamic.txt" || { echo "the executable is not linked with BIND_NOW" >&2; exit 1; }
grep -q 'GNU_RELRO' "$work/segments.txt" || { echo "the executable has no RELRO segment" >&2; exit 1; }
grep -q '__stack_chk_fail' "$work/symbols.txt" || { echo "the executable has no stack protector" >&2; exit 1; }
grep -Eq '__[a-z_]+_chk@' "$work/symbols.txt" || { echo "the executable has no fortified calls" >&2; exit 1; }

echo "== desktop entry and metainfo"
dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net --pedantic "$work/root/usr/share/metainfo/$app_id.metainfo.xml"
for size in 16 22 24 32 48 64 128 256 512; do
  icon="$work/root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  file "$icon" | grep -q "PNG image data, $size x $size" || { echo "missing or wrong icon: $icon" >&2; exit 1; }
done

if [ "$(id -u)" -ne 0 ]; then
  echo "== not root: the package is not installed (run as root for the install test)"
  exit 0
fi
if dpkg-query -W -f='${Status}' quenlark 2>/dev/null | grep -q 'install ok installed'; then
  echo "quenlark is already installed on this machine; the install test leaves it alone" >&2
  exit 1
fi

echo "== apt-get install ./$(basename "$deb")"
installed=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=120 --no-install-recommends "$deb"
[ "$(command -v quenlark)" = /usr/bin/quenlark ]
[ "$(command -v quenlark-cli)" = /usr/bin/quenlark-cli ]
for path in /usr/share/man/man1/quenlark-cli.1.gz /usr/share/bash-completion/completions/quenlark-cli; do
  [ -f "$path" ] || { echo "not installed: $path" >&2; exit 1; }
done
echo "== the installed quenlark-cli answers on a database of its own"
DATABASE_URL="sqlite://$work/cli.db" quenlark-cli add "Packaged task" >/dev/null
DATABASE_URL="sqlite://$work/cli.db" quenlark-cli tasks | grep -q "Packaged task"
for path in "/usr/share/applications/$app_id.desktop" "/usr/share/metainfo/$app_id.metainfo.xml" \
  "/usr/share/icons/hicolor/48x48/apps/$app_id.png" "/usr/share/icons/hicolor/256x256/apps/$app_id.png"; do
  [ -f "$path" ] || { echo "not installed: $path" >&2; exit 1; }
done
# What a launcher reads: the desktop database finds the entry and its executable.
desktop-file-validate "/usr/share/applications/$app_id.desktop"

echo "== the installed quenlark starts and answers"
[ -d "$root/tests/e2e/node_modules" ] || (cd "$root/tests/e2e" && npm ci --no-audit --no-fund)
# shellcheck source=../../scripts/lib/virtual-display.sh
source "$root/scripts/lib/virtual-display.sh"
trap 'stop_virtual_display; cleanup' EXIT
start_virtual_display
QUENLARK_BIN=/usr/bin/quenlark dbus-run-session -- node "$here/installed-app.mjs"
