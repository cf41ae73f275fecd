#!/usr/bin/env bash
# Installs the Debian packages that fuzzing and the memory checks need, only
# those that are missing: clang with its libFuzzer runtime, AFL++, valgrind
# and GNU time, through scripts/install-deps.sh.
set -euo pipefail

missing=()
command -v clang++ >/dev/null || missing+=(clang)
{ command -v afl-fuzz && command -v afl-clang-fast++; } >/dev/null || missing+=(afl++)
command -v valgrind >/dev/null || missing+=(valgrind)
[ -x /usr/bin/time ] || missing+=(time)

# The libFuzzer runtime comes apart from clang: a trivial target must link.
fuzzer_links() {
  local dir
  dir=$(mktemp -d)
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }' >"$dir/t.cpp"
  clang++ -fsanitize=fuzzer "$dir/t.cpp" -o "$dir/t" >/dev/null 2>&1
  local status=$?
  rm -rf "$dir"
  return $status
}
if command -v clang++ >/dev/null && ! fuzzer_links; then
  missing+=(libclang-rt-dev)
elif ! command -v clang++ >/dev/null; then
  missing+=(libclang-rt-dev)
fi

[ ${#missing[@]} -eq 0 ] && exit 0
exec bash "$(dirname "${BASH_SOURCE[0]}")/../scripts/install-deps.sh" "${missing[@]}"
