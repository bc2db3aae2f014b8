#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test label (unit, gui, x11, dbus, e2e).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build
# One virtual display and one session bus for the whole run; tests that want the offscreen
# platform or a private bus set that up themselves. The bus gets an unlocked keyring of its own
# in a temporary home, so the app under test never reaches the user's keyring (nor starts one
# with the user's home).
keyring_home=$(mktemp -d)
trap 'rm -rf "$keyring_home"' EXIT
dbus-run-session -- bash -c '
  printf test-keyring | env -u DISPLAY -u WAYLAND_DISPLAY HOME="$1" XDG_DATA_HOME="$1/share" \
    gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir build --output-on-failure --timeout 600 -j2' keyring "$keyring_home" |
  # CTest pads every name with dots to the longest one (some are over 200 characters).
  sed -uE 's/ \.{3,} / /' 
