#!/usr/bin/env bash
# Installs from Debian what building and testing the tools needs, only the
# packages that are missing: the compiler and CMake, GoogleTest, libsndfile
# (mqsynth's and mqanalyze's sound files), FFTW (mqanalyze's spectra),
# nlohmann's JSON library (mqdump --json), mandoc
# (the manual pages' check) and the tools CPack's Debian package uses.
# Given package names as arguments, it installs those instead (the way
# fuzz/ensure_tools.sh installs the fuzzing tools).
set -euo pipefail

packages=(g++ cmake make pkg-config libgtest-dev libgmock-dev libsndfile1-dev libfftw3-dev nlohmann-json3-dev mandoc man-db dpkg-dev file)
[ $# -gt 0 ] && packages=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
run_as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    run_as_root=(sudo -n)
  else
    echo "missing ${missing[*]}: install them with apt-get as root" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
"${run_as_root[@]}" apt-get update -q
"${run_as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
