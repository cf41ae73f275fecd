#!/usr/bin/env bash
# The benchmark over real recordings: mqanalyze against Csound's hetro and
# ATS (atsa, rendered by Csound's ATSadd and ATSsinnoi) on a set of sounds
# nobody here made, every analysis through trackweld and mqsynth.
#
#   bash bench/real_sounds.sh [--rounds N] [--mqanalyze PATH] [--also PATH]...
#                             [--work DIR] [--no-sweep] [--no-speed]
#                             [--only NAME,...]
#
# --mqanalyze names the build measured (default: this tree's); each --also
# names another build timed in the same interleaved rounds, its modes
# labelled [2], [3], ..., so that builds are compared on the same load.
#
# The set (mono, 44.1 kHz, 16 bits, peak at -3 dBFS), built in the work
# directory: seven sonic-pi-samples (guitar, piano, bass, glass hum, choir,
# tabla loop, drum loop), violin, flute, trumpet and piano notes and
# phrases rendered by fluidsynth from FluidR3_GM.sf2 through MIDI files
# real_measure writes, and two espeak-ng voices whose pauses are set to
# digital silence. bash scripts/install-bench-deps.sh installs the packages;
# whatever is missing is named at the start and at the head of the tables,
# and the parts that need it are left out.
#
# For each sound: mqanalyze at its defaults and with --plain, hetro (its
# SDIF through sdiftracks), atsa with settings fitted to the sound; each
# through trackweld and mqsynth's default. Measured by real_measure over
# the interior after alignment: log-spectral distance, spectrogram SNR,
# waveform signal-to-error; the 20 ms before each attack on the plucked and
# struck sounds; the digital silence between words; the tracks of four
# sines with sox's dither; the speed against real time (interleaved rounds,
# every timed run writing a new file); the quality without --resolution
# against a sweep of fixed resolutions; mqsynth --residual on speech and
# the bass. The tables go to standard output and WORK/report.txt, the
# figures to WORK/summary.json, the raw lines to WORK/results.tsv.
set -euo pipefail

# The whole run is one function, read before it starts, so that editing
# this file during a run does not change the run.
main() {

top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build/default}
rounds=3
mqanalyze=
also=()
work=
sweep=1
speed=1
only=
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --mqanalyze) mqanalyze=$2; shift 2 ;;
    --also) also+=("$2"); shift 2 ;;
    --work) work=$2; shift 2 ;;
    --no-sweep) sweep=0; shift ;;
    --no-speed) speed=0; shift ;;
    --only) only=$2; shift 2 ;;
    *) echo "usage: real_sounds.sh [--rounds N] [--mqanalyze PATH] [--also PATH]... [--work DIR] [--no-sweep] [--no-speed] [--only NAME,...]" >&2; exit 2 ;;
  esac
done

cmake --build "$build" -j4 --target bench_real >/dev/null
tools=$build/src
measure=$build/bench/real_measure
mqanalyze=${mqanalyze:-$tools/mqanalyze}
[ -n "$work" ] || work=$(mktemp -d "${TMPDIR:-/tmp}/real-sounds-XXXXXX")
mkdir -p "$work/set" "$work/runs" "$work/timed"
results=$work/results.tsv
: >"$results"
echo "real_sounds: work directory $work; mqanalyze $mqanalyze"
for b in "${!also[@]}"; do
  echo "real_sounds: timed beside it, as [$((b + 2))]: ${also[$b]}"
done

samples=/usr/share/sonic-pi/samples
soundfont=/usr/share/sounds/sf2/FluidR3_GM.sf2
have() { command -v "$1" >/dev/null 2>&1; }
missing() {
  echo "real_sounds: MISSING $1: $2" >&2
  printf 'missing\t%s\n' "$1" >>"$results"
}
have sox || { echo "real_sounds: sox is needed to build the set: bash scripts/install-bench-deps.sh" >&2; exit 1; }
[ -d "$samples" ] || missing sonic-pi-samples "the seven samples are left out"
have fluidsynth || missing fluidsynth "the soundfont's notes and phrases are left out"
[ -f "$soundfont" ] || missing fluid-soundfont-gm "the soundfont's notes and phrases are left out"
have espeak-ng || missing espeak-ng "the voices (and the silence measure) are left out"
have csound || missing csound "hetro and ATS are left out"
have atsa || missing csound-utils "ATS (atsa) is left out"

