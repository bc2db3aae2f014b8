#!/usr/bin/env bash
# Installs what is missing, builds, and starts the development service on the port the
# development bundle is configured for (PILO_DEV_PORT, 47110 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build
port=$(sed -n 's/^PILO_DEV_PORT:STRING=//p' build/CMakeCache.txt)
echo "Development service on https://127.0.0.1:${port}/ (Ctrl-C stops it)"
exec build/devservice/pilo-devservice --port "$port" \
  --cert build/devcerts/server.pem --key build/devcerts/server.key
