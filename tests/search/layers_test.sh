#!/usr/bin/env bash
# The search library's layers hold (scripts/check-layers.py on src/search), and the check
# itself sees an upward include, an include cycle and a file outside the folders.
set -u
root="$1"
check="$root/scripts/check-layers.py"
python3 "$check" "$root/src/search" || exit 1

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/base" "$tree/query" "$tree/results"
echo '#include "search/query/b.h"' > "$tree/query/a.h"
echo '#include "search/query/a.h"' > "$tree/query/b.cpp"
echo '#include "search/results/c.h"' > "$tree/base/d.cpp"
: > "$tree/results/c.h"
: > "$tree/loose.cpp"
out=$(python3 "$check" "$tree") && { echo "a faulty tree passed the check"; exit 1; }
status=0
for want in "upward include: base/d.cpp -> results/c.h" \
            "include cycle: query/a -> query/b -> query/a" \
            "file outside the layers: loose.cpp"; do
  grep -qxF "$want" <<<"$out" || { echo "missing: $want"; echo "$out"; status=1; }
done
exit $status
