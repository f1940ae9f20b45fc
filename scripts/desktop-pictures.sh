#!/usr/bin/env bash
# Takes the pictures of the desktop in docs/: the host window of fz1 gui with two slots
# filled, the voice dialog of a send over it, the progress display of a receive over it, the
# window during a send with the time remaining, the voice dialog beside what the window
# knows of each voice (a backup folder in the bank panel), and the bank panel showing an
# instrument's banks on its keyboard with a voice's envelopes, all in the desktop's theme.
# Runs fz1 on an Xvfb of its own (the display number the server picks) against a bank of its
# own, and works the windows with xdotool, as the desktop tests do. Builds first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build/release
bin=$PWD/build/release/bin
source scripts/virtual-display.sh
start_virtual_display fz1-pictures
export NO_AT_BRIDGE=1 GDK_BACKEND=x11 GSETTINGS_BACKEND=memory
export HOME=$work XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config

# A driver copy with a short time-out, so the receives end quickly; two factory voices.
cp "$bin/libFZ1.so" "$work/"
printf '[Wavoria]\r\nFZ1_LongTimeOut=100\r\nFZ1_ShortTimeOut=50\r\n' > "$work/QZ.INI"
common=(--bank "$work/bank" --driver "$work/libFZ1.so")
"$bin/fz1" receive "$work/kick.wav" --voice 1 "${common[@]}" >/dev/null 2>&1
"$bin/fz1" tone "$work/strings.wav" --name STRINGS --frequency 110 --seconds 1.2 --rate 18000 >/dev/null
"$bin/fz1" backup "$work/backup" --voices 1-8 "${common[@]}" >/dev/null 2>&1

keys() {  # keys typed into a window
  xdotool mousemove --window "$1" 30 60 windowfocus "$1" 2>/dev/null
  sleep 0.2
  shift
  xdotool key --delay 60 "$@" 2>/dev/null
}

"$bin/fz1" gui "$work/kick.wav" "$work/strings.wav" "${common[@]}" --baud 31250 > "$work/gui.log" 2>&1 &
pids+=($!)
host=$(wait_for FZ1)
sleep 1
picture desktop-host.png

keys "$host" ctrl+2 ctrl+t
dialog=$(wait_for "Select A Sample Location")
keys "$dialog" Down Down Down
sleep 0.5
picture desktop-sample-list.png
keys "$dialog" Escape

keys "$host" ctrl+3 ctrl+r
dialog=$(wait_for "Select A Sample To Get")
keys "$dialog" Return
wait_for Progress >/dev/null
sleep 6
picture desktop-progress.png
# The receive cancelled, and its drain stopped now; then a send of slot 1, some seconds into
# its data, the transfer panel showing the time remaining.
keys "$(wait_for Progress)" Escape
sleep 1
keys "$host" alt+s
for _ in $(seq 300); do grep -q "holds the part of" "$work/gui.log" && break; sleep 0.1; done
keys "$host" ctrl+1 ctrl+t
dialog=$(wait_for "Select A Sample Location")
keys "$dialog" 6 Return
wait_for Progress >/dev/null
sleep 4
picture desktop-send.png
# That window ends here (its slots hold work it would ask about).
kill "${pids[-1]}"
wait "${pids[-1]}" 2>/dev/null || true

# The voice dialog of a send beside what the window knows of the voices: the bank panel
# shows a backup of voices 1 to 8.
"$bin/fz1" gui "$work/kick.wav" "$work/strings.wav" "${common[@]}" --backup-folder "$work/backup" > "$work/gui2.log" 2>&1 &
pids+=($!)
host=$(wait_for FZ1)
sleep 1
keys "$host" ctrl+2 ctrl+t
dialog=$(wait_for "Select A Sample Location")
keys "$dialog" Down Down Down Down
sleep 0.5
picture desktop-known-voices.png
keys "$dialog" Escape

# An instrument of two banks (basses low, strings over them) in the bank panel: the keyboard
# of bank 1, the pointer on a zone (its split said, its voice selected with its envelopes).
kill "${pids[-1]}"
wait "${pids[-1]}" 2>/dev/null || true
mkdir -p "$work/basses" "$work/strings"
for note in C1 G1 C2 G2 C3; do "$bin/fz1" tone "$work/basses/Bass $note.wav" --name "BASS $note" --seconds 0.3 >/dev/null; done
for note in C3 C4 C5 C6; do "$bin/fz1" tone "$work/strings/Strings $note.wav" --name "STRINGS $note" --seconds 0.3 >/dev/null; done
"$bin/fz1" dump build "$work/orchestra.img" "$work/basses" "$work/strings" --bank-per-group >/dev/null
"$bin/fz1" gui "$work/strings.wav" "$work/orchestra.img" "${common[@]}" > "$work/gui3.log" 2>&1 &
pids+=($!)
host=$(wait_for FZ1)
sleep 1
eval "$(xdotool getwindowgeometry --shell "$host")"
for x in 100 140 $((WIDTH / 8)); do  # over the zones' lane, onto "BASS G1"
  xdotool mousemove --window "$host" "$x" $((HEIGHT - 98)) 2>/dev/null
  sleep 0.3
done
picture desktop-banks.png
