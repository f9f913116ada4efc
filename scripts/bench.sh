#!/usr/bin/env bash
# Installs what is needed, builds, makes the benchmark corpus on first use (bench/corpus/x1,
# poems1, x5 and poems5) and runs the benchmark on each, then the parallel-passage benchmark
# on poems1 and poems5. Arguments go to both (e.g. --rounds 11). The search is set beside
# SQLite FTS5 (through the sqlite3 program) and ripgrep, installed here as only the benchmark runs them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh" ripgrep sqlite3
bash "$root/scripts/build.sh"
bash "$root/scripts/make-bench-corpus.sh"
build="${ORLEMIS_BUILD_DIR:-$root/build}"
for size in x1 poems1 x5 poems5; do
  echo "== $size"
  "$build/bench/orlemis-bench" "$root/bench/corpus/$size" "$root/bench/queries.txt" "$@"
done
for size in poems1 poems5; do
  echo "== parallels $size"
  "$build/bench/orlemis-parallelsbench" "$root/bench/corpus/$size" "$@"
done
