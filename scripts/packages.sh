#!/usr/bin/env bash
# The Debian packages the two commands install, grouped by what needs them, and the
# function that installs those missing. Sourced by the other scripts.

# Building, running and testing the program.
build_packages=(
    g++ make cmake pkg-config
    qt6-base-dev qt6-qpa-plugins libgl-dev    # Widgets, PrintSupport, Test; xcb and offscreen platforms
    qt6-translations-l10n                     # Qt's own dialogs in Chinese
    libpoppler-cpp-dev poppler-data           # PDF loading and rendering, with its CMaps
    libpoppler-private-dev                    # the library's core: attached files read within a limit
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
    libtesseract-dev libleptonica-dev tesseract-ocr-chi-sim tesseract-ocr-eng  # reading photos and scans of invoices
    libopencv-dnn-dev libopencv-imgproc-dev python3-onnx  # the text-line models read them first; rewritten at build time
    libzstd-dev                               # the kept pages, packed fast
    libqt6sql6-sqlite libqt6sql6-psql         # the ledger of invoices handed in: on this computer, or an office's server
    qtkeychain-qt6-dev                        # the shared ledger's password, in the system's secret store
    libgmime-3.0-dev                          # mail messages (.eml, and those fetched) and the invoices they carry
    libcurl4-openssl-dev                      # fetching them from the mailbox over IMAP
)

# A Dovecot IMAP server of the test command's own, for fetching invoices from the mailbox.
mail_server_packages=(dovecot-imapd openssl)

# A PostgreSQL server of the test command's own, for the shared ledger's tests.
ledger_server_packages=(postgresql openssl)

# A real print system with a virtual PDF printer, for the printing tests and the benchmark.
print_packages=(cups cups-client cups-bsd printer-driver-cups-pdf)

# The benchmark's yardstick for adding pages: poppler's own pdftoppm.
bench_packages=(poppler-utils)

# Packaging: CPack's DEB generator runs dpkg-shlibdeps (dpkg-dev) and file; the package's
# desktop entry and AppStream metadata are validated as a distribution would.
package_packages=(dpkg-dev file desktop-file-utils appstream)

install_missing() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
    done
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}
