#!/usr/bin/env bash
# Peak resident memory of every mqdump form on two large MQ files: the
# conversion of a 20,000-frame, 300-partial synthetic analysis (about 80 MB)
# and of one ten times as long (about 800 MB), with the size of the SVG
# picture and of the exported SDIF file. mqdump streams its records, so the
# peak stays the same for both files: under 32 MB for every form, under
# 64 MB for --svg, whose picture stays a few megabytes.
#
#   bash bench/mqdump_memory.sh [--render]
#
# --render also renders both pictures with scripts/render-svg.sh (headless
# Chromium) and prints how long that took. The files are made in a
# temporary directory under $TMPDIR (about 1.8 GB at the peak) and removed
# afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
render=0
[ "${1:-}" = "--render" ] && render=1

if [ ! -x /usr/bin/time ]; then
  echo "GNU time is missing: apt-get install time (or bash fuzz/ensure_tools.sh)" >&2
  exit 1
fi
cmake --preset default >/dev/null
cmake --build --preset default --target trackweld mqdump make_sdif >/dev/null
bin=build/default
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source bench/make_mq.sh

# Peak resident KB of one mqdump run; its standard output is thrown away.
peak_kb() {
  /usr/bin/time -f %M -o "$work/peak" "$bin/src/mqdump" "$@" >/dev/null || true
  tail -1 "$work/peak"
}

status=0
make_mq 20000 large
make_mq 200000 larger
for name in large larger; do
  mq="$work/$name.mq"
  echo "$name.mq: $(stat -c %s "$mq") bytes"
  for form in "" --header --stats --check --csv --json "--check --json" "--svg $work/$name.svg" \
    "--sdif $work/$name.sdif"; do
    # shellcheck disable=SC2086  # the form is split into its words on purpose
    kb=$(peak_kb $form "$mq")
    label=${form:-"(dump)"}
    label=${label%% "$work"/*}
    printf '  %-16s peak %6d KB\n' "$label" "$kb"
    limit=32768
    case "$form" in --svg*) limit=65536 ;; esac
    if [ "$kb" -gt "$limit" ]; then
      echo "  $label exceeds $((limit / 1024)) MB" >&2
      status=1
    fi
  done
  echo "  picture $(stat -c %s "$work/$name.svg") bytes, SDIF $(stat -c %s "$work/$name.sdif") bytes"
  if [ "$name" = large ]; then
    # Records 0 to 830 hold about 249,000 links, the most a picture draws
    # link by link.
    kb=$(peak_kb --svg "$work/every_link.svg" --frames 0:830 "$mq")
    echo "  --svg --frames 0:830 (every link drawn): peak $kb KB, picture $(stat -c %s "$work/every_link.svg") bytes"
  fi
  rm "$work/$name.sdif"
  if [ "$render" -eq 1 ]; then
    start=$(date +%s%N)
    bash scripts/render-svg.sh "$work/$name.svg" "$work/$name.png" >/dev/null
    ms=$((($(date +%s%N) - start) / 1000000))
    echo "  rendered by Chromium in $((ms / 1000)).$(printf %03d $((ms % 1000))) s"
  fi
done
exit "$status"
