#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite (no display needed).
set -euo pipefail
# A real print system with a virtual PDF printer, for the printing tests.
extra_packages=(cups cups-client cups-bsd printer-driver-cups-pdf)
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
bash "$root/scripts/print-queues.sh"
ctest --test-dir "$build_dir" --output-on-failure
# The Debian package: validated, installed, run and removed.
bash "$root/scripts/check-package.sh"
