#!/usr/bin/env bash
# Sets up what the program needs (not the tests' packages), builds it and starts velto_app on the
# current X11 desktop. Arguments go to the program.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELTO_BUILD_DIR:-$here/build}"
bash "$here/scripts/setup.sh" --program
# Only the program and the console tool that publishes the corpus; scripts/test.sh builds the rest.
VELTO_TARGETS="velto_app velto_cli" bash "$here/scripts/build.sh" -DVELTO_BUILD_TESTS=OFF -DVELTO_BUILD_BENCH=OFF
# The local download server gets its published corpus, built from the dictionary sources that
# are there, so that the first-run screen's "Download dictionaries" works; without it the
# program still starts.
VELTO_BUILD_DIR="$build" bash "$here/scripts/publish_corpus.sh" || echo "run: no published corpus; the download will fail" >&2
exec "$build/bin/velto_app" "$@"
