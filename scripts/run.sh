#!/usr/bin/env bash
# Installs what is needed, builds, makes the sample content store on first use, and
# starts the program on it. Arguments are passed to the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
bash "$root/scripts/make-sample-store.sh"
build="${ORLEMIS_BUILD_DIR:-$root/build}"
exec "$build/src/app/orlemis" --folder "$root/sample" "$@"
