#!/usr/bin/env bash
# Installs what building, running and testing need (when missing), then configures and
# builds into build/ (or the build_dir set before, with the cmake_options set before).
# Sourced by run.sh, test.sh, bench.sh and package.sh; run as root on Debian 12.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${build_dir:-"$root/build"}

source "$root/scripts/packages.sh"
install_missing "${build_packages[@]}" ${extra_packages[@]+"${extra_packages[@]}"}

# A build folder copied from another checkout names that checkout's sources: start anew.
cache="$build_dir/CMakeCache.txt"
if [[ -f "$cache" ]] && ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$cache"; then
    rm -rf "$build_dir"
fi
cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release ${cmake_options[@]+"${cmake_options[@]}"} >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
