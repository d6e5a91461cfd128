#!/usr/bin/env bash
# Sets up, builds and runs the benchmark, which prints its figures.
set -euo pipefail
# Printing is measured against the cups-pdf queue that the tests print to.
source "$(dirname "${BASH_SOURCE[0]}")/packages.sh"
extra_packages=("${print_packages[@]}" "${ledger_server_packages[@]}" "${bench_packages[@]}")
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
bash "$root/scripts/print-queues.sh"
# The shared ledger is measured on a PostgreSQL server of the benchmark's own.
source "$root/scripts/ledger-server.sh"
trap stop_ledger_server EXIT
start_ledger_server
# OCR in the benchmark's own process reads on one thread, as each render worker does.
OMP_THREAD_LIMIT=1 QT_QPA_PLATFORM="offscreen:configfile=$root/tests/support/offscreen-fullhd.json" "$build_dir/bin/tavrel_bench" "$@"
