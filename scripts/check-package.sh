#!/usr/bin/env bash
# Builds the Debian package and checks it as a distribution would: its desktop entry and
# AppStream metadata validate, it holds what it should, it installs, the installed program
# merges an invoice with its helpers from /usr/libexec, and it is removed again.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/package.sh" >/dev/null
deb=$(ls "$root"/build-package/tavrel_*_amd64.deb)
version=$(dpkg-deb -f "$deb" Version)

unpacked=$(mktemp -d)
work=$(mktemp -d)
cleanup() {
    rm -rf "$unpacked" "$work"
    if dpkg-query -W -f='${Status}' tavrel 2>/dev/null | grep -q 'ok installed'; then
        DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq tavrel >/dev/null
    fi
}
trap cleanup EXIT
dpkg-deb -x "$deb" "$unpacked"
fresh="$root/scripts/fresh-tools.sh"
bash "$fresh" desktop-file-validate "$unpacked/usr/share/applications/tavrel.desktop"
bash "$fresh" appstreamcli validate --no-net --explain "$unpacked/usr/share/metainfo/com.corvane.Tavrel.metainfo.xml"
for file in usr/bin/tavrel usr/libexec/tavrel/tavrel-render-worker usr/libexec/tavrel/tavrel-workbook-writer \
            usr/share/mime/packages/tavrel.xml usr/share/doc/tavrel/copyright \
            usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/tavrel.png \
            usr/share/tavrel/ocrmodels/{detector.onnx,keys.txt,recogniser-320.onnx}; do
    [[ -f "$unpacked/$file" ]] || { echo "package check: /$file is missing" >&2; exit 1; }
done
if find "$unpacked" -path '*/usr/local*' | grep -q .; then
    echo "package check: files under /usr/local" >&2
    exit 1
fi

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
[[ "$(/usr/bin/tavrel --version)" == "tavrel $version" ]] || { echo "package check: wrong version" >&2; exit 1; }
# A one-page PDF, written by hand, merged by the installed program alone.
printf '%s\n' '%PDF-1.4' '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj' \
    '2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj' \
    '3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 150] /Contents 4 0 R >> endobj' \
    '4 0 obj << /Length 26 >> stream' '0 0 1 rg 20 20 260 110 re f' 'endstream endobj' \
    'trailer << /Root 1 0 R >>' '%%EOF' > "$work/invoice.pdf"
# Its settings and its ledger in the check's own folder: a user's are never touched, and a
# run before has handed nothing in.
(cd "$work" && env -u DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    /usr/bin/tavrel --output merged.pdf invoice.pdf 2>/dev/null)
[[ -s "$work/merged.pdf" ]] || { echo "package check: the installed program merged nothing" >&2; exit 1; }
DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq tavrel >/dev/null
[[ ! -e /usr/bin/tavrel && ! -e /usr/libexec/tavrel && ! -e /usr/share/tavrel ]] || { echo "package check: left files behind" >&2; exit 1; }
echo "package check: $(basename "$deb") validates, installs, merges and is removed"
