#!/usr/bin/env bash
# Installs the Debian packages that FZ1 builds and tests with, when any is missing, and the
# packages named as its arguments (what one script alone needs, such as xterm for the
# terminal's picture).
set -euo pipefail
# libjack-jackd2-dev is named so that librtmidi-dev and librtaudio-dev take JACK 2's library,
# the one jackd2's server goes with (JACK 1's conflicts with it).
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libpng-dev libsndfile1-dev
          libsamplerate0-dev libcli11-dev librtmidi-dev librtaudio-dev libasound2-dev libjack-jackd2-dev clang libclang-rt-14-dev tmux
          libgtk-3-dev xvfb xdotool openbox xclip x11-utils man-db dpkg-dev file "$@")
# The JACK server, for the tests that carry MIDI through JACK with its dummy backend (without
# its recommendations: a desktop control panel and FireWire drivers).
bare_packages=(jackd2)
missing() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}
mapfile -t wanted < <(missing "${packages[@]}")
mapfile -t wanted_bare < <(missing "${bare_packages[@]}")
if ((${#wanted[@]} + ${#wanted_bare[@]})); then
  echo "installing: ${wanted[*]} ${wanted_bare[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  install=($SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq)
  if ((${#wanted[@]})); then "${install[@]}" "${wanted[@]}" >/dev/null; fi
  if ((${#wanted_bare[@]})); then "${install[@]}" --no-install-recommends "${wanted_bare[@]}" >/dev/null; fi
fi
