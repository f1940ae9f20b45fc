#!/usr/bin/env bash
# Takes the pictures of the slot editor in docs/: a wave zoomed in on its loop's end with a
# selection and the seam view, and the menu of the edits. Runs fz1 gui on an Xvfb of its own
# and works it with xdotool, as the desktop tests do. Builds first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build/release
bin=$PWD/build/release/bin
source scripts/virtual-display.sh
start_virtual_display fz1-editor-pictures
export NO_AT_BRIDGE=1 GDK_BACKEND=x11 GSETTINGS_BACKEND=memory
export HOME=$work XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
"$bin/fz1" tone "$work/strings.wav" --name STRINGS --frequency 110 --seconds 1.2 --rate 18000 >/dev/null
"$bin/fz1" tone "$work/lead.wav" --name LEAD --frequency 660 --seconds 0.6 >/dev/null


"$bin/fz1" gui "$work/strings.wav" "$work/lead.wav" --bank "$work/bank" > "$work/gui.log" 2>&1 &
pids+=($!)
host=$(wait_for FZ1)
sleep 1
# Slot 0: the cursor to the end, zoomed in on the loop's end, the last frames selected.
xdotool mousemove --window "$host" 300 140 click 1 2>/dev/null
sleep 0.3
xdotool key --delay 60 End plus plus plus plus plus 2>/dev/null
xdotool key --delay 30 $(printf 'shift+Left %.0s' $(seq 40)) 2>/dev/null
sleep 0.5
picture editor.png
# The menu of the edits, over slot 1.
xdotool mousemove --window "$host" 300 315 click 1 click 3 2>/dev/null
sleep 0.8
picture editor-menu.png
xdotool key Escape 2>/dev/null
