#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# in build/fuzz, replays the inputs that once broke a target (fuzz/regressions/TARGET/), then
# fuzzes each target for FUZZ_SECONDS (default 60), as many at once as there are cores. Fails
# on any crash, leak, sanitizer report or broken check; the input that did it is left in
# build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
dir=build/fuzz
targets=(midi_input receive_replies send_records ini_reader fz1_files sfz)

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
flags+=" -fno-omit-frame-pointer -fsanitize-coverage-ignorelist=$PWD/fuzz/coverage_ignore.txt"
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DFZ1_FUZZ=ON -DFZ1_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$dir" -j "$(nproc)" --target fuzz_seeds "${targets[@]/%/_fuzz}"

corpus=$dir/corpus
findings=$dir/findings
logs=$dir/logs
mkdir -p "$findings" "$logs"
"$dir/bin/fuzz_seeds" "$corpus"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

status=0
for t in "${targets[@]}"; do
  if compgen -G "fuzz/regressions/$t/*" >/dev/null; then
    echo "== $t: regression inputs"
    "$dir/bin/${t}_fuzz" fuzz/regressions/"$t"/* >"$logs/$t-regressions.log" 2>&1 ||
      { status=1; echo "$t: a regression input fails again:"; tail -n 30 "$logs/$t-regressions.log"; }
  fi
done

# The memory a target may take (MB), and the most one allocation may. The FZ-1's files are
# read in bounded memory (a full dump is 2 MB at its largest, its voices had one at a time):
# no allocation of fz1_files may pass 16 MB, and the whole stays under what AddressSanitizer
# (its quarantine of freed memory alone takes 256 MB) and libFuzzer take themselves plus a
# little, so that a reader that takes more is a finding.
declare -A rss_limit=([fz1_files]=512 [sfz]=1024)
declare -A malloc_limit=([fz1_files]=16 [sfz]=128)

# As many targets at once as there are cores, the next one starting when one ends, so each
# has a core to itself for its time (on two cores: two rounds of two).
at_once=$(nproc)
fuzz() {
  local t=$1
  mkdir -p "$corpus/$t"
  "$dir/bin/${t}_fuzz" -max_total_time="$seconds" -len_control=0 -max_len=8192 -timeout=60 \
    -rss_limit_mb="${rss_limit[$t]:-4096}" -malloc_limit_mb="${malloc_limit[$t]:-${rss_limit[$t]:-4096}}" \
    -print_final_stats=1 -artifact_prefix="$findings/$t-" "$corpus/$t" \
    >"$logs/$t.log" 2>&1
}
declare -A pid_of
running=0
for t in "${targets[@]}"; do
  if ((running >= at_once)); then
    wait -n || true
    running=$((running - 1))
  fi
  echo "== $t: fuzzing for ${seconds}s"
  fuzz "$t" &
  pid_of[$t]=$!
  running=$((running + 1))
done
for t in "${targets[@]}"; do
  if wait "${pid_of[$t]}"; then
    echo "$t: $(grep -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "$logs/$t.log" || echo done)"
  else
    status=1
    echo "$t: FINDING (input in $findings/, log $logs/$t.log):"
    grep -E "check failed|ERROR|SUMMARY|runtime error" "$logs/$t.log" | head -n 10
  fi
done
exit $status
