#!/usr/bin/env bash
# Sets up, builds and runs every test. With --sanitize the build goes to
# build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [ "${1:-}" = "--sanitize" ]; then
    export QRD_BUILD_DIR=build-asan QRD_BUILD_TYPE=Debug
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    bash scripts/build.sh -DQRD_SANITIZE=ON
else
    bash scripts/build.sh
fi
cd "${QRD_BUILD_DIR:-build}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j 2
