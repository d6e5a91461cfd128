#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite (no display needed), then builds, checks,
# installs and removes the Debian package.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/packages.sh"
extra_packages=("${print_packages[@]}" "${package_packages[@]}")
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
bash "$root/scripts/print-queues.sh"
ctest --test-dir "$build_dir" --output-on-failure
# The Debian package: made with only the tools a fresh machine would have, validated,
# installed, run and removed.
bash "$root/scripts/check-package.sh"
