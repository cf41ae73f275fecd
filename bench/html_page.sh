#!/usr/bin/env bash
# The --html pages of two conversions (20,000 and 100,000 frames of 300
# partials, about 80 and 400 MB of MQ data), each without and with --sound
# (mqsynth --no-phase's rendering of the file, 116 and 580 s): mqdump's
# time and peak memory against the floor of its own work (`mqdump --stats`,
# one pass over the records; the page takes three), the page's size against
# its 16 MB, and in headless Chromium the time from opening the page to its
# first drawing, the time of a zoom's redrawing and the first sound after
# space, against their bounds of 2 s, 100 ms and 200 ms. The same for the
# page of records 0 to 830 of the first (about 249,000 links, every peak
# held). Each timed run writes a new page.
#
#   bash bench/html_page.sh [--larger]
#
# --larger also makes a ten times longer conversion (about 800 MB) and
# shows that mqdump's memory and the page's size stay the same. Needs
# node, npm and Chromium (tests/browser/run.sh installs puppeteer-core into
# the build folder; it is run here when missing). The files are made in a
# temporary directory under $TMPDIR and removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
larger=0
[ "${1:-}" = "--larger" ] && larger=1
if [ ! -x /usr/bin/time ]; then
  echo "GNU time is missing: apt-get install time" >&2
  exit 1
fi
cmake --preset default >/dev/null
cmake --build --preset default --target trackweld mqdump mqsynth mqedit make_sdif browser_fixtures >/dev/null
bin=build/default
modules=$bin/tests/browser/node_modules
if [ ! -d "$modules/puppeteer-core" ]; then
  bash tests/browser/run.sh "$bin/tests/browser" "$bin/src/mqdump" "$bin/tests/browser_fixtures" \
    "$bin/src/mqsynth" "$bin/src/mqedit" >/dev/null || true
fi
if [ ! -d "$modules/puppeteer-core" ]; then
  echo "puppeteer-core could not be installed (node, npm or the registry missing)" >&2
  exit 1
fi
chromium=${CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source bench/make_mq.sh

# Seconds and peak KB of one mqdump run, standard output thrown away.
timed() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$bin/src/mqdump" "$@" >/dev/null
  tail -1 "$work/time"
}

status=0
pages=()
names=(large huge)
make_mq 20000 large
make_mq 100000 huge
if [ "$larger" -eq 1 ]; then
  make_mq 200000 larger
  names+=(larger)
fi
for name in "${names[@]}"; do
  mq="$work/$name.mq"
  echo "$name.mq: $(stat -c %s "$mq") bytes"
  read -r floor_s floor_kb < <(timed --stats "$mq")
  echo "  --stats (floor):        ${floor_s} s, peak ${floor_kb} KB"
  "$bin/src/mqsynth" --no-phase "$mq" "$work/$name.wav" >/dev/null
  for sound in "" "$work/$name.wav"; do
    page=$name${sound:+-sound}
    for run in 1 2 3; do
      rm -f "$work/$page"-*.html
      read -r s kb < <(timed --html "$work/$page-$run.html" ${sound:+--sound "$sound"} "$mq")
    done
    size=$(stat -c %s "$work/$page-3.html")
    echo "  --html${sound:+ --sound}:$( [ -z "$sound" ] && echo '        ' ) ${s} s, peak ${kb} KB, page ${size} bytes"
    if [ "$kb" -gt 65536 ]; then
      echo "  --html exceeds 64 MB of memory" >&2
      status=1
    fi
    if [ "$size" -gt 16777216 ]; then
      echo "  the page exceeds 16 MB" >&2
      status=1
    fi
    cp "$work/$page-3.html" "$work/$page.html"
    pages+=("$work/$page.html")
  done
  rm "$work/$name.wav"
  if [ "$name" = large ]; then
    read -r s kb < <(timed --html "$work/every_peak.html" --frames 0:830 "$mq")
    echo "  --html --frames 0:830:  ${s} s, peak ${kb} KB, page $(stat -c %s "$work/every_peak.html") bytes"
    pages+=("$work/every_peak.html")
  fi
  rm "$mq"
done
CHROMIUM=$chromium NODE_PATH=$modules node bench/html_page.js "${pages[@]}" || status=1
exit "$status"
