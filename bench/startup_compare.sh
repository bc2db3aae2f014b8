#!/usr/bin/env bash
# The app's start-up against a bare Qt window, alternating, under one private session bus:
# the bare window (bench/bare_qt_window: a label, a plain-text editor, Chinese text) to its first
# paint; the app with a warm translation cache to its "TRANSLATION_OK: " line less the 1.0 s
# smoke delay. Prints both medians, their ratio and both medians of resident memory at that point.
# usage: dbus-run-session -- xvfb-run -a -s '-screen 0 1920x1080x24' bench/startup_compare.sh [BUILD_DIR] [RUNS]
# (BUILD_DIR configured with -DPILO_BENCH=ON; RUNS of each, 10 by default)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-10}
[ -n "${DISPLAY:-}" ] || { echo "needs DISPLAY (run it under xvfb-run)" >&2; exit 1; }
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "needs a session bus (run it under dbus-run-session)" >&2; exit 1; }
home=$(mktemp -d)
trap 'kill "$service" 2>/dev/null || true; rm -rf "$home"' EXIT

"$build/server/pilo-server" --port 0 --cert "$build/devcerts/server.pem" \
  --key "$build/devcerts/server.key" > "$home/service.out" 2>/dev/null &
service=$!
for _ in $(seq 50); do grep -q LISTENING "$home/service.out" 2>/dev/null && break; sleep 0.1; done
port=$(awk '/LISTENING/ {print $2}' "$home/service.out")

# Installed in the temporary home, so the app starts where it belongs and does not move itself.
mkdir -p "$home/Applications"
cp -a "$build/墨舟.app" "$home/Applications/"
printf '{"serverUrl": "https://127.0.0.1:%s/"}' "$port" \
  > "$home/Applications/墨舟.app/Contents/Resources/public-config.json"
app="$home/Applications/墨舟.app/Contents/MacOS/zovizadud"
bare="$build/bench/bare_qt_window"

# run_once MARKER MINUS-MS COMMAND...: milliseconds from start to the marker line less MINUS-MS,
# and the resident kB then.
run_once() {
  local marker=$1 minus=$2 out="$home/out" start end pid rss
  shift 2
  : > "$out"
  start=$(date +%s%N)
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    XDG_RUNTIME_DIR=$home "$@" > "$out" 2>/dev/null &
  pid=$!
  until grep -q "^$marker" "$out"; do sleep 0.002; done
  end=$(date +%s%N)
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "$(( (end - start) / 1000000 - minus )) $rss"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

run_once "TRANSLATION_OK: " 1000 "$app" --smoke-text "你好世界" > /dev/null  # fills the cache
run_once PAINTED 0 "$bare" > /dev/null                                     # warms the fonts
: > "$home/bare"; : > "$home/app"
for i in $(seq "$runs"); do
  run_once PAINTED 0 "$bare" >> "$home/bare"
  run_once "TRANSLATION_OK: " 1000 "$app" --smoke-text "你好世界" >> "$home/app"
done
bare_ms=$(cut -d' ' -f1 "$home/bare" | median); app_ms=$(cut -d' ' -f1 "$home/app" | median)
bare_kb=$(cut -d' ' -f2 "$home/bare" | median); app_kb=$(cut -d' ' -f2 "$home/app" | median)
echo "bare Qt window: median ${bare_ms} ms to first paint, ${bare_kb} kB resident"
echo "app:            median ${app_ms} ms to the translation (less 1000 ms), ${app_kb} kB resident"
awk -v a="$app_ms" -v b="$bare_ms" -v ak="$app_kb" -v bk="$bare_kb" \
  'BEGIN { printf "ratio %.2f, %+.1f MB above the bare window\n", a / b, (ak - bk) / 1024 }'
