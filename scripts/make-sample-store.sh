#!/usr/bin/env bash
# Makes the sample content store in sample/ from the npm package chinese-poetry, unless
# sample/jst.mdb is there already. Safe to interrupt and run again.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/lib-makestore.sh
source "$root/scripts/lib-makestore.sh"
make_poetry_store "$root/sample"
