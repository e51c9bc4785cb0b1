#!/usr/bin/env bash
# Renders bench/ocr/web_page/article.html with headless Chromium (Debian's chromium, the
# system's Noto Sans CJK) and prints bench_ocr's error rates and times for the screenshot.
#   bench/ocr/web_page.sh <build dir> [bench_ocr options, e.g. --threads 1]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:?usage: web_page.sh <build dir> [options]}"
shift
shot="$(mktemp -d)/page.png"
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --force-device-scale-factor=1 \
  --window-size=960,540 --screenshot="$shot" "file://$here/web_page/article.html" >/dev/null 2>&1
"$build/bin/bench_ocr" --page "$shot" --truth "$here/web_page/truth.txt" "$@"
