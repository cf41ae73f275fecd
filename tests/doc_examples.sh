#!/usr/bin/env bash
# Runs every command of README.md's command blocks and of the manual pages'
# EXAMPLES as it is written, and compares the output the text shows with
# what the command prints, so that no example can drift from the tools.
#
#   doc_examples.sh SOURCE_DIR TOOLS_DIR WORK_DIR
#
# TOOLS_DIR holds the built tools. The README runs in WORK_DIR/tree, a
# stand-in for the source tree whose build/default/src is TOOLS_DIR, with
# PATH as given (its listening loop puts the tools first itself); each
# manual page runs in a folder of its own with the tools first on PATH, as
# once installed, and with the files its examples start from:
#   trackweld(1)   tone.sdif from examples/, tone.wav a harmonic tone of
#                  220 Hz at 16 kHz (tests/fixtures/mqsynth/harmonic.wav)
#   mqdump(1)      tone.mq, the conversion of the shipped example
#   mqhead(1)      old.mq, the same
#   sdiftracks(1)  stand-ins from tests/fixtures/field/: flute.rbep.sdif
#                  (Loris-like RBEP), voice.pm2.sdif (Pm2's gapped grid),
#                  analysis.sdif (hetro's grid from 0), flute.head
#   mqanalyze(1)   voice.wav, the speech of tests/fixtures/mqanalyze/
#   mqsynth(1)     nothing: the sound comes from sox
# and the README's generic analysis.sdif and analysis.head stand in the
# tree as hetro's grid from 0 (tests/fixtures/field/grid_from_zero.sdif)
# and the example's head file. Each section of the README starts from the
# top of the tree, as the README says.
#
# How a text is read: a block is a run of lines indented by four spaces
# (README) or a .Bd -literal display (EXAMPLES). A line whose first word is a
# command (a tool, or one of the shell's usual words) starts a command; a
# line indented further continues the one before; any other line is output
# the text shows. Output lines right after a command are that command's
# whole output (standard output and error together); a block of output
# alone shows, part by part (parts parted by blank lines), the whole output
# of commands of the block of commands before it, in their order. A command
# without shown output must end with status 0 (grep with 0 or 1). A block
# after a paragraph beginning "Or" is another way to the same files: it
# runs in a copy of the folder, and the steps after it see the first way's.
#
# Not run, with a message: the build and install commands (the build under
# test stands for them; .ci/run runs the README's test line itself), GNU
# parallel across hosts, and commands that need sox, csound, Chromium or
# Python's pandas where those are missing; once one is left out, the
# commands after it in the same section that fail are counted as left out
# too when they name one of its files. Exit status 1 when an example fails.
set -uo pipefail

src=$(cd "$1" && pwd)
tools=$(cd "$2" && pwd)
work=$3
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

failures=0
ran=0
left_out=0
say() { printf '%s\n' "$*"; }
fail() {
  failures=$((failures + 1))
  printf 'FAIL %s\n' "$1"
  [ -z "${2-}" ] || printf '%s\n' "$2" | sed 's/^/    /'
}

# The blocks of a text as tagged lines: "S title" a section, "B alt" a
# block (alt 1 after a paragraph beginning "Or"), "L text" a line, "E".
readme_blocks() {
  awk '
    /^#/ { if (inb) { print "E"; inb = 0 } print "S\t" $0; para = ""; next }
    /^    / {
      if (!inb) { print "B\t" (para ~ /^Or[ ,]/ ? 1 : 0); inb = 1 }
      print "L\t" substr($0, 5); next
    }
    {
      if (inb) { print "E"; inb = 0; para = "" }
      if ($0 == "") { blank = 1; next }
      if (blank || para == "") { para = $0; blank = 0 }
    }
    END { if (inb) print "E" }
  ' "$1"
}

man_blocks() {
  awk '
    /^\.Sh / { ex = ($0 == ".Sh EXAMPLES"); if (ex) print "S\t" FILENAME; next }
    !ex { next }
    /^\.Bd -literal/ { print "B\t0"; inb = 1; next }
    /^\.Ed/ { if (inb) print "E"; inb = 0; next }
    inb {
      line = $0
      gsub(/\\e/, "\\", line); gsub(/\\&/, "", line); gsub(/\\-/, "-", line)
      print "L\t" line
    }
  ' "$1"
}

