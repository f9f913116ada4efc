#!/usr/bin/env bash
# Whole-process times of `orlemis search` with a fresh cache, against `sqlite3 :memory:
# 'select 1'` (a process that starts and does nothing) measured in the same run:
#
#   bench/processbench.sh [--orlemis BIN] [--rounds N] CORPUS... 
#
# For each corpus folder: `orlemis index` writes its cache, two searches open it (the first
# checks it whole, the second after a second has passed records it as checked), then
# every query of bench/queries.txt runs N times as a process of its own ("@v" and "@p"
# become --variants and --ignore-punct). Each line gives the median in milliseconds and
# its ratio to the median of the sqlite3 processes run between them; the last line per
# corpus the geometric means. `orlemis statement` (no store opened) is measured first.
# XDG_CACHE_HOME is a folder of this run's unless set.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="${ORLEMIS_BUILD_DIR:-$root/build}/src/app/orlemis"
rounds=15
corpora=()
while [ $# -gt 0 ]; do
  case "$1" in
    --orlemis) bin="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    *) corpora+=("$1"); shift ;;
  esac
done
if [ ${#corpora[@]} -eq 0 ]; then
  echo "usage: $0 [--orlemis BIN] [--rounds N] CORPUS..." >&2
  exit 2
fi
command -v sqlite3 >/dev/null || { echo "sqlite3 is needed (Debian: sqlite3)" >&2; exit 2; }
if [ -z "${XDG_CACHE_HOME:-}" ]; then
  XDG_CACHE_HOME="$(mktemp -d /tmp/processbench-XXXXXX)"
  trap 'rm -rf "$XDG_CACHE_HOME"' EXIT
fi
export XDG_CACHE_HOME

# Milliseconds of one run of the command, its output dropped.
once() {
  local t0 t1
  t0=$EPOCHREALTIME
  "$@" </dev/null >/dev/null 2>&1 || true
  t1=$EPOCHREALTIME
  echo "$(( (${t1/./} - ${t0/./}) ))"
}

median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.2f", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) / 1000 }'; }

# "label<TAB>median ms of the command<TAB>median ms of sqlite3", the two runs taking turns.
measure() {
  local label="$1"
  shift
  local ours=() peer=()
  for ((i = 0; i < rounds; ++i)); do
    ours+=("$(once "$@")")
    peer+=("$(once sqlite3 :memory: 'select 1')")
  done
  printf '%s\t%s\t%s\n' "$label" "$(printf '%s\n' "${ours[@]}" | median)" "$(printf '%s\n' "${peer[@]}" | median)"
}

report() {
  awk -F'\t' '{ r = $2 / $3; s += log(r); so += log($2); sp += log($3); n++
                printf "  %-24s %8.2f ms  sqlite3 %6.2f ms  ratio %6.2f\n", $1, $2, $3, r }
              END { if (n > 1) printf "  %-24s %8.2f ms  sqlite3 %6.2f ms  ratio %6.2f\n", "geometric mean", exp(so / n), exp(sp / n), exp(s / n) }'
}

echo "== start-up (no store)"
measure "statement 發熱" "$bin" statement "發熱" | report

for corpus in "${corpora[@]}"; do
  echo "== $corpus"
  "$bin" index --folder "$corpus" >/dev/null
  "$bin" search --folder "$corpus" "之" >/dev/null 2>&1 || true
  sleep 1.1
  "$bin" search --folder "$corpus" "之" >/dev/null 2>&1 || true
  while IFS= read -r line; do
    [ -z "$line" ] || [ "${line:0:1}" = "#" ] && continue
    switches=()
    query="$line"
    if [ "${line:0:1}" = "@" ]; then
      flags="${line%% *}"
      query="${line#* }"
      [[ "$flags" == *v* ]] && switches+=(--variants)
      [[ "$flags" == *p* ]] && switches+=(--ignore-punct)
    fi
    measure "$line" "$bin" search --folder "$corpus" "${switches[@]}" "$query"
  done <"$root/bench/queries.txt" | report
done
