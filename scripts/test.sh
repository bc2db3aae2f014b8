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
# A PostgreSQL server of the run's own for the account store tests: a cluster in a temporary
# folder, reached only through a Unix socket there, stopped at the end. initdb refuses root, so
# as root the cluster belongs to the unprivileged user "nobody".
pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
pg_dir=$(mktemp -d)
as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody: "$pg_dir"
  as_owner=(runuser -u nobody --)
fi
stop_postgres() {
  (cd "$pg_dir" && "${as_owner[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -m fast -w stop) >/dev/null 2>&1 || true
}
trap 'stop_postgres; rm -rf "$keyring_home" "$pg_dir"' EXIT
(cd "$pg_dir" &&
  "${as_owner[@]}" "$pg_bin/initdb" -D "$pg_dir/data" -U pilo --auth=trust -E UTF8 >/dev/null &&
  "${as_owner[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w \
    -o "-c listen_addresses='' -k $pg_dir" start >/dev/null)
export PILO_TEST_POSTGRES_URL="postgresql://pilo@/postgres?host=$pg_dir"
dbus-run-session -- bash -c '
  printf test-keyring | env -u DISPLAY -u WAYLAND_DISPLAY HOME="$1" XDG_DATA_HOME="$1/share" \
    gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir build --output-on-failure --timeout 600 -j2' keyring "$keyring_home" |
  # CTest pads every name with dots to the longest one (some are over 200 characters).
  sed -uE 's/ \.{3,} / /'
