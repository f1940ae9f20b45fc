#!/usr/bin/env bash
# Runs a build command with all its output in a log and says it in a line: on a terminal the
# step it is at, in place ("building: step 120 of 249"), then what it took; when the build
# fails, the end of the log and where the rest is, with the command's status.
#   scripts/one-line-build.sh LOG COMMAND [ARGS...]
set -uo pipefail
if (($# < 2)); then
  echo "usage: $0 LOG COMMAND [ARGS...]" >&2
  exit 2
fi
log=$1
shift
mkdir -p "$(dirname "$log")"
exec 3>"$log"
terminal=
if [ -t 1 ]; then terminal=yes; fi
start=$SECONDS
echo "building (its output goes to $log)"
"$@" 2>&1 | while IFS= read -r line; do
  printf '%s\n' "$line" >&3
  if [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]] && [ -n "$terminal" ]; then
    printf '\r\033[Kbuilding: step %s of %s' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
  fi
done
status=${PIPESTATUS[0]}
exec 3>&-
if [ -n "$terminal" ]; then printf '\r\033[K'; fi
elapsed=$((SECONDS - start))
took="$elapsed s"
if ((elapsed >= 60)); then took="$((elapsed / 60)) min $((elapsed % 60)) s"; fi
if ((status != 0)); then
  tail -n 30 "$log" >&2
  echo "the build failed after $took (status $status); all of its output is in $log" >&2
  exit "$status"
fi
# (ninja's "[N/M] ..." lines: the last one counts the steps done)
steps=$(grep -o '^\[[0-9]*/' "$log" | tail -n 1 | tr -d '[/')
if grep -q '^ninja: no work to do' "$log" || [ -z "$steps" ]; then
  echo "built: nothing to do, it was up to date"
elif ((steps == 1)); then
  echo "built in $took (1 step)"
else
  echo "built in $took ($steps steps)"
fi
