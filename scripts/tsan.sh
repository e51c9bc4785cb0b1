#!/usr/bin/env bash
# Builds the threaded test programs with ThreadSanitizer into build-tsan (VELTO_TSAN_BUILD_DIR
# to change it) and runs them: the word-lookup service, the OCR manager, the word boxes, the
# hotkeys, the single-instance channel, the flashcard saves and the program tests. Races inside
# uninstrumented third-party libraries are suppressed in scripts/sanitizers/tsan.supp. Extra
# arguments go to ctest.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELTO_TSAN_BUILD_DIR:-$here/build-tsan}"
source "$here/scripts/sanitizers/env.sh"
labels=(velto_app/lookup velto_app/ocr/manager velto_app/word_boxes/present_result
        velto_app/word_boxes/popups velto_app/word_boxes/window velto_platform/desktop_x11
        velto_platform/instance velto_app/flashcards velto_app/flashcards/shutdown
        velto_app/shell/program)
targets=(velto_app velto_cli)
for l in "${labels[@]}"; do targets+=("${l//\//_}_tests"); done
# The program tests start velto_app and velto_cli, so they are built with the same instrumentation.
cmake -S "$here" -B "$build" -G Ninja -DVELTO_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$build" -j "${VELTO_JOBS:-$(nproc)}" --target "${targets[@]}"
regex="$(IFS='|'; echo "${labels[*]}")"
# Every report, also those of the programs the tests start in their sandboxes (whose output is
# not kept), goes to a file of its own here; any file left fails the run.
reports="$build/tsan-reports"
rm -rf "$reports" && mkdir -p "$reports"
export TSAN_OPTIONS="$TSAN_OPTIONS:log_path=$reports/report"
status=0
VELTO_BUILD_DIR="$build" bash "$here/scripts/run_suite.sh" -L "^(${regex})\$" "$@" || status=$?
if compgen -G "$reports/report.*" >/dev/null; then
  cat "$reports"/report.*
  echo "ThreadSanitizer: $(ls "$reports" | wc -l) report file(s) in $reports" >&2
  exit 1
fi
exit "$status"
