#!/usr/bin/env bash
# Sets up, builds, starts a simulated QRD 20 on a pseudo-terminal and runs the
# installer against it: the dialog when a display is there, else the console.
# The simulated unit keeps its memories in build/demo-unit, so a second run finds
# it up to date. Extra arguments go to qrd20-sim (for example --scenario old-code).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
link=build/demo-ttyQRD20
mkdir -p build/demo-unit
build/qrd20-sim --link "$link" --state-dir build/demo-unit "$@" &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
if [ -n "${DISPLAY:-}" ] && [ -z "${QRD_DEMO_CONSOLE:-}" ]; then
    build/qrd20-installer --port "$link"
else
    build/qrd20-installer --console --port "$link"
fi
