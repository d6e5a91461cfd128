#!/usr/bin/env bash
# Sets up, builds and runs the benchmark, which prints its figures.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
QT_QPA_PLATFORM=offscreen "$build_dir/bin/tavrel_bench" "$@"
