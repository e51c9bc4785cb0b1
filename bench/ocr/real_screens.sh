#!/usr/bin/env bash
# Makes the real-screen set for bench_ocr --screens on a private Xvfb: a terminal (uxterm with a
# CJK face, light and dark), Chromium pages (the default fonts and local @font-face fonts, zoomed
# 90-150 %, light and dark) and a text in an image viewer (feh) scaled by non-integer factors.
# Each NAME.png is written beside NAME.txt, the text drawn on it (bench/ocr/real_screens/*.txt).
#   bench/ocr/real_screens.sh [out dir, default /tmp/velto_real_screens]
#   build/bin/bench_ocr --screens /tmp/velto_real_screens [--threads N]
# Needs xvfb, xterm, chromium, feh, x11-apps (xwd), netpbm and xdotool.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
texts="$here/real_screens"
out="${1:-/tmp/velto_real_screens}"
mkdir -p "$out"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

# Shoots a window once two grabs in a row agree, so the picture is the finished one.
shoot() { # window png
  local previous="" now
  for _ in $(seq 50); do
    now="$(xwd -id "$1" -silent | md5sum)"
    [ "$now" = "$previous" ] && break
    previous="$now"
    sleep 0.2
  done
  xwd -id "$1" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$2"
}

# Starts a program, shoots its first window as NAME.png once drawn, writes the text beside it and ends it.
shoot_program() { # name text command...
  local name="$1" text="$2"
  shift 2
  "$@" &
  local pid=$!
  pids+=("$pid")
  local window
  window="$(xdotool search --sync --onlyvisible --pid "$pid" | head -1)"
  shoot "$window" "$out/$name.png"
  cp "$text" "$out/$name.txt"
  kill "$pid"
}

# terminal-<face>-<size>-<theme>: the terminal text shown by cat, the cursor hidden.
terminal() { # face size theme
  local name="terminal-$(echo "$1" | tr -d ' ' | tr 'A-Z' 'a-z')-$2-$3" paper ink
  if [ "$3" = dark ]; then paper='#1e1e1e' ink='#d0d0d0'; else paper='#ffffff' ink='#000000'; fi
  shoot_program "$name" "$texts/terminal.txt" uxterm -fa "$1" -fs "$2" -geometry 64x13+0+0 -bg "$paper" -fg "$ink" \
    +sb -b 8 -e sh -c "printf '\\033[?25l'; cat '$texts/terminal.txt'; exec sleep 60"
}

# An HTML page of the text's lines, in a web font (a local @font-face) or the browser's default.
page() { # text font-file-or-empty theme html
  local paper=white ink='#202020' face="" family=sans-serif
  [ "$3" = dark ] && paper='#202124' ink='#e8eaed'
  if [ -n "$2" ]; then
    face="@font-face { font-family: 'Bench Face'; src: url('file://$2'); }"
    family="'Bench Face'"
  fi
  {
    echo "<!doctype html><html lang=ja><meta charset=utf-8><style>$face"
    echo "body { margin: 24px; background: $paper; color: $ink; font: 18px/1.7 $family; }"
    echo "h1 { font-size: 24px; margin: 0 0 8px; } p { margin: 0; }</style><body>"
    local first=1
    while IFS= read -r line; do
      if [ $first = 1 ]; then echo "<h1>$line</h1>"; first=0; else echo "<p>$line</p>"; fi
    done <"$1"
    echo "</body></html>"
  } >"$4"
}

browser_shot() { # html png zoom-percent width height
  chromium --headless --no-sandbox --disable-gpu --hide-scrollbars \
    --force-device-scale-factor="$(awk "BEGIN { print $3 / 100 }")" --window-size="$4,$5" --screenshot="$2" \
    "file://$1" >/dev/null 2>&1
}

# chromium-<fonts>-<zoom>-<theme>: the page at a zoom (the device scale factor, as the browser's zoom draws it).
chromium_shot() { # fonts font-file zoom theme
  local name="chromium-$1-$3-$4"
  page "$texts/page.txt" "$2" "$4" "$work/$name.html"
  browser_shot "$work/$name.html" "$out/$name.png" "$3" 760 380
  cp "$texts/page.txt" "$out/$name.txt"
}

# viewer-<zoom>-<theme>: the text drawn at 100 % and shown in feh at a non-integer zoom.
viewer() { # zoom theme
  local name="viewer-$1-$2"
  page "$texts/viewer.txt" "" "$2" "$work/$name.html"
  browser_shot "$work/$name.html" "$work/$name-source.png" 100 560 300
  shoot_program "$name" "$texts/viewer.txt" feh --zoom "$1" -g "$((560 * $1 / 100))x$((300 * $1 / 100))+0+0" \
    --title "$name" "$work/$name-source.png"
}

for theme in light dark; do
  terminal "Noto Sans Mono CJK JP" 11 "$theme"
  terminal "MigMix 1M" 13 "$theme"
  for zoom in 90 100 125 150; do chromium_shot default "" "$zoom" "$theme"; done
  chromium_shot maruberi /usr/share/fonts/truetype/motoya-l-maruberi/MTLmr3m.ttf 110 "$theme"
  chromium_shot maruberi /usr/share/fonts/truetype/motoya-l-maruberi/MTLmr3m.ttf 133 "$theme"
  chromium_shot sawarabimincho /usr/share/fonts/truetype/sawarabi-mincho/sawarabi-mincho-medium.ttf 90 "$theme"
  chromium_shot sawarabimincho /usr/share/fonts/truetype/sawarabi-mincho/sawarabi-mincho-medium.ttf 125 "$theme"
  for zoom in 85 137 162; do viewer "$zoom" "$theme"; done
done
echo "real-screen set in $out: $(ls "$out"/*.png | wc -l) screenshots"
