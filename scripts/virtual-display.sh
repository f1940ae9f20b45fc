# Sourced by the scripts that take pictures on a display of their own:
#   start_virtual_display PREFIX
# makes $work, a scratch folder /tmp/PREFIX-XXXXXX, starts an Xvfb of a laptop's 1366 x 768
# in it on the display number the server picks, with openbox as its window manager, and
# exports DISPLAY. At exit the processes whose ids are in the array pids (the Xvfb, openbox
# and those the script adds) are ended and $work is removed.
start_virtual_display() {
  work=$(mktemp -d "/tmp/$1-XXXXXX")
  pids=()
  trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
  exec 3> "$work/display"
  Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$work/display")"
  openbox >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done
}

# The id of the visible window with exactly this title, once it shows (10 s at most).
wait_for() {  # the visible window with exactly this title
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1) && [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "no window \"$1\" appeared" >&2
  exit 1
}

# docs/NAME: a picture of the window $host (with whatever lies over it), by $bin/fz1-screenshot.
picture() {  # the host window's part of the screen, with whatever lies over it
  eval "$(xdotool getwindowgeometry --shell "$host")"
  "$bin/fz1-screenshot" "docs/$1" "$X" "$Y" "$WIDTH" "$HEIGHT"
  echo "docs/$1"
}
