#!/usr/bin/env bash
# Installs from Debian what the benchmark over real recordings
# (bench/real_sounds.sh) uses besides the build: the recordings
# (sonic-pi-samples, fluid-soundfont-gm rendered by fluidsynth, espeak-ng's
# voices), the other analysers (Csound's hetro and ATS: csound,
# csound-utils) and sox. Only the missing packages are installed, through
# install-deps.sh; without root or a password-less sudo it prints the
# `sudo apt-get install ...` line to run. The benchmark runs without any of
# them but sox, and names what it leaves out.
set -euo pipefail
exec bash "$(dirname "$0")/install-deps.sh" sonic-pi-samples fluid-soundfont-gm fluidsynth espeak-ng csound csound-utils sox
