#!/usr/bin/env bash
# Configures and builds into build/ (VELTO_BUILD_DIR to change it). Extra arguments go to cmake.
# VELTO_TARGETS names the targets to build (space-separated); without it everything is built.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELTO_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja "$@" >/dev/null
jobs="${VELTO_JOBS:-$(nproc)}"
targets=()
for t in ${VELTO_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" -j "$jobs" "${targets[@]}"
