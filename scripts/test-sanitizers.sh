#!/usr/bin/env bash
# Builds every test with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# into its own folder (build-sanitize/ or $ORLEMIS_SANITIZE_BUILD_DIR) and runs them.
# Any sanitizer report ends the test that made it with a failure, so ctest fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORLEMIS_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
jobs="$(nproc)"

start=$(date +%s)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLEMIS_WERROR=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DORLEMIS_SANITIZE=ON -DORLEMIS_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs"
built=$(date +%s)

# Leaks are checked too, with no suppressions: the suite runs clean without any.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1:exitcode=86"
export LSAN_OPTIONS="exitcode=86"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=86"

cd "$build"
ctest --output-on-failure -j"$jobs" "$@"
done_at=$(date +%s)
echo "sanitizer build $((built - start)) s, tests $((done_at - built)) s"
