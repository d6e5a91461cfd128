#!/bin/bash
# Takes the README's pictures of the window into docs/screenshots, from a build made by
# scripts/test.sh (or any build with the tests).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
cmake --build "$build_dir" --target tavrel_screenshots tavrel-render-worker --parallel "$(nproc)"
QT_QPA_PLATFORM="offscreen:configfile=$root/tests/support/offscreen-fullhd.json" \
    "$build_dir/bin/tavrel_screenshots" "$root/docs/screenshots"