# The program a command line starts with, or "" for a line of output.
COMMAND_WORDS=" trackweld mqanalyze sdiftracks mqhead mqdump mqsynth sox soxi play csound cp printf mkdir find
  grep export cd python3 bash cmake cpack sudo dpkg dpkg-deb lintian parallel RSYNC_OLD_ARGS=1 build/default/src/trackweld
  ../../scripts/render-svg.sh scripts/render-svg.sh "
COMMAND_WORDS=" $(printf '%s ' $COMMAND_WORDS)"
first_word() {
  local w=${1%% *}
  w=${w#(}
  case "$COMMAND_WORDS" in *" $w "*) printf '%s' "$w" ;; esac
}

is_build_part() {
  case "$1" in
    "bash scripts/install-deps.sh"* | cmake\ * | "(cd build/default && cpack"* | cpack\ * | sudo\ * | dpkg\ * | \
      dpkg-deb\ * | lintian\ *) return 0 ;;
  esac
  return 1
}

# True when the program is here; DOC_EXAMPLES_WITHOUT="sox csound ..."
# makes this run as on a machine without them.
have() {
  case " ${DOC_EXAMPLES_WITHOUT-} " in *" $1 "*) return 1 ;; esac
  command -v "$1" >/dev/null
}

# Why a command cannot run here, or "".
needs() {
  local text=$1
  case "$text" in *parallel\ --sshlogin*) say "GNU parallel across remote hosts"; return ;; esac
  if [[ "$text" =~ (^|[^[:alnum:]_-])(sox|soxi|play)([^[:alnum:]_-]|$) ]] && ! have sox; then
    say "sox"; return
  fi
  if [[ "$text" == *csound* ]] && ! have csound; then say "csound"; return; fi
  if [[ "$text" == *render-svg.sh* ]] && ! have chromium; then say "Chromium"; return; fi
  if [[ "$text" == *pandas* ]] && ! { have python3 && python3 -c 'import pandas' 2>/dev/null; }; then
    say "Python's pandas"; return
  fi
}

# The words of a command that name files (they hold a dot), one a line.
file_words() {
  printf '%s\n' "$1" | tr -s " \t'\"()=<>|;" '\n' | grep '\.' | grep -v '^-' | tr '\n' ' '
}

# True when the command names a file of the list.
names_one_of() {
  local w
  for w in $(file_words "$1"); do
    case "$2" in *" $w "*) return 0 ;; esac
  done
  return 1
}

# Drops the build commands of a chain "A && B && ..."; prints what is left.
without_build_parts() {
  local text=$1 kept="" part
  while [ -n "$text" ]; do
    part=${text%% && *}
    if [ "$part" = "$text" ]; then text=""; else text=${text#* && }; fi
    if ! is_build_part "$part"; then
      if [ -z "$kept" ]; then kept=$part; else kept+=" && $part"; fi
    fi
  done
  printf '%s' "$kept"
}

# Reads a text's tagged blocks into items: for each command its text, the
# output shown right after it, and its block; for each block of output
# alone, its text and the block of commands before it.
declare -a kind text shown block
parse_items() {
  local tag rest n=-1 b=-1 cur=-1 last_cmd_block=-1
  kind=() text=() shown=() block=()
  local sec=""
  while IFS=$'\t' read -r tag rest; do
    case "$tag" in
      S) sec=$rest ;;
      B) b=$((b + 1)); cur=-1; block_alt[$b]=$rest; block_section[$b]=$sec ;;
      L)
        if [ -n "$rest" ] && [[ "$rest" == " "* ]] && [ "$cur" -ge 0 ]; then
          if [ "${kind[$cur]}" = cmd ] && [ -n "${has_shown[$cur]-}" ]; then
            shown[$cur]+=$'\n'"$rest"
          else
            text[$cur]+=$'\n'"$rest"
          fi
        elif [ -n "$rest" ] && [ -n "$(first_word "$rest")" ]; then
          n=$((n + 1)); cur=$n; kind[$n]=cmd; text[$n]=$rest; shown[$n]=""; block[$n]=$b
          last_cmd_block=$b
        elif [ "$cur" -ge 0 ] && [ "${kind[$cur]}" = cmd ]; then
          if [ -n "${has_shown[$cur]-}" ]; then
            shown[$cur]+=$'\n'"$rest"
          elif [ -n "$rest" ]; then
            shown[$cur]=$rest
            has_shown[$cur]=1
          fi
        elif [ "$cur" -ge 0 ]; then
          text[$cur]+=$'\n'"$rest"
        else
          n=$((n + 1)); cur=$n; kind[$n]=out; text[$n]=$rest; shown[$n]=""; block[$n]=$last_cmd_block
        fi
        ;;
      E) ;;
    esac
  done
}

