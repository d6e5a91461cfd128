#!/usr/bin/env bash
# Sets up, builds and packages the program as build/tavrel_<version>_amd64.deb.
set -euo pipefail
# dpkg-shlibdeps finds the package's library dependencies.
extra_packages=(dpkg-dev)
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
(cd "$build_dir" && cpack -G DEB >/dev/null)
ls "$build_dir"/tavrel_*_amd64.deb
