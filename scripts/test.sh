#!/usr/bin/env bash
# Sets up (the program's packages and the tests' on top), builds and runs every test: the plain
# build's whole suite, with warnings in our own code as errors and line tables only for debug
# information (-DVELTO_DEBUG_INFO=lines), then the whole suite again built
# with AddressSanitizer and UndefinedBehaviorSanitizer (scripts/test_sanitized.sh, build-asan/).
# VELTO_SANITIZED=0 runs the plain suite only. Without a display, the tests get a private Xvfb.
# Extra arguments go to ctest, in both runs.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"
# The two builds cut the Japanese font face once: the sanitized build takes the plain one's.
export VELTO_FONT_CACHE_DIR="${VELTO_FONT_CACHE_DIR:-$here/build/font-cache}"
bash "$here/scripts/build.sh" -DVELTO_BUILD_TESTS=ON -DVELTO_BUILD_BENCH=ON -DVELTO_WERROR=ON -DVELTO_DEBUG_INFO=lines \
  -DVELTO_FONT_CACHE_DIR="$VELTO_FONT_CACHE_DIR"
# The databases the tests build from the real dictionaries (tests/support/shared_build.h) are
# data, the same from either build of this checkout: the sanitized run takes the plain run's
# (building them with instrumented importers took minutes). The importers run under the
# sanitizers in their own tests all the same.
shared="$(mktemp -d "${TMPDIR:-/tmp}/velto-shared-XXXXXX")"
trap 'rm -rf "$shared"' EXIT
export VELTO_TEST_SHARED_DIR="$shared"
bash "$here/scripts/run_suite.sh" "$@"
if [ "${VELTO_SANITIZED:-1}" != 0 ]; then
  bash "$here/scripts/test_sanitized.sh" "$@"
fi
