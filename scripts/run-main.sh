#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job against the built-in virtual FZ-1.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build/release
exec build/release/bin/fz1-demo
