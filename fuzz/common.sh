# shellcheck shell=bash
# Shared by the fuzzing scripts (sourced, from the repository's root): the
# target list, the two fuzzing builds and the seeds.

FUZZ_JOBS=${FUZZ_JOBS:-6}   # processes at once, for the builds and the fuzzers

# The lines of fuzz/targets of one kind (libfuzzer or afl), as they stand.
target_lines() {
  awk -v kind="$1" '$1 == kind' fuzz/targets
}

# The line of the named target, or nothing.
target_line() {
  awk -v kind="$1" -v name="$2" '$1 == kind && $2 == name' fuzz/targets
}

# The libFuzzer targets and the seed maker, built with clang.
build_libfuzzer() {
  cmake -S fuzz -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build build/fuzz -j"$FUZZ_JOBS" >/dev/null
}

# Every program, built with AFL++ instrumentation and the sanitizers.
# The hot loops are built without their vector clones here: clang 14 with
# AFL++'s coverage pass aborts on mqanalyze's target_clones functions, and
# every clone computes the same bytes as the plain loop anyway.
build_afl() {
  AFL_USE_ASAN=1 AFL_USE_UBSAN=1 AFL_QUIET=1 CXX=afl-clang-fast++ \
    cmake -S . -B build/afl -DTRACKWELD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS=-DTRACKWELD_NO_CLONES >/dev/null
  AFL_USE_ASAN=1 AFL_USE_UBSAN=1 AFL_QUIET=1 cmake --build build/afl -j"$FUZZ_JOBS" >/dev/null
}

# The executable of a program in a build directory, or nothing when that
# build has none.
program_in() {
  find "$1" -type f -perm -u+x -name "$2" -not -path '*/CMakeFiles/*' 2>/dev/null | head -n 1
}

# Why a program cannot run a target's arguments, or nothing when it can:
# every --option must be named by the program's --help.
missing_options() {
  local path=$1 word help
  shift
  help=$("$path" --help 2>&1 || true)
  for word in "$@"; do
    case $word in
      --?*)
        word=${word%%=*}
        grep -qE -- "(^|[^-[:alnum:]])${word}([^-[:alnum:]]|\$)" <<<"$help" || echo "$word"
        ;;
    esac
  done
}

# Seeds in DIR/sdif, DIR/mq, DIR/head, DIR/wav and DIR/args: the seed
# makers' small files, the fixtures and the examples. Needs build_libfuzzer.
fill_seeds() {
  local dir=$1
  rm -rf "$dir"
  build/fuzz/make_seeds "$dir"
  build/fuzz/make_track_seeds "$dir/sdif"
  cp tests/fixtures/*.sdif tests/fixtures/field/*.sdif examples/*.sdif "$dir/sdif/"
  cp tests/fixtures/*.mq tests/fixtures/golden/*.mq tests/fixtures/field/*.mq "$dir/mq/"
  cp examples/*.head "$dir/head/"
}
