#!/usr/bin/env bash
# Makes the benchmark corpus from the npm package chinese-poetry: bench/corpus/x1 (the
# text once) and bench/corpus/x5 (the same text five times under new paths and dates).
# Stores already there are kept. Safe to interrupt and run again.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/lib-makestore.sh
source "$root/scripts/lib-makestore.sh"
make_poetry_store "$root/bench/corpus/x1" --copies 1
make_poetry_store "$root/bench/corpus/x5" --copies 5
