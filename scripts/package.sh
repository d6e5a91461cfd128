#!/usr/bin/env bash
# Sets up, builds and packages the program as build-package/tavrel_<version>_amd64.deb, in
# a build folder of its own, without the tests.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/packages.sh"
extra_packages=("${package_packages[@]}")
build_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-package"
cmake_options=(-DTAVREL_BUILD_TESTS=OFF)
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
# With only the tools the scripts install, as on a fresh machine: CPack calls several.
bash "$root/scripts/fresh-tools.sh" sh -c 'cd "$1" && cpack -G DEB >/dev/null' cpack "$build_dir"
ls "$build_dir"/tavrel_*_amd64.deb
