#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (more at once than there are cores:
# most of them wait on paced transfers and time-outs), then says why any was skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build/release
ctest --test-dir build/release --output-on-failure -j "$(( 2 * $(nproc) > 4 ? 2 * $(nproc) : 4 ))" --timeout 600
scripts/skipped-tests.sh build/release