# Runs the items of one text in the current folder.
run_items() {
  local name=$1 root=$PWD i status out_file cur_section="" home="" alt_block=-1 missing=" "
  for ((i = 0; i < ${#kind[@]}; i++)); do
    local b=${block[$i]}
    if [ "${kind[$i]}" = cmd ]; then
      local sec=${block_section[$b]}
      if [ "$sec" != "$cur_section" ]; then
        cur_section=$sec
        missing=" "
        cd "$root" || return
      fi
      # Another way: run in a copy of the folder, then come back.
      if [ "$alt_block" -ge 0 ] && [ "$b" != "$alt_block" ]; then cd "$home" || return; alt_block=-1; fi
      if [ "${block_alt[$b]}" = 1 ] && [ "$alt_block" -lt 0 ]; then
        home=$PWD
        local copy
        copy=$(mktemp -d "$work/other-way.XXXXXX")
        cp -a . "$copy" && cd "$copy" || return
        alt_block=$b
      fi
      local cmd=${text[$i]} label
      label="$name: ${cmd%%$'\n'*}"
      local run_text=$cmd
      if [[ "$cmd" == *" && "* ]]; then run_text=$(without_build_parts "$cmd"); fi
      if is_build_part "$cmd" && [[ "$cmd" != *" && "* ]]; then run_text=""; fi
      output[$i]=""
      ran_ok[$i]=0
      if [ -z "$run_text" ]; then
        say "left out (the build under test stands for it): $label"
        skipped[$i]=1; continue
      fi
      local why
      why=$(needs "$run_text")
      if [ -n "$why" ]; then
        say "left out (needs $why): $label"
        left_out=$((left_out + 1)); skipped[$i]=1
        missing+="$(file_words "$run_text") "
        continue
      fi
      skipped[$i]=0
      [ "$run_text" = "$cmd" ] || say "run without its build commands: $label"
      out_file="$work/out.$name.$i"
      { eval "$run_text"; } >"$out_file" 2>&1 </dev/null
      status=$?
      output[$i]=$(cat "$out_file")
      ran=$((ran + 1))
      local problem=""
      if [ -n "${has_shown[$i]-}" ]; then
        [ "${output[$i]}" = "${shown[$i]}" ] ||
          problem=$(printf 'the text shows:\n%s\nthe command prints:\n%s' "${shown[$i]}" "${output[$i]}")
      elif [ "$status" -ne 0 ] && ! { [[ "$run_text" == grep\ * ]] && [ "$status" -eq 1 ]; }; then
        problem=$(printf 'exit status %s:\n%s' "$status" "$(tail -n 5 "$out_file")")
      fi
      if [ -z "$problem" ]; then
        say "ok: $label"
      elif names_one_of "$run_text" "$missing"; then
        say "left out (needs the files of a command left out): $label"
        left_out=$((left_out + 1))
        missing+="$(file_words "$run_text") "
      else
        fail "$label" "$problem"
      fi
    else
      # Output alone: each part the whole output of a command of the block
      # of commands before it, in order.
      local part parts=() rest=${text[$i]}$'\n\n'
      while [ -n "$rest" ]; do
        part=${rest%%$'\n\n'*}
        rest=${rest#*$'\n\n'}
        [ -z "$part" ] || parts+=("$part")
      done
      local j=0 k any_skipped=0
      for part in "${parts[@]}"; do
        local found=-1
        for ((k = j; k < i; k++)); do
          [ "${kind[$k]}" = cmd ] && [ "${block[$k]}" = "$b" ] || continue
          [ "${skipped[$k]-0}" = 1 ] && any_skipped=1
          if [ "${skipped[$k]-0}" = 0 ] && [ "${output[$k]}" = "$part" ]; then found=$k; break; fi
        done
        local label="$name: the output shown beginning \"${part%%$'\n'*}\""
        if [ "$found" -ge 0 ]; then
          say "ok: $label"
          j=$((found + 1))
        elif [ "$any_skipped" = 1 ]; then
          say "left out (follows a command left out): $label"
          left_out=$((left_out + 1))
        else
          local printed=""
          for ((k = 0; k < i; k++)); do
            [ "${kind[$k]}" = cmd ] && [ "${block[$k]}" = "$b" ] &&
              printed+=$(printf '%s\n%s\n' "\$ ${text[$k]%%$'\n'*}" "${output[$k]}")$'\n'
          done
          fail "$label" "$(printf 'the text shows:\n%s\nno command of the block before prints it; they print:\n%s' "$part" "$printed")"
        fi
      done
    fi
  done
  [ "$alt_block" -lt 0 ] || cd "$home" || return
}

run_text_file() {
  local name=$1 blocks=$2
  unset has_shown skipped output block_alt block_section
  declare -gA has_shown=() skipped=() output=() block_alt=() block_section=()
  parse_items <"$blocks"
  run_items "$name"
}

# The conversion of the shipped example, as the README's set-up makes it.
example_mq() {
  "$tools/trackweld" "$src/examples/tone.sdif" "$src/examples/tone.head" "$1" >/dev/null
}

# README, in a stand-in for the source tree.
tree=$work/tree
mkdir -p "$tree/build/default"
ln -s "$src/examples" "$tree/examples"
ln -s "$src/scripts" "$tree/scripts"
ln -s "$tools" "$tree/build/default/src"
cp "$src/tests/fixtures/field/grid_from_zero.sdif" "$tree/analysis.sdif"
cp "$src/examples/tone.head" "$tree/analysis.head"
readme_blocks "$src/README.md" >"$work/README.blocks"
(cd "$tree" && failures=0 ran=0 left_out=0 && run_text_file README "$work/README.blocks"; echo "$failures $ran $left_out" >"$work/README.counts")
read -r f r l <"$work/README.counts"
failures=$((failures + f)); ran=$((ran + r)); left_out=$((left_out + l))

for page in trackweld mqdump mqhead sdiftracks mqanalyze mqsynth; do
  dir=$work/$page
  mkdir -p "$dir"
  case $page in
    trackweld) cp "$src/examples/tone.sdif" "$dir/" && cp "$src/tests/fixtures/mqsynth/harmonic.wav" "$dir/tone.wav" ;;
    mqdump) example_mq "$dir/tone.mq" ;;
    mqhead) example_mq "$dir/old.mq" ;;
    sdiftracks)
      cp "$src/tests/fixtures/field/float32_sized.sdif" "$dir/flute.rbep.sdif"
      cp "$src/tests/fixtures/field/gapped_grid.sdif" "$dir/voice.pm2.sdif"
      cp "$src/tests/fixtures/field/grid_from_zero.sdif" "$dir/analysis.sdif"
      cp "$src/examples/tone.head" "$dir/flute.head"
      ;;
    mqanalyze) cp "$src/tests/fixtures/mqanalyze/speech.wav" "$dir/voice.wav" ;;
  esac
  man_blocks "$src/man/$page.1" >"$work/$page.blocks"
  (cd "$dir" && PATH="$tools:$PATH" && failures=0 ran=0 left_out=0 && run_text_file "$page.1" "$work/$page.blocks"
   echo "$failures $ran $left_out" >"$work/$page.counts")
  read -r f r l <"$work/$page.counts"
  failures=$((failures + f)); ran=$((ran + r)); left_out=$((left_out + l))
done

say "examples: $ran commands run, $left_out left out, $failures failing"
[ "$failures" -eq 0 ]
