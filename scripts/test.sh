#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the test suite, the Debian package
# installed and run as an ordinary user, and the test suite again under the sanitizers.
# Ends with one line that sums them up.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
status=0
passed=0
failed=0

# The test suite.
(cd "${ORLEMIS_BUILD_DIR:-$root/build}" && ctest --output-on-failure -j"$(nproc)") 2>&1 | tee -a "$log" || status=1

# The Debian package, installed into a scratch root and run as an ordinary user.
if bash "$root/scripts/test-package.sh"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  status=1
fi

# The whole test suite again, built with clang under AddressSanitizer and UndefinedBehaviorSanitizer.
bash "$root/scripts/test-sanitizers.sh" 2>&1 | tee -a "$log" || status=1

# ctest's summaries: "100% tests passed, 0 tests failed out of 23".
while read -r bad total; do
  passed=$((passed + total - bad))
  failed=$((failed + bad))
done < <(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' "$log")
if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
  failed=1  # a step failed before its tests could run
fi
echo "summary: $passed passed, $failed failed"
exit "$status"
