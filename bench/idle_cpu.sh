#!/usr/bin/env bash
# Idle CPU of the app folded into its handle: utime + stime from /proc/<pid>/stat over a quiet
# period (60 s by default), as a share of one core. Target: below 0.3 %.
# Starts its own Xvfb with openbox (and needs xdotool, xwininfo): nothing else shares the display.
# usage: bench/idle_cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-60}
home=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

wait_for() {  # wait_for SECONDS COMMAND...
  local limit=$(( $1 * 10 )); shift
  for _ in $(seq "$limit"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "timed out waiting for: $*" >&2; return 1
}

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$home/display" 2>/dev/null &
pids+=($!)
wait_for 10 test -s "$home/display"
export DISPLAY=":$(head -n1 "$home/display")"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window'

"$build/server/pilo-server" --port 0 --cert "$build/devcerts/server.pem" \
  --key "$build/devcerts/server.key" > "$home/service.out" 2>&1 &
pids+=($!)
wait_for 10 grep -q LISTENING "$home/service.out"
port=$(awk '/LISTENING/ {print $2}' "$home/service.out")

mkdir -p "$home/Applications"
cp -a "$build/墨舟.app" "$home/Applications/"
printf '{"serverUrl": "https://127.0.0.1:%s/"}' "$port" \
  > "$home/Applications/墨舟.app/Contents/Resources/public-config.json"
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home \
  dbus-run-session -- sh -c 'echo $$ > "$0/app.pid"; exec "$0/Applications/墨舟.app/Contents/MacOS/zovizadud"' \
  "$home" > "$home/app.out" 2>&1 &
pids+=($!)
wait_for 10 test -s "$home/app.pid"
app=$(cat "$home/app.pid")
wait_for 20 sh -c "xwininfo -root -tree | grep -q '\"墨舟\": (\"zovizadud\"'"

# The desktop takes the focus and the pointer rests away from the window: it folds 3 s later.
sleep 1
xdotool mousemove 100 500 click 1
handle_shown() {
  local id
  id=$(xwininfo -root -tree | awk '/"墨舟 · 已折叠"/ {print $1; exit}')
  [ -n "$id" ] && xwininfo -id "$id" | grep -q IsViewable
}
wait_for 20 handle_shown
sleep 2

ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$app/stat"; }
before=$(ticks)
sleep "$seconds"
after=$(ticks)
hz=$(getconf CLK_TCK)
awk -v t="$((after - before))" -v hz="$hz" -v s="$seconds" 'BEGIN {
  share = t / hz / s * 100
  printf "folded for %d s: %d ticks of 1/%d s = %.3f %% of one core (target < 0.3 %%)\n", s, t, hz, share
  exit share < 0.3 ? 0 : 1
}'
