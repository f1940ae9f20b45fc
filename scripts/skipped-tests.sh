#!/usr/bin/env bash
# Says why each test that the last ctest run in a build folder skipped was skipped (ctest
# lists only their names): the message each gave, from the run's log.
set -euo pipefail
dir=${1:-build/release}
log=$dir/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); sub(/  # GetParam.*/, "", name); why = ""; in_skip = 0; next }
  /: Skipped$/ { in_skip = 1; next }
  /^\[  SKIPPED \]/ {
    if (in_skip) {
      if (!said++) print "skipped tests, and why:"
      print "  " name ": " (why == "" ? "(no reason given)" : why)
    }
    in_skip = 0; next
  }
  in_skip { why = why (why == "" ? "" : " ") $0 }
' "$log"
