#!/usr/bin/env bash
# Takes the README's picture of the terminal (docs/terminal-progress.png): fz1 sending a
# tone to the built-in virtual FZ-1 on a cable paced as a real one, in an 80 x 24 xterm on
# an Xvfb of its own, some seconds into the sample data, with the time remaining on screen.
# Installs xterm and a monospaced font as well when they are missing (only this picture
# needs them).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh xterm fonts-dejavu-core
scripts/build.sh build/release >/dev/null
bin=$PWD/build/release/bin
source scripts/virtual-display.sh
start_virtual_display fz1-terminal-picture

"$bin/fz1" tone "$work/strings.wav" --name STRINGS --frequency 220 --seconds 1 >/dev/null
xterm -geometry 80x24+0+0 -fa "DejaVu Sans Mono" -fs 11 -bg black -fg grey90 -title fz1 \
  -e "$bin/fz1" send "$work/strings.wav" --voice 12 --bank "$work/bank" --baud 31250 &
pids+=($!)
# The 5 s pause after the remote load request, then some seconds of sample data.
sleep 17
id=$(xdotool search --onlyvisible --name '^fz1$' | head -n1)
eval "$(xdotool getwindowgeometry --shell "$id")"
"$bin/fz1-screenshot" docs/terminal-progress.png "$X" "$Y" "$WIDTH" "$HEIGHT"
echo "wrote docs/terminal-progress.png"
