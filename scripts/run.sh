#!/usr/bin/env bash
# Sets up, builds and starts velto_app on the current X11 desktop. Arguments go to the program.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELTO_BUILD_DIR:-$here/build}"
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh"
exec "$build/bin/velto_app" "$@"
