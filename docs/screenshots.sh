#!/usr/bin/env bash
# Takes pictures of the installer's window on a virtual X display while it updates a
# simulated unit: usage  docs/screenshots.sh BUILD_DIR OUT_DIR [QT_FONT_DPI]
# Needs xvfb-run and ImageMagick's import; presses the button through the XTest extension.
set -euo pipefail
build=$(realpath "${1:?build folder}")
out=$(realpath "${2:?output folder}")
fontDpi=${3:-96}
if [ -z "${QRD_IN_XVFB:-}" ]; then
    QRD_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -dpi $fontDpi" "$0" "$@"
fi

work=$(mktemp -d)
cleanup() {
    kill "${installer:-}" "${sim:-}" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

"$build/qrd20-sim" --link "$work/ttyQRD" --state-dir "$work/state" --realistic \
    --scenario later-gen >/dev/null 2>&1 &
sim=$!
for _ in $(seq 50); do [ -e "$work/ttyQRD" ] && break; sleep 0.1; done

XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=xcb QT_FONT_DPI=$fontDpi \
    "$build/qrd20-installer" --port "$work/ttyQRD" >/dev/null 2>&1 &
installer=$!
sleep 2

shoot() { import -window root "$work/root.png" && convert "$work/root.png" -trim +repage "$out/$1"; }

# The button has the focus: a space bar press through XTest presses it.
press_space() {
    python3 - <<'PY'
import ctypes
x11 = ctypes.CDLL("libX11.so.6"); xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
d = ctypes.c_void_p(x11.XOpenDisplay(None))
code = x11.XKeysymToKeycode(d, 0x20)
xtst.XTestFakeMotionEvent(d, -1, 100, 100, 0)
xtst.XTestFakeKeyEvent(d, code, True, 0); xtst.XTestFakeKeyEvent(d, code, False, 0)
x11.XFlush(d); x11.XCloseDisplay(d)
PY
}

shoot "rest-$fontDpi.png"
press_space
for i in $(seq 1 ${QRD_SHOTS:-12}); do
    sleep "${QRD_SHOT_INTERVAL:-3}"
    shoot "run-$fontDpi-$i.png"
done
