#!/bin/bash
# Takes the README's pictures of the window into docs/screenshots, as it opens on a
# laptop's screen and on a 1920 x 1080 one, from a build made by scripts/test.sh (or any
# build with the tests).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
cmake --build "$build_dir" --target tavrel_screenshots tavrel-render-worker --parallel "$(nproc)"
for screen in 1366 fullhd; do
    QT_QPA_PLATFORM="offscreen:configfile=$root/tests/support/offscreen-$screen.json" \
        "$build_dir/bin/tavrel_screenshots" "$root/docs/screenshots"
done
