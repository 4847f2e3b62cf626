#!/usr/bin/env bash
# Sets up, builds and runs every test. With --sanitize the build goes to
# build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer, and the real-time
# end-to-end runs (minutes of waiting on the line, the same code as the in-process
# sequence and dialog tests) are left to the plain build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
select=()
# The two time-told runs wait on their lines for 6 and about 18 minutes with next to no
# processor: they start first, and a third slot keeps two other tests running beside them.
jobs=3
if [ "${1:-}" = "--sanitize" ]; then
    select=(-LE e2e)
    jobs=2
    export QRD_BUILD_DIR=build-asan QRD_BUILD_TYPE=Debug
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    bash scripts/build.sh -DQRD_SANITIZE=ON
else
    bash scripts/build.sh
fi
cd "${QRD_BUILD_DIR:-build}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" "${select[@]}"
