#!/usr/bin/env bash
# Configures and builds FZ1 into build/release (or the folder given as $1, with any further
# arguments passed to cmake), with warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/release}
shift || true
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFZ1_WERROR=ON "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
