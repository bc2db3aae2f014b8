#!/usr/bin/env bash
# Installs what is missing, builds, starts pilo-server in development mode on the port the development
# bundle is configured for (PILO_DEV_PORT, 47110 by default), and opens the app from the
# development bundle against it.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found. On a machine without one, run the app under a virtual X server:" >&2
  echo "  xvfb-run -a -s '-screen 0 1920x1080x24' ./scripts/run.sh" >&2
  exit 1
fi
./scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build
port=$(sed -n 's/^PILO_DEV_PORT:STRING=//p' build/CMakeCache.txt)

# PILO_* variables (PILO_ENGINES, PILO_OPENAI_BASE_URL, ...) reach the server through the
# environment; PILO_SERVER_CONFIG names its configuration file. With neither it answers from
# the built-in glossary.
config=()
[ -n "${PILO_SERVER_CONFIG:-}" ] && config=(--config "$PILO_SERVER_CONFIG")
build/server/pilo-server --development --port "$port" "${config[@]}" \
  --cert build/devcerts/server.pem --key build/devcerts/server.key &
service=$!
trap 'kill "$service" 2>/dev/null || true' EXIT
echo "Development service on https://127.0.0.1:${port}/ (Ctrl-C stops it)"
# The app installs itself into ~/Applications on first start and continues from there.
"build/墨舟.app/Contents/MacOS/zovizadud" "$@" &
wait "$service"