# The set: one line a sound in WORK/sounds (name, kind, fundamental for
# hetro, lowest frequency for atsa); kinds: attack, steady, speech.
sounds=$work/sounds
: >"$sounds"
wanted() { [ -z "$only" ] || [[ ",$only," == *",$1,"* ]]; }
add_sound() {   # NAME KIND F0 ATS_LOWEST
  local d
  d=$(soxi -D "$work/set/$1.wav")
  printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" >>"$sounds"
  printf 'sound\t%s\t%s\t%s\n' "$1" "$2" "$d" >>"$results"
}
to_set() {   # IN NAME [sox effects...]
  local in=$1 name=$2
  shift 2
  sox -R -D "$in" -b 16 -c 1 "$work/set/$name.wav" rate 44100 "$@" norm -3
}
sample() {   # NAME FILE KIND F0 ATS_LOWEST
  wanted "$1" || return 0
  [ -f "$samples/$2.flac" ] || return 0
  to_set "$samples/$2.flac" "$1"
  add_sound "$1" "$3" "$4" "$5"
}
fluid() {   # NAME PROGRAM LENGTH KIND F0 ATS_LOWEST NOTE:START:LENGTH...
  local name=$1 program=$2 length=$3 kind=$4 f0=$5 lowest=$6
  shift 6
  wanted "$name" || return 0
  have fluidsynth && [ -f "$soundfont" ] || return 0
  "$measure" midi "$work/set/$name.mid" "$program" "$@"
  fluidsynth -ni -q -R 0 -C 0 -g 0.8 -r 44100 -F "$work/set/$name.raw.wav" "$soundfont" "$work/set/$name.mid" >/dev/null 2>&1
  to_set "$work/set/$name.raw.wav" "$name" trim 0 "$length"
  add_sound "$name" "$kind" "$f0" "$lowest"
}
voice() {   # NAME VOICE F0 ATS_LOWEST TEXT
  wanted "$1" || return 0
  have espeak-ng || return 0
  espeak-ng -v "$2" -s 150 -w "$work/set/$1.raw.wav" "$5"
  to_set "$work/set/$1.raw.wav" "$1.loud"
  "$measure" zero-pauses "$work/set/$1.loud.wav" "$work/set/$1.wav"
  add_sound "$1" speech "$3" "$4"
}

sample guitar guit_harmonics attack 165 100
sample ambi_piano ambi_piano attack 110 60
sample bass bass_woodsy_c steady 65 45
sample glass_hum ambi_glass_hum steady 330 200
sample choir ambi_choir steady 220 120
sample tabla loop_tabla attack 100 60
sample drums loop_amen attack 100 60
# GM programs from 0: violin 40, flute 73, trumpet 56, piano 0.
fluid violin_note 40 2.2 steady 392 240 67:0.1:1.8:90
fluid violin_phrase 40 3.0 steady 392 240 67:0.1:0.35 69:0.45:0.35 71:0.8:0.35 72:1.15:0.35 74:1.5:0.6 72:2.1:0.3 71:2.4:0.4
fluid flute_note 73 2.2 steady 523 320 72:0.1:1.8:90
fluid flute_phrase 73 3.0 steady 523 320 72:0.1:0.3 74:0.4:0.3 76:0.7:0.3 77:1.0:0.3 79:1.3:0.8 76:2.1:0.5
fluid trumpet_note 56 2.2 steady 233 140 58:0.1:1.8:100
fluid trumpet_phrase 56 3.0 steady 233 140 58:0.1:0.25 62:0.4:0.25 65:0.7:0.25 70:1.0:0.8 65:1.9:0.4 58:2.3:0.5
fluid piano_note 0 2.5 attack 262 160 60:0.1:2.0:100
fluid piano_phrase 0 3.2 attack 131 80 48:0.1:1.5:90 55:0.1:1.5:80 64:0.1:1.5:80 60:0.8:0.4 64:1.2:0.4 67:1.6:0.4 72:2.0:1.0
voice voice_male en-us 110 70 "The quick brown fox jumps over the lazy dog. Then, after a pause, it sleeps."
voice voice_female en-gb+f3 210 130 "She sells sea shells by the sea shore. Five, four, three, two, one."

