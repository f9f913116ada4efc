#!/usr/bin/env bash
# Makes the benchmark corpus from the npm package chinese-poetry: bench/corpus/x1 (the
# text once) and bench/corpus/x5 (the same text five times under new paths and dates),
# one record per volume; bench/corpus/poems1 and poems5 the same with one record per poem
# or chapter (many small records, the shape of most users' stores).
# Stores already there are kept. Safe to interrupt and run again.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/lib-makestore.sh
source "$root/scripts/lib-makestore.sh"
make_poetry_store "$root/bench/corpus/x1" --copies 1
make_poetry_store "$root/bench/corpus/x5" --copies 5
make_poetry_store "$root/bench/corpus/poems1" --copies 1 --per-poem
make_poetry_store "$root/bench/corpus/poems5" --copies 5 --per-poem
