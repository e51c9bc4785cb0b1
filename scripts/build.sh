#!/usr/bin/env bash
# Configures and builds into build/ (VELTO_BUILD_DIR to change it). Extra arguments go to cmake.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELTO_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja "$@" >/dev/null
jobs="${VELTO_JOBS:-$(nproc)}"
cmake --build "$build" -j "$jobs"
