#!/usr/bin/env bash
# Configures and builds the program into build/ (or $ORLEMIS_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORLEMIS_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLEMIS_WERROR=ON "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
