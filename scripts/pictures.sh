#!/usr/bin/env bash
# Makes the README's pictures of the driver's two windows anew (docs/sample-list-send.png,
# docs/progress-100.png): the dialog tests draw the voice dialog of a stereo send and the
# progress display at 100 % as the driver shows them, and save each window as PNG.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build/release >/dev/null
tests=build/release/bin/ui_tests
FZ1_SAMPLE_LIST_PNG="$PWD/docs/sample-list-send.png" "$tests" \
  --gtest_filter=SampleListTest.StereoSendShowsStoredChannelAndLoopsAndTakesTheUsersChoices >/dev/null
FZ1_PROGRESS_PNG="$PWD/docs/progress-100.png" "$tests" \
  --gtest_filter=ProgressTest.SegmentsLightAtTheStatedClientCoordinates >/dev/null
echo "wrote docs/sample-list-send.png and docs/progress-100.png"
