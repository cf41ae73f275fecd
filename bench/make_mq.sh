# shellcheck shell=bash
# shellcheck disable=SC2154   # bin and work are the sourcing script's
# Sourced by the benchmark scripts. make_mq FRAMES NAME converts a synthetic
# analysis of FRAMES frames of 300 partials into $work/NAME.mq with the
# build in $bin, the SDIF file removed once converted.
make_mq() {
  "$bin/bench/make_sdif" --frames "$1" --partials 300 "$work/$2.sdif"
  SOURCE_DATE_EPOCH=0 "$bin/src/trackweld" "$work/$2.sdif" examples/tone.head "$work/$2.mq" >/dev/null
  rm "$work/$2.sdif"
}
