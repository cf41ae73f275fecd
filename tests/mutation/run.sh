#!/usr/bin/env bash
# The mutation check: applies each mutation of the lists in this folder (one
# list a tool or subsystem: linking.txt, mqsynth.txt, ...) to a copy of the
# tree, builds the list's test programs and runs them, and requires every
# mutation to make some test fail. Prints one line per mutation with the
# tests that failed; exits 1 when a mutation survives or does not apply.
#
#     tests/mutation/run.sh [--list FILE]... [--keep] [--quick]
#
# A list holds comment lines (#), one line "tests: PROGRAM[:FILTER] ..."
# naming the test programs of tests/ that judge it (FILTER, a gtest filter,
# limits a program to some of its tests), and one line per mutation part:
#     name | file | text | replacement
# The lines of one name are applied together. The text must occur exactly
# once in its file; runs of white space in it match any white space.
#
# --quick stops at the first test program that fails, for each mutation. A
# test program that runs longer than MUTATION_TIMEOUT seconds (600) is
# stopped, and named with the status 137 of its stop.
# Without --list every list of this folder runs. The copy is built with
# clang at -O1 (the GCC build links with whole-program optimisation, slow to
# relink for every mutation).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
lists=()
keep=0
quick=0
while [ $# -gt 0 ]; do
  case "$1" in
    --list) lists+=("$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"); shift 2 ;;
    --keep) keep=1; shift ;;
    --quick) quick=1; shift ;;
    *) echo "usage: $0 [--list FILE]... [--keep] [--quick]" >&2; exit 2 ;;
  esac
done
[ "${#lists[@]}" -gt 0 ] || lists=("$here"/*.txt)
compiler="${MUTATION_CXX:-$(command -v clang++ || command -v g++)}"

work="$(mktemp -d "${TMPDIR:-/tmp}/trackweld-mutation.XXXXXX")"
cleanup() { [ "$keep" -eq 1 ] || rm -rf "$work"; }
trap cleanup EXIT

# The tree as it stands, committed or not, without build folders.
(cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 tar -cf - 2>/dev/null) |
  (mkdir -p "$work/tree" && tar -xf - -C "$work/tree")
cmake -S "$work/tree" -B "$work/build" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g0" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }

list_lines() {   # the list's lines that are neither comments nor blank
  grep -v '^\s*#' "$1" | grep -v '^\s*$' || true
}

list_tests() {   # the list's test programs, PROGRAM[:FILTER] one a line
  list_lines "$1" | sed -n 's/^tests:[[:space:]]*//p' | tr -s ' \t' '\n' | sed '/^$/d'
}

# The devices the tests write to. A mutation of the output policy may take
# one for a file to replace: each is checked after every test program, made
# anew when root can, and the mutation named for it.
devices_intact() {   # prints the devices that are no longer character devices
  local d minor
  for d in /dev/null /dev/full /dev/zero; do
    [ -c "$d" ] && continue
    echo "$d"
    case "$d" in
      /dev/null) minor=3 ;; /dev/full) minor=7 ;; *) minor=5 ;;
    esac
    [ "$(id -u)" -ne 0 ] || { rm -f "$d" && mknod -m 666 "$d" c 1 "$minor"; }
  done
}

failing_tests() {   # the failing tests of one PROGRAM[:FILTER], one a line;
                    # a program that ends badly with no failed test (a
                    # crash, an abort) is named with its status
  local program="${1%%:*}" filter="*" status=0 failed
  [ "$program" = "$1" ] || filter="${1#*:}"
  timeout --signal=KILL "${MUTATION_TIMEOUT:-600}" "$work/build/tests/$program" --gtest_brief=1 \
    --gtest_filter="$filter" >"$work/test.log" 2>&1 || status=$?
  failed="$(sed -n 's/^\[  FAILED  \] \([^ ,]*\).*/\1/p' "$work/test.log" | sort -u)"
  for device in $(devices_intact); do
    echo "DEVICE $device REPLACED" >&2
    failed="$(printf '%s\n%s' "$failed" "$program:replaced-$device" | sed '/^$/d')"
  done
  if [ -n "$failed" ]; then
    echo "$failed"
  elif [ "$status" -ne 0 ]; then
    echo "$program:ended-with-status-$status"
  fi
}

