#!/usr/bin/env bash
# The main job, with the fz1 program given: a generated tone is sent to the built-in virtual
# FZ-1 and received back into a WAV file, which is compared with the one sent. Each transfer
# shows the lines where fz1 says what the driver waits for (the send's pause for the FZ-1 to
# get ready, the wait for anything more after every receive), and its result; all of what it
# printed is in OUT/send.log and OUT/receive.log. It ends with what to try next.
#   scripts/main-job.sh FZ1 OUT     (OUT: a folder for the files; made anew)
set -euo pipefail
if (($# != 2)); then
  echo "usage: $0 FZ1-PROGRAM OUT-FOLDER" >&2
  exit 2
fi
fz1=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
bank="$out/bank"   # a bank of its own, so the job leaves your own virtual FZ-1 alone

# fz1 with the arguments after the log's name, its output (no terminal, so plain lines) into
# the log; the waits and the result shown as they come.
transfer() {
  local log=$1
  shift
  "$fz1" "$@" 2>&1 | tee "$log" | { grep --line-buffered -E 'waiting|waits|^(sent|received|fz1:)' || true; }
}

echo "== a test tone"
"$fz1" tone "$out/tone.wav" --name "MAIN JOB" --frequency 440 --seconds 1
echo "== send it to voice 12 of the built-in virtual FZ-1"
transfer "$out/send.log" send "$out/tone.wav" --voice 12 --bank "$bank"
echo "== receive voice 12 back"
transfer "$out/receive.log" receive "$out/received.wav" --voice 12 --bank "$bank"
"$fz1" info "$out/received.wav"
if cmp -s "$out/tone.wav" "$out/received.wav"; then
  echo "the received file is identical to the one sent: samples, rate, loops and name"
else
  echo "the received file differs from the one sent:" >&2
  "$fz1" info "$out/tone.wav" >&2
  exit 1
fi
echo "received file: $(realpath "$out/received.wav")"
echo
echo "What to try next:"
next=("$fz1 --help" "every command and what it takes"
      "$fz1 gui $out/received.wav" "the desktop window, with the wave just received"
      "$fz1 receive kick.wav --voice 5" "a voice of the built-in virtual FZ-1 into kick.wav")
width=0
for ((i = 0; i < ${#next[@]}; i += 2)); do if ((${#next[i]} > width)); then width=${#next[i]}; fi; done
for ((i = 0; i < ${#next[@]}; i += 2)); do printf '  %-*s  %s\n' "$width" "${next[i]}" "${next[i + 1]}"; done
