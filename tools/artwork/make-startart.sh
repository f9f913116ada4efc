#!/usr/bin/env bash
# Draws the start screen's pictures and the program icon into resources/.
#   tools/artwork/make-startart.sh [BUILD_DIR]
# Qt writes no GIF, so the search button's picture is drawn as PNG and converted with
# ImageMagick (256 colours, which GIF holds anyway).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target orlemis_startart
# Each picture also gets a twin of twice the pixels for high-density screens (name@2x.ext).
for scale in 1 2; do
  QT_QPA_PLATFORM=offscreen "$build/tools/artwork/orlemis_startart" "$root/resources" "$scale"
done
for name in command1 command1@2x; do
  convert "$root/resources/$name.png" -colors 256 "$root/resources/$name.gif"
  rm "$root/resources/$name.png"
done
