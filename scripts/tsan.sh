#!/usr/bin/env bash
# Builds the threaded test programs with ThreadSanitizer into build-tsan (VELTO_TSAN_BUILD_DIR
# to change it) and runs them: the word-lookup service, the OCR manager, the word boxes, the
# hotkeys and the single-instance channel. Races inside uninstrumented third-party libraries
# are suppressed in scripts/sanitizers/tsan.supp. Extra arguments go to ctest.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELTO_TSAN_BUILD_DIR:-$here/build-tsan}"
source "$here/scripts/sanitizers/env.sh"
labels=(velto_app/lookup velto_app/ocr/manager velto_app/word_boxes/present_result
        velto_app/word_boxes/popups velto_app/word_boxes/window velto_platform/desktop_x11
        velto_platform/instance velto_app/shell/program)
targets=(velto_app)
for l in "${labels[@]}"; do targets+=("${l//\//_}_tests"); done
# The program tests start velto_app, so it is built with the same instrumentation.
cmake -S "$here" -B "$build" -G Ninja -DVELTO_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$build" -j "${VELTO_JOBS:-$(nproc)}" --target "${targets[@]}"
regex="$(IFS='|'; echo "${labels[*]}")"
VELTO_BUILD_DIR="$build" exec bash "$here/scripts/run_suite.sh" -L "^(${regex})\$" "$@"
