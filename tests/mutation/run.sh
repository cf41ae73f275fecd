#!/usr/bin/env bash
# The mutation check of the linking's rules: applies each mutation of
# mutations.txt to a copy of the tree, builds the linking's unit tests and
# runs them, and requires every mutation to make some test fail. Prints one
# line per mutation with the tests that failed; exits 1 when a mutation
# survives or does not apply.
#
#     tests/mutation/run.sh [--list FILE] [--keep]
#
# The copy is built with clang at -O1 (the converter's GCC build links with
# whole-program optimisation, slow to relink for every mutation).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
list="$here/mutations.txt"
keep=0
quick=0
while [ $# -gt 0 ]; do
  case "$1" in
    --list) list="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    --quick) quick=1; shift ;;
    *) echo "usage: $0 [--list FILE] [--keep] [--quick]" >&2; exit 2 ;;
  esac
done
compiler="${MUTATION_CXX:-$(command -v clang++ || command -v g++)}"
tests=(linking_rules_tests linking_tests differential_tests)

work="$(mktemp -d "${TMPDIR:-/tmp}/trackweld-mutation.XXXXXX")"
cleanup() { [ "$keep" -eq 1 ] || rm -rf "$work"; }
trap cleanup EXIT

# The tree as it stands, committed or not, without build folders.
(cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 tar -cf - 2>/dev/null) |
  (mkdir -p "$work/tree" && tar -xf - -C "$work/tree")
cmake -S "$work/tree" -B "$work/build" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g0" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }

failing_tests() {   # the failing tests of one test program, one a line
  "$work/build/tests/$1" --gtest_brief=1 2>&1 | sed -n 's/^\[  FAILED  \] \([^ ,]*\).*/\1/p' | sort -u || true
}

build_and_test() {   # prints the failing tests, one a line; "BUILD FAILED" when it does not build
  if [ "$quick" -eq 1 ]; then
    for t in "${tests[@]}"; do
      if ! cmake --build "$work/build" -j"${JOBS:-6}" --target "$t" >"$work/build.log" 2>&1; then
        echo "BUILD FAILED"
        return
      fi
      failed="$(failing_tests "$t")"
      if [ -n "$failed" ]; then
        echo "$failed"
        return
      fi
    done
    return
  fi
  if ! cmake --build "$work/build" -j"${JOBS:-6}" --target "${tests[@]}" >"$work/build.log" 2>&1; then
    echo "BUILD FAILED"
    return
  fi
  for t in "${tests[@]}"; do
    failing_tests "$t"
  done
}

start=$(date +%s)
quick_asked=$quick
quick=0   # the unmutated tree runs every program
clean="$(build_and_test)"
quick=$quick_asked
if [ -n "$clean" ]; then
  echo "the unmutated tree fails:"; echo "$clean"; exit 1
fi

status=0
names=$(grep -v '^\s*#' "$list" | grep -v '^\s*$' | cut -d'|' -f1 | sed 's/[[:space:]]*$//' | awk '!seen[$0]++')
printf '%-24s %s\n' "mutation" "failing tests"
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
    [ -f "$path.orig" ] || cp "$path" "$path.orig"
    touched+=("$path")
    if ! python3 - "$path" "$from" "$to" <<'PY'
import re, sys
path, old, new = sys.argv[1:4]
text = open(path).read()
pattern = re.compile(r"\s+".join(re.escape(part) for part in old.split()))
if len(pattern.findall(text)) != 1:
    sys.exit(1)
open(path, "w").write(pattern.sub(lambda m: new, text))
PY
    then
      applied=0
      echo "$name: the text does not occur once in $file" >&2
    fi
  done < <(grep -v '^\s*#' "$list" | grep -v '^\s*$')
  if [ "$applied" -eq 1 ]; then
    failed="$(build_and_test)"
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
  printf '%-24s %s\n' "$name" "$(echo "$failed" | sed 's|^Rules/LinkingRule.GivesTheLinksExpected/|rule:|; s|^Rules/LinkNumberingOnAPath.CountsEveryNodeOfTheNextList/|rule:|' | paste -sd' ')"
done
echo "($(( $(date +%s) - start )) s)"
exit $status
