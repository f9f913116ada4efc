#!/usr/bin/env bash
# Installs what building, running and testing the program needs on Debian 12, and the
# packages named as arguments.
# Run as root. Skips apt entirely when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git python3
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools libqt6opengl6-dev
  qt6-qpa-plugins qt6-l10n-tools
  libicu-dev libsqlite3-dev libglib2.0-dev mdbtools-dev
  opencc libopencc1.1 unicode-data bzip2
  fonts-noto-cjk fcitx5-frontend-qt6 ibus
  xvfb xauth imagemagick x11-utils
  dpkg-dev desktop-file-utils appstream
  clang libclang-rt-14-dev
  nodejs npm
)
if [ "${1:-}" = "--packages" ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi
# Packages named on the command line are wanted as well (ripgrep and the sqlite3 program,
# which only the benchmark runs).
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  # A newer node from elsewhere on the PATH stands in for Debian's nodejs and npm.
  if { [ "$p" = nodejs ] || [ "$p" = npm ]; } && command -v npm >/dev/null 2>&1; then
    continue
  fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "These packages are missing; run this script as root to install them: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
