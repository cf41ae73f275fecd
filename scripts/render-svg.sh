#!/usr/bin/env bash
# Renders an SVG picture drawn by `mqdump --svg` to a PNG with headless
# Chromium, to look at a picture where no browser window can be opened.
#
#   scripts/render-svg.sh IN.svg OUT.png     render one picture
#   scripts/render-svg.sh                    convert the example
#       (examples/tone.sdif and examples/tone.head), draw it and render it:
#       build/default/tone.mq, tone.svg and tone.png
#
# Chromium (the Debian package `chromium`) is installed with apt-get when it
# is missing. Neither the tests nor CI need it.
set -euo pipefail
# Paths given are taken from where the script is run, before it moves to the
# repository's root.
if [ $# -eq 2 ]; then
  set -- "$(realpath "$1")" "$(realpath -m "$2")"
fi
cd "$(dirname "$0")/.."

if [ $# -eq 0 ]; then
  if [ ! -x build/default/src/mqdump ] || [ ! -x build/default/src/trackweld ]; then
    cmake --preset default >/dev/null
    cmake --build --preset default >/dev/null
  fi
  SOURCE_DATE_EPOCH=0 build/default/src/trackweld examples/tone.sdif examples/tone.head build/default/tone.mq >/dev/null
  build/default/src/mqdump --svg build/default/tone.svg build/default/tone.mq
  set -- build/default/tone.svg build/default/tone.png
fi
if [ $# -ne 2 ]; then
  echo "usage: $0 [IN.svg OUT.png]" >&2
  exit 2
fi
svg=$(realpath "$1")
png=$(realpath -m "$2")

if ! command -v chromium >/dev/null 2>&1; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y chromium
fi

# The picture's own size, from the width and height of its <svg> element.
size=$(grep -o -m1 '<svg[^>]*>' "$svg" | sed -E 's/.*width="([0-9]+)" height="([0-9]+)".*/\1,\2/')
case "$size" in
  *[!0-9,]* | '') size=1200,720 ;;
esac

profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
sandbox=()
if [ "$(id -u)" -eq 0 ]; then
  sandbox=(--no-sandbox)   # Chromium refuses to run as root with its sandbox
fi
chromium "${sandbox[@]}" --headless --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$profile" --hide-scrollbars --window-size="$size" \
  --screenshot="$png" "file://$svg" 2>/dev/null
echo "$png"
