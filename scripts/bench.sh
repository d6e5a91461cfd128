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
# bench.sh [AREA|MODE] [MODE...]: every area in turn, one area, or the area a mode is of.
areas=(loading reading sheets keeping commandline)
area_of() {
    case "$1" in
        loading|reading|sheets|keeping|commandline) echo "$1" ;;
        handoff|endtoend|ofd|month|photomonth) echo loading ;;
        facts|ocr|photos|workers) echo reading ;;
        print|summary) echo sheets ;;
        session|undo|ledger|reach) echo keeping ;;
        cli) echo commandline ;;
        *) echo "" ;;
    esac
}
run_area() {
    local area=$1
    shift
    echo "== $area"
    # OCR in the benchmark's own process reads on one thread, as each render worker does.
    OMP_THREAD_LIMIT=1 QT_QPA_PLATFORM="offscreen:configfile=$root/tests/support/offscreen-fullhd.json" \
        "$build_dir/bin/tavrel_bench_$area" "$@"
}
chosen=$(area_of "${1:-}")
if [[ -n "$chosen" ]]; then
    [[ "$1" == "$chosen" ]] && shift
    run_area "$chosen" "$@"
elif [[ -z "${1:-}" || "$1" == quick ]]; then
    for area in "${areas[@]}"; do
        run_area "$area" "$@"
    done
else
    echo "bench.sh: no such area or mode: $1" >&2
    exit 2
fi
