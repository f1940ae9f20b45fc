#!/usr/bin/env bash
# Takes the README's picture of the terminal (docs/terminal-progress.png): fz1 sending a
# tone to the built-in virtual FZ-1 on a cable paced as a real one, in an 80 x 24 xterm on
# an Xvfb of its own, some seconds into the sample data, with the time remaining on screen.
# Installs xterm and a monospaced font when they are missing (only this picture needs them).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
for p in xterm fonts-dejavu-core; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "$p" >/dev/null
  fi
done
scripts/build.sh build/release >/dev/null
bin=$PWD/build/release/bin
work=$(mktemp -d /tmp/fz1-terminal-picture-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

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
