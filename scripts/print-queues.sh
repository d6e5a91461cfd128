#!/usr/bin/env bash
# Starts the print system when it is not running and sets up the queues the printing
# tests print to: cups-pdf queues whose PDF files land in a folder the tests read. Run as
# root by test.sh; prints a line and carries on where the print system cannot run.
set -uo pipefail

queue=TavrelTest
rejecting=TavrelRejecting
output=/var/spool/cups-pdf/tavrel-test
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd

if ! lpstat -r >/dev/null 2>&1 || lpstat -r 2>&1 | grep -q 'not running'; then
    cupsd || { echo "print-queues: the CUPS scheduler did not start; printing tests will skip"; exit 0; }
    for _ in $(seq 50); do
        lpstat -r 2>/dev/null | grep -q 'is running' && break
        sleep 0.1
    done
fi

mkdir -p "$output"
# cups-pdf reads the settings of a queue from cups-pdf-<name>.conf, named in the queue's URI.
printf 'Out %s\nLabel 0\n' "$output" >"/etc/cups/cups-pdf-$queue.conf"
printf 'Out %s\nLabel 0\n' "$output" >"/etc/cups/cups-pdf-$rejecting.conf"
lpadmin -p "$queue" -v "cups-pdf:/$queue" -P "$ppd" -E 2>/dev/null \
    || echo "print-queues: could not add the queue $queue; printing tests will skip"
# A queue that refuses every job, as a stopped or full printer does.
lpadmin -p "$rejecting" -v "cups-pdf:/$rejecting" -P "$ppd" -E 2>/dev/null && cupsreject "$rejecting"
exit 0
