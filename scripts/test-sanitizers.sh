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
  -DORLEMIS_SANITIZE=ON -DORLEMIS_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"$jobs"
built=$(date +%s)

# Every report is fatal and leaks are checked. The tests without windows run with no
# suppressions at all.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1:exitcode=86"
export LSAN_OPTIONS="exitcode=86"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=86"

cd "$build"
status=0
ctest --output-on-failure -j"$jobs" -LE ui "$@" || status=1

# The window tests load the web engine (Chromium inside Qt), which is not built with the
# sanitizers: it frees some objects of its own with a smaller sized delete than it made
# them with (reported as new-delete-type-mismatch inside the library), and it keeps
# process-long allocations to the end. Only that check is off for these tests, and only
# the leaks listed in ui-lsan.supp are suppressed; everything else stays fatal.
ASAN_OPTIONS="$ASAN_OPTIONS:new_delete_type_mismatch=0" \
LSAN_OPTIONS="$LSAN_OPTIONS:suppressions=$root/scripts/sanitizers/ui-lsan.supp:print_suppressions=0" \
  ctest --output-on-failure -j"$jobs" -L ui "$@" || status=1
done_at=$(date +%s)
echo "sanitizer build $((built - start)) s, tests $((done_at - built)) s"
exit "$status"
