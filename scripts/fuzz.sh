#!/usr/bin/env bash
# Runs one libFuzzer target for a given time: scripts/fuzz.sh TARGET SECONDS [libFuzzer options]
# Targets (as in fuzz/CMakeLists.txt): query like codepage conditionfile accessreader marking
# keywordmatch index hits storecache parallels.
# Builds with clang into build-fuzz/ (or $ORLEMIS_FUZZ_BUILD_DIR). The seeds in
# fuzz/corpus/TARGET are copied into build-fuzz/corpus/TARGET, which collects what the
# run finds; crashes land in build-fuzz/artifacts/TARGET/.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET SECONDS [libFuzzer options]" >&2
  exit 2
fi
target="$1"
seconds="$2"
shift 2
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORLEMIS_FUZZ_BUILD_DIR:-$root/build-fuzz}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORLEMIS_FUZZ=ON \
  -DORLEMIS_BUILD_UI=OFF -DORLEMIS_BUILD_TESTS=OFF -DORLEMIS_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "fuzz_$target" >/dev/null

corpus="$build/corpus/$target"
artifacts="$build/artifacts/$target"
mkdir -p "$corpus" "$artifacts"
seeds="$root/fuzz/corpus/$target"
if [ "$target" = accessreader ]; then
  # The fixture databases are the seeds.
  cp -n "$root"/tests/fixtures/mdb/*.mdb "$corpus"/
  # And the system catalogue with a damaged property block: in this file, byte 59342 is
  # the high byte of the length of a property chunk (just after "MR2\0").
  for value in 04 7f; do
    seed="$corpus/catalogue_props_$value.mdb"
    if [ ! -e "$seed" ]; then
      cp "$root/tests/fixtures/mdb/maindata_basic_v2003.mdb" "$seed"
      printf "\\x$value" | dd of="$seed" bs=1 seek=59342 conv=notrunc status=none
    fi
  done
elif [ -d "$seeds" ]; then
  cp -n "$seeds"/* "$corpus"/
fi
case "$target" in
  accessreader) extra=(-max_len=400000 -timeout=20 -rss_limit_mb=2048) ;;
  query) extra=(-max_len=400 -timeout=10) ;;
  # No size a hostile cache declares may make its reader allocate more than the file holds.
  storecache) extra=(-max_len=4096 -timeout=10 -malloc_limit_mb=64 -rss_limit_mb=1024) ;;
  *) extra=(-max_len=4096 -timeout=10) ;;
esac
dict="$root/fuzz/$target.dict"
[ -f "$dict" ] && extra+=(-dict="$dict")

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
exec "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "${extra[@]}" "$@" "$corpus"
