#!/usr/bin/env bash
# Sets everything up and runs the program: the companion service on its embedded SQLite
# store, and the desktop host (or, without a display, the browser address).
set -euo pipefail
cd "$(dirname "$0")/.."
export BUILD_DIR="${BUILD_DIR:-build}"

scripts/bootstrap.sh
scripts/build.sh

"$BUILD_DIR/tarnwell-server" --web-root interface/dist &
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true' EXIT
# The host's first page may call the service at once, so wait until the service listens.
until (exec 3<>/dev/tcp/127.0.0.1/3000) 2>/dev/null; do
  kill -0 $server_pid 2>/dev/null || { echo "tarnwell-server did not start" >&2; exit 1; }
  sleep 0.1
done

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$BUILD_DIR/tarnwell"
else
  echo "No display: open http://127.0.0.1:3000/ in a browser (Ctrl+C stops the service)."
  wait $server_pid
fi
