#!/usr/bin/env bash
# Renders an SVG picture drawn by `mqdump --svg` to a PNG with headless
# Chromium, to look at a picture where no browser window can be opened.
#
#   scripts/render-svg.sh IN.svg OUT.png     render one picture (both paths
#                                            relative to the current directory)
#   scripts/render-svg.sh                    convert the example
#       (examples/tone.sdif and examples/tone.head), draw it and render it:
#       build/default/tone.mq, tone.svg and tone.png
#
# Chromium (the Debian package `chromium`) is installed with apt-get when it
# is missing and the script runs as root; anyone else is given the line to
# install it with. Neither the tests nor CI need it.
set -euo pipefail

if [ $# -ne 0 ] && [ $# -ne 2 ]; then
  echo "usage: $0 [IN.svg OUT.png]" >&2
  exit 2
fi

# Chromium is installed as root; anyone else is told what to install.
if ! command -v chromium >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends chromium </dev/null
  else
    echo "$0: needs Chromium, Debian's package chromium; install it with:" >&2
    echo "    sudo apt-get install chromium" >&2
    exit 1
  fi
fi

# Both paths are the caller's: resolved against the directory the script is
# run from, before anything else happens.
if [ $# -eq 2 ]; then
  svg=$(realpath -m -- "$1")
  png=$(realpath -m -- "$2")
else
  # The example lives in the source tree around this script; an installed
  # copy (share/trackweld/) has none.
  root=$(realpath -- "$(dirname -- "$0")/..")
  if [ ! -f "$root/examples/tone.sdif" ] || [ ! -f "$root/CMakePresets.json" ]; then
    echo "usage: $0 IN.svg OUT.png   (the example needs the source tree)" >&2
    exit 2
  fi
  cd "$root"
  if [ ! -x build/default/src/mqdump ] || [ ! -x build/default/src/trackweld ]; then
    cmake --preset default >/dev/null
    cmake --build --preset default >/dev/null
  fi
  SOURCE_DATE_EPOCH=0 build/default/src/trackweld examples/tone.sdif examples/tone.head build/default/tone.mq >/dev/null
  build/default/src/mqdump --svg build/default/tone.svg build/default/tone.mq
  svg=$root/build/default/tone.svg
  png=$root/build/default/tone.png
fi
if [ ! -f "$svg" ]; then
  echo "$0: no such SVG file: $1" >&2
  exit 2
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
