#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job (scripts/main-job.sh): a generated
# tone is sent to the built-in virtual FZ-1 and received back into a WAV file, which is
# compared with the one sent.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build/release
scripts/main-job.sh build/release/bin/fz1 build/main-job
