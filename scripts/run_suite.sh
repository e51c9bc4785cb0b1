#!/usr/bin/env bash
# Runs every test of an existing build tree (VELTO_BUILD_DIR, default build/); without a
# display the tests get a private Xvfb. Extra arguments go to ctest. The tests' temporary files go
# into a folder of this run's own (TMPDIR), removed at its end, so that a test killed on its
# timeout or a crashed program leaves nothing behind.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELTO_BUILD_DIR:-$here/build}"

xvfb_pid=""
run_tmp="$(mktemp -d "${TMPDIR:-/tmp}/velto-suite-XXXXXX")"
# The Wayland bench's desktop user reaches its folders through this one.
chmod 0711 "$run_tmp"
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$run_tmp"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display itself and writes its number: a number that only looks free here
  # (another Xvfb beside this one, in another folder tree, holds its socket) is skipped.
  display_file="$run_tmp/display"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp +extension XTEST +extension RANDR \
    3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$display_file" ] && grep -q $'\n' "$display_file" && break
    sleep 0.1
  done
  display_number="$(head -n1 "$display_file" 2>/dev/null || true)"
  if [ -z "$display_number" ]; then
    echo "run_suite: Xvfb did not start" >&2
    exit 1
  fi
  export DISPLAY=":$display_number"
  for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi
# Test programs that load the OCR models directly keep the runtime's telemetry off, as the
# program does in its main.
export ORT_DISABLE_TELEMETRY=1
# Databases of the real dictionaries are built once for the run and shared by its tests
# (tests/support/shared_build.h). A folder given in VELTO_TEST_SHARED_DIR is taken as it is:
# scripts/test.sh gives its two runs of one checkout (plain and sanitized) the same one.
if [ -z "${VELTO_TEST_SHARED_DIR:-}" ]; then
  export VELTO_TEST_SHARED_DIR="$run_tmp/shared"
fi
mkdir -p "$VELTO_TEST_SHARED_DIR"
cd "$build"
# One test more than there are cores: many tests spend part of their time waiting on a desktop,
# a window or a deadline, and at one per core a fifth of the CPU stood idle.
TMPDIR="$run_tmp" ctest --output-on-failure -j "${VELTO_TEST_JOBS:-$(($(nproc) + 1))}" "$@"
