#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan
# (VELTO_ASAN_BUILD_DIR to change it) and runs the whole suite under them. Only leaks of
# third-party libraries are suppressed (scripts/sanitizers/lsan.supp); any other report fails
# its test. Our own code builds with warnings as errors, as in the plain build (the other
# optimisation level and the instrumentation can bring warnings the plain build does not give).
# Extra arguments go to ctest.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELTO_ASAN_BUILD_DIR:-$here/build-asan}"
source "$here/scripts/sanitizers/env.sh"
# The test programs run while they are built (test discovery), so the options apply there too.
# VELTO_FONT_CACHE_DIR: a folder where another build of this checkout kept the cut Japanese font
# face (scripts/test.sh sets it); without it, this build cuts its own.
VELTO_BUILD_DIR="$build" bash "$here/scripts/build.sh" -DVELTO_SANITIZE=ON -DVELTO_BUILD_BENCH=OFF -DVELTO_WERROR=ON \
  -DVELTO_FONT_CACHE_DIR="${VELTO_FONT_CACHE_DIR:-}"
VELTO_BUILD_DIR="$build" exec bash "$here/scripts/run_suite.sh" "$@"
