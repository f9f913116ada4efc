#!/usr/bin/env bash
# Draws the start screen's pictures and the program icon into resources/.
#   tools/artwork/make-startart.sh [BUILD_DIR]
# Qt writes no GIF, so the search button's picture is drawn as PNG and converted with
# ImageMagick (256 colours, which GIF holds anyway).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target orlemis_startart
QT_QPA_PLATFORM=offscreen "$build/tools/artwork/orlemis_startart" "$root/resources"
convert "$root/resources/command1.png" -colors 256 "$root/resources/command1.gif"
rm "$root/resources/command1.png"
