#!/usr/bin/env bash
# Installs what is needed, builds, makes the benchmark corpus on first use, writes the 5x
# store's rows into an Access 2000 file once (bench/corpus/x5-access/jst.mdb, checked to
# read back exactly) and times it against its SQLite twin bench/corpus/x5. Arguments go to
# orlemis-accessbench (e.g. --rounds 9).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
bash "$root/scripts/make-bench-corpus.sh"
build="${ORLEMIS_BUILD_DIR:-$root/build}"
twin="$root/bench/corpus/x5"
access="$root/bench/corpus/x5-access"
if [ ! -f "$access/jst.mdb" ]; then
  # Written beside its place and renamed at the end: an interrupted run leaves no store
  # that looks finished.
  mkdir -p "$access"
  rm -f "$access"/jst.mdb.tmp.*
  tmp="$(mktemp "$access/jst.mdb.tmp.XXXXXX")"
  # shellcheck disable=SC2064  # the file of this call, fixed now
  trap "rm -f '$tmp'" EXIT
  "$build/bench/orlemis-mkaccess" "$root/tests/fixtures/mdb/maindata_empty.mdb" "$twin/jst.mdb" "$tmp"
  mv "$tmp" "$access/jst.mdb"
  trap - EXIT
fi
"$build/bench/orlemis-accessbench" "$access" "$twin" "$root/bench/queries.txt" "$@"
