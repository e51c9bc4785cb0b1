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
bash "$here/scripts/build.sh" -DVELTO_BUILD_TESTS=ON -DVELTO_BUILD_BENCH=ON -DVELTO_WERROR=ON -DVELTO_DEBUG_INFO=lines
bash "$here/scripts/run_suite.sh" "$@"
if [ "${VELTO_SANITIZED:-1}" != 0 ]; then
  exec bash "$here/scripts/test_sanitized.sh" "$@"
fi
