#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
cd "${ORLEMIS_BUILD_DIR:-$root/build}"
ctest --output-on-failure -j"$(nproc)"

# The Debian package, installed into a scratch root and run as an ordinary user.
bash "$root/scripts/test-package.sh"

# The whole test suite again, built with clang under AddressSanitizer and UndefinedBehaviorSanitizer.
bash "$root/scripts/test-sanitizers.sh"