count=$(wc -l <"$sounds")
echo "real_sounds: $count sounds in $work/set"
[ "$count" -gt 0 ] || { echo "real_sounds: no sound could be made" >&2; exit 1; }

# One analysis through trackweld and mqsynth's default, at the sound's rate.
render_sdif() {   # NAME SDIF OUT.wav
  "$tools/trackweld" "$2" "$work/runs/$1.head" "${3%.wav}.mq" >/dev/null
  "$tools/mqsynth" --rate 44100 "${3%.wav}.mq" "$3" >/dev/null 2>&1
}
record_quality() {   # NAME METHOD KIND RENDERING
  local src=$work/set/$1.wav q
  q=$("$measure" compare "$src" "$4")
  printf 'quality\t%s\t%s\t%s\n' "$1" "$2" "$q" >>"$results"
  case "$3" in
    attack) printf 'attack\t%s\t%s\t%s\n' "$1" "$2" "$("$measure" attacks "$src" "$4")" >>"$results" ;;
    speech) printf 'silence\t%s\t%s\t%s\n' "$1" "$2" "$("$measure" silence "$src" "$4")" >>"$results" ;;
  esac
}
hetro_args() {   # F0 DURATION: up to 10 kHz in harmonics, a breakpoint every 5 ms (at most 1024)
  local h n
  h=$(awk -v f="$1" 'BEGIN { h = int(10000 / f); print (h > 100 ? 100 : h) }')
  n=$(awk -v d="$2" 'BEGIN { n = int(d / 0.005); print (n > 1024 ? 1024 : n) }')
  echo "-f$1 -h$h -n$n"
}
atsa_args() {   # LOWEST: three cycles of the lowest frequency a window, an eighth of it a hop
  echo "-l $1 -H 20000 -c 3 -h 0.125 -m -80 -F 4"
}
write_ats_orchestra() {   # ATS DURATION OUT.wav OPCODE(0 add, 1 sinnoi) CSD
  cat >"$5" <<EOF
<CsoundSynthesizer>
<CsOptions>
-d -m0 --nodisplays -f -W -o $3
</CsOptions>
<CsInstruments>
sr = 44100
ksmps = 16
nchnls = 1
0dbfs = 1
giSine ftgen 1, 0, 16384, 10, 1
instr 1
  iDur ATSinfo "$1", 7
  iParts ATSinfo "$1", 3
  kt line 0, p3, p3
  kt limit kt, 0, iDur
  if p4 == 0 then
    a1 ATSadd kt, 1, "$1", giSine, iParts
  else
    a1 ATSsinnoi kt, 1, 1, 1, "$1", iParts
  endif
  out a1
endin
</CsInstruments>
<CsScore>
i1 0 $2 $4
e
</CsScore>
</CsoundSynthesizer>
EOF
}

