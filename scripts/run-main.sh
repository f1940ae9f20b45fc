#!/usr/bin/env bash
# Installs what is missing, builds (in one line: the build's own output goes to
# build/release/build.log), and runs the main job (scripts/main-job.sh): a generated tone is
# sent to the built-in virtual FZ-1 and received back into a WAV file, which is compared with
# the one sent, and which ends with what to try next.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/one-line-build.sh build/release/build.log scripts/build.sh build/release
scripts/main-job.sh build/release/bin/fz1 build/main-job
echo "(the program is build/release/bin/fz1: with build/release/bin on your PATH it is fz1; man -l docs/fz1.1 is its manual)"
