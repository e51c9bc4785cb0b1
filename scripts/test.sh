#!/usr/bin/env bash
# Sets up, builds and runs every test. Without a display, the tests get a private Xvfb.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh"
exec bash "$here/scripts/run_suite.sh" "$@"