echo "real_sounds: analysing, rendering and measuring"
while IFS=$'\t' read -r name kind f0 lowest; do
  src=$work/set/$name.wav
  r=$work/runs/$name
  d=$(soxi -D "$src")
  "$tools/mqhead" --string "1=$name.wav" "$r.head"
  "$mqanalyze" "$src" "$r.mqa.sdif" >/dev/null
  render_sdif "$name" "$r.mqa.sdif" "$r.mqanalyze.wav"
  record_quality "$name" mqanalyze "$kind" "$r.mqanalyze.wav"
  "$mqanalyze" --plain "$src" "$r.plain.sdif" >/dev/null
  render_sdif "$name" "$r.plain.sdif" "$r.plain.wav"
  record_quality "$name" plain "$kind" "$r.plain.wav"
  # hetro and atsa are tuned: of three settings a sound (the fundamental
  # given, half and twice it; atsa's lowest frequency likewise), the one
  # whose rendering has the best spectrogram SNR is kept.
  if have csound; then
    best=-1e9
    for scale in 0.5 1 2; do
      f=$(awk -v f="$f0" -v s="$scale" 'BEGIN { printf "%.0f", f * s }')
      # shellcheck disable=SC2046
      csound -U hetro $(hetro_args "$f" "$d") "$src" "$r.hetro.raw.sdif" >/dev/null 2>&1
      "$tools/sdiftracks" "$r.hetro.raw.sdif" "$r.hetro.sdif" >/dev/null
      render_sdif "$name" "$r.hetro.sdif" "$r.hetro.$scale.wav"
      snr=$("$measure" compare "$src" "$r.hetro.$scale.wav" | cut -f2)
      if awk -v a="$snr" -v b="$best" 'BEGIN { exit !(a > b) }'; then
        best=$snr
        mv "$r.hetro.$scale.wav" "$r.hetro.wav"
        mv "$r.hetro.$scale.mq" "$r.hetro.mq"
        chosen="$(hetro_args "$f" "$d")"
      fi
      rm -f "$r.hetro.$scale.wav" "$r.hetro.$scale.mq"
    done
    printf 'tuned\t%s\thetro\t%s\n' "$name" "$chosen" >>"$results"
    record_quality "$name" hetro "$kind" "$r.hetro.wav"
  fi
  if have atsa && have csound; then
    for way in 0 1; do
      method=$([ $way = 0 ] && echo ats-add || echo ats-sinnoi)
      best=-1e9
      for scale in 0.5 1 2; do
        l=$(awk -v f="$lowest" -v s="$scale" 'BEGIN { printf "%.0f", f * s }')
        [ $way = 1 ] || {
          # shellcheck disable=SC2046
          atsa "$src" "$r.$scale.ats" $(atsa_args "$l") >/dev/null 2>&1
        }
        write_ats_orchestra "$r.$scale.ats" "$d" "$r.$method.$scale.wav" "$way" "$r.$method.csd"
        csound "$r.$method.csd" >/dev/null 2>&1
        snr=$("$measure" compare "$src" "$r.$method.$scale.wav" | cut -f2)
        if awk -v a="$snr" -v b="$best" 'BEGIN { exit !(a > b) }'; then
          best=$snr
          mv "$r.$method.$scale.wav" "$r.$method.wav"
          chosen="$(atsa_args "$l")"
        fi
        rm -f "$r.$method.$scale.wav"
      done
      printf 'tuned\t%s\t%s\t%s\n' "$name" "$method" "$chosen" >>"$results"
      record_quality "$name" "$method" "$kind" "$r.$method.wav"
    done
    rm -f "$r".*.ats
  fi
  echo "  $name"
done <"$sounds"

# Tracks for four sines with dither, 3 s: sox's default dither to 16 bits
# and its shaped dither.
sox -R -n -r 44100 -c 4 -b 32 -e floating-point "$work/set/four_sines.f4.wav" synth 3 sine 261.63 sine 329.63 sine 392 sine 523.25
sox -R "$work/set/four_sines.f4.wav" -b 16 "$work/set/four_sines_dither.wav" remix -
sox -R "$work/set/four_sines.f4.wav" -b 16 "$work/set/four_sines_shaped.wav" remix - dither -s
"$tools/mqhead" --string 1=four.wav "$work/runs/four.head"
for case in dither shaped; do
  label=$([ $case = dither ] && echo "four sines, sox dither" || echo "four sines, sox dither -s")
  for mode in "" --plain; do
    # shellcheck disable=SC2086
    "$mqanalyze" $mode "$work/set/four_sines_$case.wav" "$work/runs/four.sdif" >/dev/null
    "$tools/trackweld" "$work/runs/four.sdif" "$work/runs/four.head" "$work/runs/four.mq" >/dev/null
    tracks=$("$tools/mqdump" --stats "$work/runs/four.mq" | awk '$1 == "tracks" { print $2 }')
    printf 'tracks\t%s, mqanalyze%s\t%s\n' "$label" "${mode:+ $mode}" "$tracks" >>"$results"
  done
