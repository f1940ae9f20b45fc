#!/usr/bin/env bash
# Checks that no source file includes a folder above its own floor. From the top: the faces
# cli/ and desktop/ (cli/ starts the desktop, so it may include desktop/), then jobs/, then
# fz1_files/ (the FZ-1's own formats), audio/ (playback) and editing/ (the editor's edits),
# which stand on the wave library alone, then hostapp/ (the host stand-in) over wave/ (the
# wave library), with emulator/ beside them and including neither, then the driver's
# folders, then platform/. On the floor of fz1_files/, audio/ and editing/, the player may
# play what the editor makes (audio/ over editing/); the FZ-1's formats include neither.
# command_line/ (the rule both programs' command lines share) includes no folder. A job knows
# nothing of terminals, GTK or CLI11: jobs/ includes none of their headers.
#
# The driver's folders have floors of their own: fz1/ (the transfers) over ui/ (the dialogs)
# over midi/ (one exchange) over host/ (the host's wave services), over driver/ (the module's
# state, settings and start-up), over resources/. Two arrows point up, each through one
# header, and are let be: driver/entry.cpp dispatches the commands to the transfers
# (fz1/transfers.h), and the driver's state hands back results in the request block, whose
# layout the host's records hold (host/records.h) while the host's services read the
# driver's data segment (driver/state.h).
#
# pictures/ (PNG files of framebuffers) stands on platform/ alone and is for test programs:
# no program's or library's source includes it, so the driver module links no image library.
#
# Test programs (a folder's tests/) may drive their floor from above (the driver's tests answer
# its dialogs with the jobs' scripted frontend), but never through a face (a face's own test
# helpers, in its tests/, they may share).
#
#   scripts/check-include-floors.sh [SOURCE_DIR]    exit 0 when every arrow points down,
#                                                   1 with each wrong one on standard error
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root"

faces="cli desktop"
driver="driver host midi fz1 ui resources"
# A folder (or folders), the folders it may not include, and the includes of those that are
# let be (a pattern of "FILE:LINE:TEXT").
floors=(
  "desktop|cli pictures"
  "jobs|$faces pictures"
  "fz1_files|hostapp audio editing jobs $faces pictures"
  "audio|hostapp fz1_files jobs $faces pictures"
  "editing|hostapp fz1_files audio jobs $faces pictures"
  "hostapp|emulator editing fz1_files audio jobs $faces pictures"
  "wave|hostapp emulator editing fz1_files audio jobs $faces pictures"
  "emulator|wave hostapp editing fz1_files audio jobs $faces pictures"
  "$driver|wave emulator hostapp editing fz1_files audio jobs command_line $faces pictures"
  "ui|fz1 midi"
  "midi|fz1 ui host"
  "host|fz1 ui midi resources driver|\"driver/state\.h\""
  "driver|ui midi fz1 host|^driver/entry\.cpp:[0-9]+:.*\"fz1/transfers\.h\"|\"host/records\.h\""
  "resources|driver host midi fz1 ui"
  "pictures|$driver wave emulator hostapp editing fz1_files audio jobs command_line $faces"
  "platform|$driver pictures wave emulator hostapp editing fz1_files audio jobs command_line $faces"
  "command_line|platform $driver pictures wave emulator hostapp editing fz1_files audio jobs $faces"
)

# Says each include of a folder in `above` by the files named (NUL-separated) on standard
# input, which are of `folder`; `allowed`, when given, matches includes that are let be.
# $pattern and $why, when set, say what else is looked for and why it is wrong.
wrong=0
check() {
  local folder=$1 above=$2 allowed=${3:-} hit file rest included
  local pattern=${pattern:-"^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($(tr ' ' '|' <<<"$above"))/"}
  while IFS= read -r hit; do
      [ -n "$allowed" ] && grep -qE "$allowed" <<<"$hit" && continue
      [ -n "$hit" ] || continue
      file=${hit%%:*}
      rest=${hit#*:}
      included=$(sed -E 's/.*include[[:space:]]*[<"]([^">]*)[">].*/\1/' <<<"${rest#*:}")
      echo "$file:${rest%%:*}: includes $included, ${why:-above the floor of $folder/}" >&2
      wrong=1
  done < <(xargs -0 -r grep -nE "$pattern" /dev/null || true)
}

for floor in "${floors[@]}"; do
  IFS='|' read -r folders above allowed <<<"$floor"
  faces_above=$(for f in $above; do if [[ " $faces " == *" $f "* ]]; then echo "$f"; fi; done | xargs)
  for folder in $folders; do
    [ -d "$folder" ] || continue
    check "$folder" "$above" "$allowed" < <(find "$folder" -path "$folder/tests" -prune -o \( -name '*.h' -o -name '*.cpp' \) -print0)
    if [ -d "$folder/tests" ] && [ -n "$faces_above" ]; then
      check "$folder" "$faces_above" "include[[:space:]]*\"[a-z_]+/tests/" \
        < <(find "$folder/tests" \( -name '*.h' -o -name '*.cpp' \) -print0)
    fi
  done
done
# The headers of a terminal, the toolkit and the command-line parser, which no job includes.
if [ -d jobs ]; then
  pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(CLI/|gtk/|gdk/|termios\.h|sys/ioctl\.h)' \
    why="a terminal's, GTK's or CLI11's, which no job knows" check jobs "" < <(find jobs -path jobs/tests -prune -o \( -name '*.h' -o -name '*.cpp' \) -print0)
fi
exit $wrong
