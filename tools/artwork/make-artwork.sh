#!/usr/bin/env bash
# Redraws the pictures in resources/ (needs the project's build packages and libqrencode-dev).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if ! dpkg-query -W -f='${Status}' libqrencode-dev 2>/dev/null | grep -q 'ok installed'; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libqrencode-dev
fi
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
# Only the feedback address is taken from the program, so compile just that definition.
cat > "$build/feedback.cpp" <<CPP
#include "ui/mainwindow.h"
CPP
sed -n '/^const char feedbackUrl\[\]/p' "$root/ui/mainwindow.cpp" >> "$build/feedback.cpp"
g++ -std=c++17 -fPIC -I"$root" "$here/make_artwork.cpp" "$build/feedback.cpp" \
    $(pkg-config --cflags --libs Qt6Widgets libqrencode) -o "$build/make_artwork"
QT_QPA_PLATFORM=offscreen "$build/make_artwork" "$root/resources"
echo "pictures written to $root/resources"
