#!/usr/bin/env bash
# Installs what building, running and testing need (when missing), then configures and
# builds into build/. Sourced by run.sh, test.sh and bench.sh; run as root on Debian 12.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="$root/build"

packages=(
    g++ make cmake pkg-config
    qt6-base-dev qt6-qpa-plugins libgl-dev    # Widgets, PrintSupport, Test; xcb and offscreen platforms
    qt6-translations-l10n                     # Qt's own dialogs in Chinese
    libpoppler-cpp-dev poppler-data           # PDF loading and rendering, with its CMaps
    libquazip1-qt6-dev libssl-dev             # OFD packages (ZIP) and their seals (ASN.1)
    libjbig2dec0-dev libfontconfig-dev        # JBIG2 pictures in OFD files; substitutes for the fonts they name
    fonts-liberation2                         # metric-compatible faces for Times New Roman, Arial, Courier New
    fonts-dejavu-core                         # a Latin face the OFD tests embed as a document would
    qt6-image-formats-plugins                 # TIFF and WebP pictures, in OFD files and as invoices
    fonts-wqy-microhei fontconfig             # Chinese text in the window and in invoices without embedded fonts
    fonts-noto-cjk fonts-arphic-ukai fonts-arphic-uming  # Song, Hei and Kai faces for OFD text
    libcups2-dev                              # handing print jobs to CUPS
    libzxing-dev                              # reading invoices' QR codes
    libexif-dev                               # the orientation tag of PNG and WebP photos
    libxlsxwriter-dev                         # the list as an Excel workbook
    libtesseract-dev tesseract-ocr-chi-sim tesseract-ocr-eng  # reading photos and scans of invoices
    ${extra_packages[@]+"${extra_packages[@]}"}
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