done

# mqsynth --residual on speech and the bass.
for name in voice_male voice_female bass; do
  [ -f "$work/runs/$name.mqanalyze.mq" ] || continue
  ratio=$("$tools/mqsynth" --residual "$work/set/$name.wav" "$work/runs/$name.mqanalyze.mq" "$work/runs/$name.residual.wav" |
    sed -n 's/.*signal-to-residual ratio \([-0-9.]*\) dB.*/\1/p')
  printf 'residual\t%s\t%s\n' "$name" "$ratio" >>"$results"
done

# The quality without --resolution against fixed resolutions.
if [ "$sweep" = 1 ]; then
  echo "real_sounds: the resolution sweep"
  while IFS=$'\t' read -r name kind f0 lowest; do
    for res in 20 30 45 60 90 135 200 300 450; do
      r=$work/runs/$name.res$res
      "$mqanalyze" --resolution "$res" "$work/set/$name.wav" "$r.sdif" >/dev/null
      render_sdif "$name" "$r.sdif" "$r.wav"
      printf 'sweep\t%s\t%s\t%s\n' "$name" "$res" "$("$measure" compare "$work/set/$name.wav" "$r.wav")" >>"$results"
      rm -f "$r.sdif" "$r.mq"
    done
  done <"$sounds"
fi

# Speed: interleaved rounds over the set, each run to a new file (the last
# removed before it, outside the timing), with the floor of reading the
# sound and one FFT of the default window a hop (fft_floor) in the same
# rounds.
timed() {   # ROUND NAME MODE OUT COMMAND...
  local round=$1 name=$2 mode=$3 out=$4 t0 t1
  shift 4
  rm -f "$out"
  t0=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  t1=$EPOCHREALTIME
  printf 'time\t%s\t%s\t%s\t%s\n' "$round" "$name" "$mode" "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')" >>"$results"
}
if [ "$speed" = 1 ]; then
  echo "real_sounds: timing, $rounds rounds"
  for round in $(seq 1 "$rounds"); do
    while IFS=$'\t' read -r name kind f0 lowest; do
      src=$work/set/$name.wav
      t=$work/timed/$name.$round
      d=$(soxi -D "$src")
      timed "$round" "$name" "floor: read, one FFT a hop" "$t.f" "$build/bench/fft_floor" "$src" 60 0.005
      builds=("$mqanalyze" ${also[@]+"${also[@]}"})
      for b in "${!builds[@]}"; do
        tool=${builds[$b]}
        label=$([ "$b" = 0 ] && echo "" || echo "[$((b + 1))] ")
        timed "$round" "$name" "${label}mqanalyze --threads 1" "$t.a1.sdif" "$tool" --threads 1 "$src" "$t.a1.sdif"
        timed "$round" "$name" "${label}mqanalyze" "$t.a.sdif" "$tool" "$src" "$t.a.sdif"
        timed "$round" "$name" "${label}mqanalyze --plain --threads 1" "$t.p1.sdif" "$tool" --plain --threads 1 "$src" "$t.p1.sdif"
        timed "$round" "$name" "${label}mqanalyze --plain" "$t.p.sdif" "$tool" --plain "$src" "$t.p.sdif"
      done
      if have csound; then
        # shellcheck disable=SC2046
        timed "$round" "$name" "hetro" "$t.h.sdif" csound -U hetro $(hetro_args "$f0" "$d") "$src" "$t.h.sdif"
      fi
      if have atsa; then
        # shellcheck disable=SC2046
        timed "$round" "$name" "atsa" "$t.ats" atsa "$src" "$t.ats" $(atsa_args "$lowest")
      fi
      rm -f "$t".*
    done <"$sounds"
  done
fi

"$measure" report "$results" "$work/summary.json" | tee "$work/report.txt"
echo
echo "real_sounds: tables in $work/report.txt, figures in $work/summary.json, raw lines in $results"
}

main "$@"
