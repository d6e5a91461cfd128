#!/usr/bin/env bash
# Sets up, builds and starts the program (needs a display, e.g. DISPLAY=:0).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
exec "$build_dir/bin/tavrel" "$@"
