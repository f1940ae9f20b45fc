#!/usr/bin/env bash
# The main job, with the fz1 program given: a generated tone is sent to the built-in virtual
# FZ-1 and received back into a WAV file, which is compared with the one sent.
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

echo "== a test tone"
"$fz1" tone "$out/tone.wav" --name "MAIN JOB" --frequency 440 --seconds 1
echo "== send it to voice 12 of the built-in virtual FZ-1"
"$fz1" send "$out/tone.wav" --voice 12 --bank "$bank" 2>"$out/send.log"
echo "== receive voice 12 back"
"$fz1" receive "$out/received.wav" --voice 12 --bank "$bank" 2>"$out/receive.log"
"$fz1" info "$out/received.wav"
if cmp -s "$out/tone.wav" "$out/received.wav"; then
  echo "the received file is identical to the one sent: samples, rate, loops and name"
else
  echo "the received file differs from the one sent:" >&2
  "$fz1" info "$out/tone.wav" >&2
  exit 1
fi
echo "received file: $(realpath "$out/received.wav")"
