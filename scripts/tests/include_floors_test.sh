#!/usr/bin/env bash
# The floor check (scripts/check-include-floors.sh) run on small source trees of one file
# each: a wrong arrow fails it and names the file and what it includes; an arrow down, one of
# the two arrows up the driver's floors let be, or a test program's into a floor above that is
# no face, passes.
set -uo pipefail
check=$(cd "$(dirname "$0")/.." && pwd)/check-include-floors.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# file | its include line | pass or fail
cases=(
  'jobs/send.cpp|#include "cli/options.h"|fail'
  'jobs/send.cpp|#include "desktop/toolkit.h"|fail'
  'desktop/frontend.h|#include "cli/frontends/answers.h"|fail'
  'hostapp/host.cpp|#include "jobs/verify.h"|fail'
  # The wave library stands below the host stand-in, and the editor and the player on it alone.
  'wave/sound_file.cpp|#include "hostapp/host.h"|fail'
  'wave/wave.h|#include "hostapp/transfer_watch.h"|fail'
  'wave/resample.cpp|#include "editing/wave_edits.h"|fail'
  'wave/sound_file.cpp|#include "fz1_files/image.h"|fail'
  'wave/wave.h|#include "host/records.h"|pass'
  'hostapp/host.h|#include "wave/wave.h"|pass'
  'editing/wave_edits.cpp|#include "wave/resample.h"|pass'
  'editing/wave_edits.cpp|#include "hostapp/host.h"|fail'
  'audio/playback.cpp|#include "hostapp/host.h"|fail'
  # The FZ-1's formats stand on the wave library, not the host stand-in, the editor or the player.
  'fz1_files/image.cpp|#include "wave/escaped_text.h"|pass'
  'fz1_files/voice_file.h|#include "wave/wave.h"|pass'
  'fz1_files/voice_file.cpp|#include "hostapp/host.h"|fail'
  'fz1_files/image.cpp|#include "editing/wave_edits.h"|fail'
  'fz1_files/full_dump.cpp|#include "jobs/disk_voices.h"|fail'
  'wave/wave.h|#include "fz1_files/voice_file.h"|fail'
  'hostapp/host.cpp|#include "fz1_files/voice_file.h"|fail'
  'editing/wave_edits.cpp|#include "fz1_files/voice_file.h"|fail'
  'jobs/wave_file.cpp|#include "fz1_files/voice_file.h"|pass'
  'audio/playback.cpp|#include "editing/samples.h"|pass'
  'emulator/voice.cpp|#include "wave/wave.h"|fail'
  'hostapp/host.cpp|#include "emulator/virtual_fz1.h"|fail'
  'fz1/send.cpp|#include "wave/wave.h"|fail'
  'hostapp/host.h|#include "desktop/waveform.h"|fail'
  'emulator/command.cpp|#include "cli/decimal_option.h"|fail'
  'emulator/command.cpp|#include "jobs/driver_session.h"|fail'
  'driver/entry.cpp|#include "hostapp/host.h"|fail'
  'platform/kernel.cpp|#include "fz1/messages.h"|fail'
  'jobs/send.cpp|  #  include "cli/options.h"|fail'
  'cli/gui.cpp|#include "desktop/toolkit.h"|pass'
  'desktop/window.cpp|#include "jobs/answers.h"|pass'
  'jobs/verify.cpp|#include "hostapp/host.h"|pass'
  'emulator/command.cpp|#include "command_line/decimal_option.h"|pass'
  'jobs/bank_progress.cpp|#include <termios.h>|fail'
  'jobs/bank_progress.cpp|#include <sys/ioctl.h>|fail'
  'jobs/options.h|#include <CLI/CLI.hpp>|fail'
  'jobs/view.h|#include <gtk/gtk.h>|fail'
  'jobs/session.cpp|#include <unistd.h>|pass'
  'cli/bank_run_lines.cpp|#include <termios.h>|pass'
  'fz1/tests/transfer_test.cpp|#include "jobs/scripted.h"|pass'
  'jobs/tests/verify_test.cpp|#include "cli/options.h"|fail'
  'hostapp/tests/host_test.cpp|#include "desktop/waveform.h"|fail'
  'desktop/tests/desktop_test.cpp|#include "cli/options.h"|fail'
  'desktop/tests/desktop_test.cpp|#include "cli/tests/child_process.h"|pass'
  # The driver's own floors, and the two arrows up they let be, each through one header.
  'fz1/send.cpp|#include "ui/progress.h"|pass'
  'ui/progress.cpp|#include "fz1/messages.h"|fail'
  'midi/exchange.cpp|#include "ui/progress.h"|fail'
  'midi/exchange.cpp|#include "host/wave_services.h"|fail'
  'host/wave_services.cpp|#include "midi/exchange.h"|fail'
  'host/wave_services.cpp|#include "driver/state.h"|pass'
  'host/wave_services.cpp|#include "driver/settings.h"|fail'
  'driver/entry.cpp|#include "fz1/transfers.h"|pass'
  'driver/entry.cpp|#include "fz1/messages.h"|fail'
  'driver/state.cpp|#include "fz1/transfers.h"|fail'
  'driver/state.cpp|#include "host/records.h"|pass'
  'driver/state.cpp|#include "host/wave_services.h"|fail'
  'driver/settings.cpp|#include "ui/sample_list.h"|fail'
  'resources/dialogs.cpp|#include "driver/state.h"|fail'
  'resources/dialogs.cpp|#include "platform/user.h"|pass'
  # pictures/ stands on platform/ alone, and only test programs include it.
  'pictures/png_file.cpp|#include "platform/gdi.h"|pass'
  'pictures/png_file.cpp|#include "wave/wave.h"|fail'
  'ui/progress.cpp|#include "pictures/png_file.h"|fail'
  'hostapp/host.cpp|#include "pictures/png_file.h"|fail'
  'platform/gdi.cpp|#include "pictures/png_file.h"|fail'
  'ui/tests/progress_test.cpp|#include "pictures/png_file.h"|pass'
)

failures=0
n=0
for c in "${cases[@]}"; do
  IFS='|' read -r file line expected <<<"$c"
  tree=$scratch/$((n += 1))
  mkdir -p "$tree/$(dirname "$file")"
  printf '// a case\n%s\n' "$line" >"$tree/$file"
  "$check" "$tree" 2>"$tree.err"
  status=$?
  if [ "$expected" = fail ]; then
    included=$(sed -E 's/.*[<"]([^">]*)[">].*/\1/' <<<"$line")
    if [ $status -ne 1 ] || ! grep -qF "$file:2: includes $included" "$tree.err"; then
      echo "FAIL: $file with '$line' should be refused (status $status): $(cat "$tree.err")"
      failures=$((failures + 1))
    fi
  elif [ $status -ne 0 ]; then
    echo "FAIL: $file with '$line' should pass (status $status): $(cat "$tree.err")"
    failures=$((failures + 1))
  fi
done
echo "$n cases, $failures wrong"
[ $failures -eq 0 ]