build_and_test() {   # $1 1 to stop at the first failing program, then the
                     # programs; prints the failing tests, "BUILD FAILED"
                     # when they do not build
  local stop="$1"; shift
  local t failed
  for t in "$@"; do
    if ! cmake --build "$work/build" -j"${JOBS:-6}" --target "${t%%:*}" >"$work/build.log" 2>&1; then
      echo "BUILD FAILED"
      return 0
    fi
    failed="$(failing_tests "$t")"
    if [ -n "$failed" ]; then
      echo "$failed"
      [ "$stop" -eq 0 ] || return 0
    fi
  done
}

apply_part() {   # file, text, replacement: 0 when the text occurred once
  python3 - "$1" "$2" "$3" <<'PY'
import re, sys
path, old, new = sys.argv[1:4]
text = open(path).read()
pattern = re.compile(r"\s+".join(re.escape(part) for part in old.split()))
if len(pattern.findall(text)) != 1:
    sys.exit(1)
open(path, "w").write(pattern.sub(lambda m: new, text))
PY
}

start=$(date +%s)
status=0
for list in "${lists[@]}"; do
  mapfile -t tests < <(list_tests "$list")
  if [ "${#tests[@]}" -eq 0 ]; then
    echo "$list: no tests: line" >&2; exit 1
  fi
  echo "== $(basename "$list" .txt): ${tests[*]}"
  clean="$(build_and_test 0 "${tests[@]}")"
  if [ -n "$clean" ]; then
    echo "the unmutated tree fails:"; echo "$clean"; exit 1
  fi
  names=$(list_lines "$list" | grep -v '^tests:' | cut -d'|' -f1 | sed 's/[[:space:]]*$//' | awk '!seen[$0]++')
  printf '%-28s %s\n' "mutation" "failing tests"
  for name in $names; do
    applied=1
    touched=()
    while IFS='|' read -r n file from to; do
      n="$(echo "$n" | sed 's/[[:space:]]*$//')"
      [ "$n" = "$name" ] || continue
      file="$(echo "$file" | xargs)"
      from="$(echo "$from" | sed 's/^ //; s/ $//')"
      to="$(echo "$to" | sed 's/^ //; s/ $//')"
      path="$work/tree/$file"
      if [ ! -f "$path" ]; then
        applied=0; echo "$name: no file $file" >&2; continue
      fi
      [ -f "$path.orig" ] || cp "$path" "$path.orig"
      touched+=("$path")
      if ! apply_part "$path" "$from" "$to"; then
        applied=0
        echo "$name: the text does not occur once in $file" >&2
      fi
    done < <(list_lines "$list" | grep -v '^tests:')
    if [ "$applied" -eq 1 ]; then
      failed="$(build_and_test "$quick" "${tests[@]}")"
    else
      failed="NOT APPLIED"
    fi
    # Restored with a new time, so that the next build sees the change.
    for path in "${touched[@]}"; do
      if [ -f "$path.orig" ]; then
        mv "$path.orig" "$path"
        touch "$path"
      fi
    done
    if [ -z "$failed" ] || [ "$failed" = "NOT APPLIED" ] || [ "$failed" = "BUILD FAILED" ]; then
      status=1
      [ -n "$failed" ] || failed="SURVIVED"
    fi
    printf '%-28s %s\n' "$name" "$(echo "$failed" | sed 's|^Rules/LinkingRule.GivesTheLinksExpected/|rule:|; s|^Rules/LinkNumberingOnAPath.CountsEveryNodeOfTheNextList/|rule:|' | paste -sd' ')"
  done
done
echo "($(( $(date +%s) - start )) s)"
exit $status
