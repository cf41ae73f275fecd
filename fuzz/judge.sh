#!/usr/bin/env bash
# fuzz/judge.sh [target...]
# Runs every input that AFL++ kept for the afl targets named (all that have a
# queue by default) through the sanitizer build's program, with the target's
# arguments, and judges how each run ends: within 10 s, with no sanitizer
# report, with exit status 0 or 2 (and 1 for the verdict of --check; the
# converter: 0 or 1), and a failure of status 2 says why on standard error in
# a message beginning "PROGRAM: " (the converter's messages are judged by the
# sweep tests' corpus judge). Leaks count on every run,
# except the converter's failed runs, which end at once holding their frames.
# Needs the sanitizer build of the programs (cmake --preset sanitize).
set -euo pipefail
cd "$(dirname "$0")/.."
source fuzz/common.sh

# One input: prints what is wrong with its run, or nothing.
judge_input() {
  local name=$1 input=$2 program arguments word own command=() status err
  read -r _ _ _ _ program arguments <<<"$(target_line afl "$name")"
  own=$(mktemp -d)
  command=("$(program_in build/sanitize "$program")")
  for word in $arguments; do
    case $word in
      @@) command+=("$input") ;;
      OUT/*) command+=("$own/${word#OUT/}") ;;
      *) command+=("$word") ;;
    esac
  done
  run() {
    status=0
    ASAN_OPTIONS="detect_leaks=$1:exitcode=99" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=99" \
      timeout 10 "${command[@]}" >/dev/null 2>"$own/err" || status=$?
    err=$(cat "$own/err")
  }
  run 1
  if [ "$program" = trackweld ] && [ "$status" -ne 0 ] && grep -q LeakSanitizer <<<"$err"; then
    run 0
  fi
  rm -rf "$own"
  # The exit statuses a run may end with: the converter's 0 and 1; the other
  # programs' 0 and 2, and 1 for a verdict of --check.
  local allowed="0 2"
  [ "$program" = trackweld ] && allowed="0 1"
  [[ " $arguments " = *" --check "* ]] && allowed="$allowed 1"
  local fault=
  if [ "$status" -eq 124 ]; then
    fault="did not end within 10 s"
  elif grep -qE 'Sanitizer|runtime error:' <<<"$err"; then
    fault="sanitizer report: $(grep -m 1 -E 'Sanitizer|runtime error:' <<<"$err")"
  elif [[ " $allowed " != *" $status "* ]]; then
    fault="exit status $status (standard error: ${err:0:200})"
  elif [ "$program" != trackweld ] && [ "$status" -eq 2 ] && [ "${err#"$program: "}" = "$err" ]; then
    fault="exit status 2 without a message beginning \"$program: \" (standard error: ${err:0:200})"
  fi
  [ -z "$fault" ] || echo "$name $input: $fault"
}

if [ "${1:-}" = --input ]; then
  judge_input "$2" "$3"
  exit 0
fi

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for name in $(target_lines afl | awk '{ print $2 }'); do
    [ -d "build/afl/out/$name" ] && names+=("$name")
  done
fi
failed=0
for name in "${names[@]}"; do
  read -r _ _ _ _ program _ <<<"$(target_line afl "$name")"
  if [ -z "$(program_in build/sanitize "$program")" ]; then
    echo "judge: no sanitizer build of $program for $name" >&2
    failed=1
    continue
  fi
  # Instances share entries: each distinct input is judged once.
  inputs=$(find build/afl/out/"$name"/*/queue -maxdepth 1 -type f -exec md5sum {} + | sort | uniq -w 32 | cut -c 35-)
  count=$(grep -c . <<<"$inputs" || true)
  faults=$(xargs -r -d '\n' -P "$FUZZ_JOBS" -n 1 bash fuzz/judge.sh --input "$name" <<<"$inputs")
  if [ -n "$faults" ]; then
    echo "$faults" | head -n 20 >&2
    echo "judge $name: $(grep -c . <<<"$faults") of $count kept inputs end badly" >&2
    failed=1
  else
    echo "judge $name: $count kept inputs end well"
  fi
done
exit "$failed"
