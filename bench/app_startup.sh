#!/usr/bin/env bash
# Time from process start to the "TRANSLATION_OK: " line with a warm cache, less the 1.0 s
# smoke delay, the app's resident memory and the CPU time it used by then (less sensitive to
# other load on the machine than the wall time).
# usage: bench/app_startup.sh [BUILD_DIR] [RUNS]   (needs DISPLAY, e.g. under xvfb-run -a)
set -euo pipefail
build=${1:-build}
runs=${2:-5}
home=$(mktemp -d)
trap 'kill "$service" 2>/dev/null || true; rm -rf "$home"' EXIT

"$build/server/pilo-server" --port 0 --cert "$build/devcerts/server.pem" \
  --key "$build/devcerts/server.key" > "$home/service.out" &
service=$!
for _ in $(seq 50); do grep -q LISTENING "$home/service.out" 2>/dev/null && break; sleep 0.1; done
port=$(awk '/LISTENING/ {print $2}' "$home/service.out")

# Installed in the temporary home, so the app starts where it belongs and does not move itself.
mkdir -p "$home/Applications"
cp -a "$build/墨舟.app" "$home/Applications/"
printf '{"serverUrl": "https://127.0.0.1:%s/"}' "$port" > "$home/Applications/墨舟.app/Contents/Resources/public-config.json"
app="$home/Applications/墨舟.app/Contents/MacOS/zovizadud"

run_once() {
  local out="$home/app.out" start end pid rss
  : > "$out"
  start=$(date +%s%N)
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home \
    "$app" --smoke-text "你好世界" > "$out" 2>/dev/null &
  pid=$!
  until grep -q '^TRANSLATION_OK: ' "$out"; do sleep 0.002; done
  end=$(date +%s%N)
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status"); cpu=$(awk '{print ($14+$15)*10}' "/proc/$pid/stat")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "$(( (end - start) / 1000000 - 1000 )) $rss cpu-ms=$cpu"
}

run_once > /dev/null  # fills the translation cache
echo "run  ms-to-TRANSLATION_OK-minus-1000  rss-kB  cpu-ms"
for i in $(seq "$runs"); do echo "$i $(run_once)"; done
