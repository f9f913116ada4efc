#!/usr/bin/env bash
# Runs a test program as an ordinary user, for the cases root cannot show (a file without
# read permission is still readable to root): as-unprivileged.sh PROGRAM [TEST FUNCTIONS...]
# The program is copied to a scratch folder of that user's, so the build tree's place and
# permissions do not matter. Exits 77 (skipped) when not run as root, since the ordinary
# run of the program then shows those cases itself, or when no such user can be had.
set -euo pipefail
program="$1"
shift
if [ "$(id -u)" -ne 0 ]; then
  echo "not running as root: the ordinary run of $(basename "$program") covers these cases"
  exit 77
fi
command -v runuser >/dev/null || { echo "no runuser"; exit 77; }
user=orlemis-pkgtest
if ! id -u "$user" >/dev/null 2>&1; then
  useradd --system --no-create-home --shell /usr/sbin/nologin "$user" 2>/dev/null || id -u "$user" >/dev/null 2>&1 ||
    { echo "cannot make the user $user"; exit 77; }
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
name="$(basename "$program")"
cp "$program" "$work/$name"
mkdir -p "$work/cache" "$work/config"
chown -R "$user:" "$work"
chmod 0755 "$work" "$work/$name"
runuser -u "$user" -- env HOME="$work" TMPDIR="$work" XDG_CACHE_HOME="$work/cache" ORLEMIS_CONFIG_DIR="$work/config" \
  QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 "$work/$name" "$@"
