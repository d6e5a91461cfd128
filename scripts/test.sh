#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite (no display needed), then builds, checks,
# installs and removes the Debian package.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/packages.sh"
extra_packages=("${print_packages[@]}" "${package_packages[@]}" "${ledger_server_packages[@]}" "${mail_server_packages[@]}")
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
bash "$root/scripts/print-queues.sh"
source "$root/scripts/ledger-server.sh"
source "$root/scripts/mail-server.sh"
load=()
trap 'kill "${load[@]}" 2>/dev/null || true; stop_ledger_server; stop_mail_server' EXIT
start_ledger_server
start_mail_server
# The suite runs while every core is kept busy, as on a machine doing other work: a test
# waits for what it needs, never for a time, and must hold there too.
for _ in $(seq "$(nproc)"); do
    (while :; do :; done) &
    load+=($!)
done
ctest --test-dir "$build_dir" --output-on-failure
kill "${load[@]}"
stop_ledger_server
stop_mail_server
trap - EXIT
# The Debian package: made with only the tools a fresh machine would have, validated,
# installed, run and removed.
bash "$root/scripts/check-package.sh"
