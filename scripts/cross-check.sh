#!/usr/bin/env bash
# Checks that the Windows programs build with MinGW-w64, need no DLL beyond Windows'
# own, and pack into the ZIP a user unpacks. The payload generators come from the host
# build in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
[ -d build ] || bash scripts/build.sh
cmake -S . -B build-mingw -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
      -DQRD_BUILD_TESTS=OFF -DQRD_BUILD_GUI=OFF -DQRD_HOST_TOOLS_DIR="$PWD/build" >/dev/null
cmake --build build-mingw -j "$(nproc)"
bash scripts/check-imports.sh build-mingw
# The manifest the installer carries: well-formed (Windows refuses to start a program
# whose manifest is not), per-monitor DPI aware, PerMonitorV2 first.
python3 - build-mingw/qrd20-installer.exe <<'PY' || { echo "cross-check: the installer's manifest is wrong" >&2; exit 1; }
import re, sys
import xml.etree.ElementTree as ET
data = open(sys.argv[1], "rb").read()
found = re.search(rb"<\?xml.{0,4000}?</assembly>", data, re.S)
if not found:
    sys.exit("no manifest in " + sys.argv[1])
root = ET.fromstring(found.group(0))
settings = {e.tag.split("}")[1]: (e.text or "").strip() for e in root.iter() if "}dpiAware" in e.tag}
awareness = [a.strip() for a in settings.get("dpiAwareness", "").split(",")]
if awareness[:1] != ["PerMonitorV2"] or settings.get("dpiAware") != "true/pm":
    sys.exit("DPI settings: %s" % settings)
print("cross-check: manifest: dpiAwareness %s, dpiAware %s" % (", ".join(awareness), settings["dpiAware"]))
PY
cmake --build build-mingw --target package >/dev/null
zip=$(ls build-mingw/qrd20-installer-*-windows-x64.zip)
listing=$(cmake -E tar tf "$zip")
for file in qrd20-installer.exe qrd20-tool.exe README.md NOTICES.txt; do
    grep -q "^qrd20-installer-[^/]*-windows-x64/$file\$" <<<"$listing" || {
        echo "cross-check: $file missing from $zip" >&2
        exit 1
    }
done
echo "cross-check: package $(basename "$zip")"
echo "cross-check: Windows build OK ($(ls build-mingw/*.exe | xargs -n1 basename | tr '\n' ' '))"
