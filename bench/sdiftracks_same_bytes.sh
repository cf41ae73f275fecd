#!/usr/bin/env bash
# Whether two sdiftracks builds write the same: every SDIF fixture of the
# tests and a few made files (RBEP of many and of few partials, dense and
# harmonic 1TRC, 1TRC off the grid), each plain, with --info and under a
# set of options; the output bytes, standard output, standard error and exit
# status of the two builds compared. Paths in the messages are the same for
# both, as each build runs in a directory of its own on the same names.
#
#     bash bench/sdiftracks_same_bytes.sh OLD_SDIFTRACKS NEW_SDIFTRACKS
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: bash bench/sdiftracks_same_bytes.sh OLD_SDIFTRACKS NEW_SDIFTRACKS" >&2
  exit 2
fi
old=$(realpath "$1")
new=$(realpath "$2")
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target make_rbep make_sdif >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/old" "$work/new"
find tests/fixtures -name '*.sdif' | while read -r f; do cp "$f" "$work/in/$(echo "$f" | tr / _)"; done
build/default/bench/make_rbep 20 300 "$work/in/rbep_dense.sdif"
build/default/bench/make_rbep 3 7 "$work/in/rbep_few.sdif"
build/default/bench/make_sdif --spectrum dense --frames 600 --partials 120 --start 0.0058 "$work/in/dense_clean.sdif"
build/default/bench/make_sdif --spectrum harmonic --frames 600 --partials 120 "$work/in/harmonic.sdif"
build/default/bench/make_sdif --spectrum inharmonic --frames 500 --partials 80 --hop 0.0058 --start 0.013 \
  --matrices 2 "$work/in/inharmonic_off_grid.sdif"

# Runs a command in the directory of one build, keeping what it says and
# its exit status, whatever that is.
run_in() {
  local side=$1
  shift
  (
    cd "$work/$side"
    set +e
    "$@" >stdout 2>stderr
    echo $? >status
  )
}

option_sets=("" "--hop 0.005" "--hop 0.0031" "--hop 0.023" "--min-freq 300" "--min-amp -40"
  "--hop 0.007 --min-freq 150 --min-amp -30" "--stream 1" "--info")
runs=0
differences=0
for f in "$work"/in/*.sdif; do
  for options in "${option_sets[@]}"; do
    for side in old new; do
      binary=$old
      [ "$side" = new ] && binary=$new
      rm -f "$work/$side/out.sdif"
      if [ "$options" = --info ]; then
        run_in "$side" "$binary" --info "../in/$(basename "$f")"
      else
        # shellcheck disable=SC2086
        run_in "$side" "$binary" $options "../in/$(basename "$f")" out.sdif
      fi
    done
    runs=$((runs + 1))
    for part in stdout stderr status; do
      if ! cmp -s "$work/old/$part" "$work/new/$part"; then
        echo "differ in $part: $(basename "$f") ${options:-(plain)}"
        differences=$((differences + 1))
      fi
    done
    if [ -e "$work/old/out.sdif" ] || [ -e "$work/new/out.sdif" ]; then
      if ! cmp -s "$work/old/out.sdif" "$work/new/out.sdif"; then
        echo "differ in output: $(basename "$f") ${options:-(plain)}"
        differences=$((differences + 1))
      fi
    fi
  done
done
echo "$runs runs of each build, $differences differences"
[ "$differences" -eq 0 ]
