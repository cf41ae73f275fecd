#!/usr/bin/env bash
# Peak resident memory of a conversion against the input's length: the
# hetro fixture, and the same frames repeated 10 and 100 times, converted by
# the ordinary build. The peak is bounded by the frames held at once, not by
# the file, so it must stay the same within noise (here 10% and 256 KB).
set -euo pipefail
cd "$(dirname "$0")/.."
binary=build/default/src/trackweld
if [ ! -x "$binary" ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target trackweld >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
c++ -std=c++17 -O2 -o "$work/repeat_sdif" bench/repeat_sdif.cpp

peak_kb() {
  /usr/bin/time -f %M -o "$work/peak" "$binary" "$1" examples/tone.head "$work/out.mq" >/dev/null
  cat "$work/peak"
}

base=""
status=0
for count in 1 10 100; do
  "$work/repeat_sdif" tests/fixtures/hetro_tone.sdif "$count" "$work/in.sdif"
  kb=$(peak_kb "$work/in.sdif")
  echo "input $(stat -c %s "$work/in.sdif") bytes ($count x):" \
    "output $(stat -c %s "$work/out.mq") bytes, peak resident $kb KB"
  base=${base:-$kb}
  if [ "$kb" -gt $((base + base / 10 + 256)) ]; then
    echo "peak memory grows with the input: $kb KB against $base KB" >&2
    status=1
  fi
done
exit "$status"
