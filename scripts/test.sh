#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test label (unit, gui, x11, dbus, e2e).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build
# One virtual display and one session bus for the whole run; tests that want the offscreen
# platform or a private bus set that up themselves.
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" \
  ctest --test-dir build --output-on-failure --timeout 600 -j2
