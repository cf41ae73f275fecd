#!/usr/bin/env bash
# Installs from Debian what building and testing the tools needs, only the
# packages that are missing.
#
#   install-deps.sh            the build with its tests: the compiler and
#                              CMake, libsndfile (the sound files of mqsynth
#                              and mqanalyze), FFTW3 (mqanalyze's spectra),
#                              nlohmann's JSON library (mqdump --json),
#                              GoogleTest and python3 (the mutation check
#                              and the fault campaign); besides, where they
#                              can be had,
#                              mandoc and man-db (the manual pages' checks),
#                              the tools CPack's Debian package uses,
#                              Chromium with Node.js and npm (the browser
#                              test of mqdump --html), and sox and Csound's
#                              utilities (the examples of the README and the
#                              manual pages that use them)
#   install-deps.sh --build    the build without tests: the compiler, CMake,
#                              libsndfile, FFTW3 and the JSON library only
#   install-deps.sh PACKAGE... those packages (the way fuzz/ensure_tools.sh
#                              installs the fuzzing tools)
#
# As root, or where sudo needs no password, the missing packages are
# installed with apt-get. Otherwise nothing is installed: the one
# `sudo apt-get install ...` line to run is printed, and the script goes on
# (exit status 0) when only packages that what was asked can do without are
# missing, and stops (exit status 1) when a needed one is.
set -euo pipefail

name=install-deps.sh
build=(g++ cmake make pkg-config libsndfile1-dev nlohmann-json3-dev libfftw3-dev)
needed=()
optional=()
case "${1-}" in
  '')
    needed=("${build[@]}" libgtest-dev libgmock-dev python3)
    optional=(mandoc man-db dpkg-dev file chromium sox csound-utils)
    # Node.js may come from elsewhere than Debian: only its absence counts.
    command -v node >/dev/null || optional+=(nodejs)
    command -v npm >/dev/null || optional+=(npm)
    ;;
  --build)
    [ $# -eq 1 ] || { echo "usage: $name [--build | PACKAGE...]" >&2; exit 2; }
    needed=("${build[@]}")
    ;;
  -*)
    echo "usage: $name [--build | PACKAGE...]" >&2
    exit 2
    ;;
  *)
    needed=("$@")
    ;;
esac

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}
missing_needed=()
missing_optional=()
for p in "${needed[@]}"; do
  installed "$p" || missing_needed+=("$p")
done
for p in "${optional[@]}"; do
  installed "$p" || missing_optional+=("$p")
done
missing=("${missing_needed[@]}" "${missing_optional[@]}")
[ ${#missing[@]} -eq 0 ] && exit 0

run_as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    run_as_root=(sudo -n)
  else
    # No way to install: say what to run, and go on if the rest can.
    echo "$name: missing Debian packages: ${missing[*]}" >&2
    echo "$name: to install them, run:" >&2
    echo "    sudo apt-get install ${missing[*]}" >&2
    if [ ${#missing_needed[@]} -gt 0 ]; then
      echo "$name: cannot go on without ${missing_needed[*]}" >&2
      only_tests=${#optional[@]}
      for p in "${missing_needed[@]}"; do
        case "$p" in libgtest-dev | libgmock-dev | python3) ;; *) only_tests=0 ;; esac
      done
      if [ "$only_tests" -ne 0 ]; then
        echo "$name: only the tests need them; the build without tests needs what \`$name --build\` asks for" >&2
      fi
      exit 1
    fi
    for p in "${missing_optional[@]}"; do
      case "$p" in
        mandoc | man-db) echo "$name: going on without $p: the tests leave out the manual pages' checks" >&2 ;;
        chromium | nodejs | npm) echo "$name: going on without $p: the tests leave out the browser test" >&2 ;;
        *) echo "$name: going on without $p: cpack cannot make the Debian package" >&2 ;;
      esac
    done
    exit 0
  fi
fi

echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${run_as_root[@]}" apt-get update -q
"${run_as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
