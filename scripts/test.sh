#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite (no display needed).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
ctest --test-dir "$build_dir" --output-on-failure
