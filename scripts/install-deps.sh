#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
#   scripts/install-deps.sh core   compiler, SQLite, JSON, GoogleTest, Google Benchmark
#   scripts/install-deps.sh all    the above, plus Qt 6 WebEngine, Node.js, the desktop test tools,
#                                  the real peers the tests talk to (Timewarrior, Syncthing) and
#                                  the package checkers
set -euo pipefail
scope="${1:-all}"

core_pkgs=(build-essential cmake ninja-build pkg-config libsqlite3-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev sqlite3 python3 clang-tidy)
shell_pkgs=(qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-webengine-dev qt6-webchannel-dev libgl-dev
  libsodium-dev libxss-dev libx11-dev minisign nodejs npm xvfb xauth dbus dbus-x11 dunst libnotify-bin xclip
  fonts-dejavu-core x11-utils xdotool imagemagick timewarrior syncthing curl
  lintian desktop-file-utils appstream file openssl)

pkgs=("${core_pkgs[@]}")
[ "$scope" = all ] && pkgs+=("${shell_pkgs[@]}")

missing=()
for p in "${pkgs[@]}"; do
  # node and npm may come from outside Debian; a working command is enough.
  if { [ "$p" = nodejs ] && command -v node >/dev/null; } || { [ "$p" = npm ] && command -v npm >/dev/null; }; then
    continue
  fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages and not root: run as root or install them: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
