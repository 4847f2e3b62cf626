#!/usr/bin/env bash
# Checks that the core library, the Win32 port layer and the console front end build
# for Windows with MinGW-w64. The payload generators come from the host build in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
[ -d build ] || bash scripts/build.sh
cmake -S . -B build-mingw -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
      -DQRD_BUILD_TESTS=OFF -DQRD_BUILD_GUI=OFF -DQRD_HOST_TOOLS_DIR="$PWD/build" >/dev/null
cmake --build build-mingw -j "$(nproc)"
echo "cross-check: Windows build OK ($(ls build-mingw/*.exe | xargs -n1 basename | tr '\n' ' '))"
