#!/usr/bin/env bash
# Installs the Debian packages that FZ1 builds and tests with, when any is missing, and the
# packages named as its arguments (what one script alone needs, such as xterm for the
# terminal's picture).
set -euo pipefail
# libjack-jackd2-dev is named so that librtmidi-dev and librtaudio-dev take JACK 2's library,
# the one jackd2's server goes with (JACK 1's conflicts with it). librsvg2-bin renders the
# icon's PNGs at build time; desktop-file-utils, appstream, shared-mime-info, xdg-utils and
# libglib2.0-bin (gio, which xdg-mime asks) check the desktop files that an installation holds;
# zsh runs the test of the zsh completion the package installs.
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libpng-dev libsndfile1-dev
          libsamplerate0-dev libcli11-dev librtmidi-dev librtaudio-dev libasound2-dev libjack-jackd2-dev clang libclang-rt-14-dev tmux
          libgtk-3-dev xvfb xdotool openbox xclip x11-utils man-db dpkg-dev file
          librsvg2-bin desktop-file-utils appstream shared-mime-info xdg-utils libglib2.0-bin zsh "$@")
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
# A fresh machine's automatic updater often holds the package manager's locks for minutes:
# apt-get install waits for them (DPkg::Lock::Timeout); apt-get update does not wait for the
# lock of the package lists, so it is tried again while another program holds that.
lock_wait=600
update_lists() {
  local waited=0 out
  until out=$($SUDO apt-get update -qq 2>&1); do
    if ! grep -q "Could not get lock" <<<"$out" || ((waited >= lock_wait)); then
      echo "$out" >&2
      return 1
    fi
    if ((waited == 0)); then echo "waiting for another package manager to finish (up to $lock_wait s)" >&2; fi
    sleep 5
    waited=$((waited + 5))
  done
  if [ -n "$out" ]; then echo "$out" >&2; fi
}
if ((${#wanted[@]} + ${#wanted_bare[@]})); then
  echo "installing: ${wanted[*]} ${wanted_bare[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  update_lists
  install=($SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=$lock_wait install -y -qq)
  if ((${#wanted[@]})); then "${install[@]}" "${wanted[@]}" >/dev/null; fi
  if ((${#wanted_bare[@]})); then "${install[@]}" --no-install-recommends "${wanted_bare[@]}" >/dev/null; fi
fi
