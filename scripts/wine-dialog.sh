#!/usr/bin/env bash
# The Windows dialog under Wine on a virtual X display: it opens, a key press on
# its button starts the sequence against the simulated unit on COM1, and a picture
# of it mid-run is saved as docs/dialog-windows.png. Then at 144 dpi (150 %): the
# dialog comes up half as large again, its taskbar button turns red on a failed
# press and follows the bar in green on a running one, and a picture of it is saved
# as $QRD_WINE_BUILD/dialog-144dpi.png. Called by wine-check.sh, which has built the
# programs into $QRD_WINE_BUILD, set up the Wine prefix and mapped COM1 to
# $QRD_WINE_LINK.
set -Eeuo pipefail
trap '[ "$BASHPID" != $$ ] || echo "wine-dialog: FAILED at line $LINENO: $BASH_COMMAND" >&2' ERR
cd "$(dirname "$0")/.."
: "${QRD_WINE_BUILD:?run by scripts/wine-check.sh}" "${QRD_WINE_LINK:?run by scripts/wine-check.sh}"
out=$QRD_WINE_BUILD
caption="QRD 20 Installer v2.21"

fail() {
    echo "wine-dialog: FAILED: $*" >&2
    exit 1
}

missing=()
command -v xdotool >/dev/null || missing+=(xdotool)
command -v import >/dev/null || missing+=(imagemagick)
if ((${#missing[@]})); then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

sim="" xvfb="" dialog=""
cleanup() {
    [ -z "$dialog" ] || kill "$dialog" 2>/dev/null || true
    [ -z "$sim" ] || kill "$sim" 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

# A display of our own (the first free number from 90).
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$display"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

# The unit as the console runs left it.
start_sim() {
    rm -f "$QRD_WINE_LINK"
    build/qrd20-sim --link "$QRD_WINE_LINK" --state-dir "$out/unit" &
    sim=$!
    for _ in $(seq 100); do [ -e "$QRD_WINE_LINK" ] && break; sleep 0.1; done
    [ -e "$QRD_WINE_LINK" ] || fail "qrd20-sim did not create $QRD_WINE_LINK"
}
stop_sim() {
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
    sim=""
    rm -f "$QRD_WINE_LINK"
}
start_sim

# The display's DPI (LogPixels) for the Wine server started next. The programs before
# ran without a display: a fresh Wine server starts on this one.
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
set_dpi() {
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
}
set_dpi 96

# The first visible window whose title starts with $1, waiting up to $2 seconds; the
# window ids to leave out follow.
find_window() {
    local pattern=$1 seconds=$2 id
    shift 2
    for _ in $(seq $((seconds * 10))); do
        for id in $(xdotool search --onlyvisible --name "$pattern" 2>/dev/null); do
            [[ " $* " == *" $id "* ]] || { echo "$id"; return 0; }
        done
        sleep 0.1
    done
    return 1
}

# No window manager runs here: Wine draws the caption, frame and system menu itself.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1

trace=$out/dialog.trace
rm -f "$trace"
wine "$out/qrd20-installer.exe" --port COM1 --trace "$(winepath -w "$trace" 2>/dev/null)" \
    >"$out/dialog.log" 2>&1 &
dialog=$!

window=$(find_window "^$caption" 60) || fail "the dialog did not open"
echo "wine-dialog: the dialog opened"
# The window's size, frame included.
size_of() { xdotool getwindowgeometry --shell "$1" | awk -F= '$1 == "WIDTH" || $1 == "HEIGHT" {printf "%s ", $2}'; }
read -r width96 height96 <<<"$(size_of "$window")"
sleep 1
grep -q " > " "$trace" 2>/dev/null && fail "the sequence ran before the button was pressed"

# The window menu ends with the About item: its last entry opens the About box.
xdotool windowfocus --sync "$window"
xdotool key alt+space
sleep 0.5
xdotool key Up Return
about=$(find_window "^About QRD 20 Installer\$" 10) ||
    fail "the window menu's last item did not open the About box"
xdotool windowfocus --sync "$about"
xdotool key Return
for _ in $(seq 50); do
    xdotool search --onlyvisible --name "^About QRD 20 Installer\$" >/dev/null 2>&1 || break
    sleep 0.1
done
xdotool search --onlyvisible --name "^About QRD 20 Installer\$" >/dev/null 2>&1 &&
    fail "OK did not close the About box"
echo "wine-dialog: the window menu's About item opened the About box, and OK closed it"

# The button holds the focus when the dialog opens: a space presses it, as a user would.
xdotool windowfocus --sync "$window"
xdotool key space
for _ in $(seq 300); do
    grep -q " < " "$trace" 2>/dev/null && break
    sleep 0.1
done
grep -q " < " "$trace" 2>/dev/null || fail "the button did not start the sequence (no reply in $trace)"
echo "wine-dialog: the button started the sequence"

# Mid-run, with the unit answering and the bar moving: an up-to-date check now takes
# about 20 s in all, so the picture and the close come well before its end.
sleep 8
mkdir -p docs
import -window "$window" docs/dialog-windows.png
echo "wine-dialog: saved docs/dialog-windows.png"

# Closing mid-run asks first; "Yes" stops the port use and the program ends.
xdotool key alt+F4
question=$(find_window "^$caption" 10 "$window") || fail "closing mid-run did not ask first"
xdotool windowfocus --sync "$question"
xdotool key y
for _ in $(seq 300); do
    kill -0 "$dialog" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$dialog" 2>/dev/null && fail "the dialog did not close after the question was answered"
wait "$dialog" || fail "the dialog ended with status $?"
dialog=""
echo "wine-dialog: closing mid-run asked first, then stopped the sequence and closed"

# At 144 dpi. Wine's taskbar list is a stub that reports the first call of each of its
# methods, so each of the two presses below runs in a dialog of its own: its first
# call shows what the button turned to.
set_dpi 144
taskbar_log=$out/dialog-taskbar.log
# open_dialog LOG: starts the dialog, reporting the taskbar calls to LOG; sets $window.
open_dialog() {
    WINEDEBUG=-all,fixme+explorerframe wine "$out/qrd20-installer.exe" --port COM1 \
        --trace "$(winepath -w "$trace" 2>/dev/null)" >"$1" 2>&1 &
    dialog=$!
    window=$(find_window "^$caption" 60) || fail "the dialog did not open at 144 dpi"
}
# taskbar_call METHOD: the taskbar call to METHOD reported in $taskbar_log, waiting up to 60 s.
taskbar_call() {
    for _ in $(seq 600); do
        grep -m1 "taskbar_list_$1 " "$taskbar_log" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}
close_dialog() {
    for _ in $(seq 300); do
        kill -0 "$dialog" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$dialog" 2>/dev/null && fail "the dialog did not close at 144 dpi"
    wait "$dialog" || fail "the dialog ended with status $? at 144 dpi"
    dialog=""
}

# No unit on COM1: the dialog is laid out for the display's DPI, and the press fails red.
stop_sim
rm -f "$trace"
open_dialog "$taskbar_log"
read -r width144 height144 <<<"$(size_of "$window")"
# Dialog units follow the font, which follows the DPI: half as large again, give or take
# the font's rounding and the frame.
awk -v w="$width144" -v W="$width96" -v h="$height144" -v H="$height96" \
    'BEGIN { exit !(w >= 1.35 * W && w <= 1.65 * W && h >= 1.35 * H && h <= 1.65 * H) }' ||
    fail "at 144 dpi the dialog is ${width144}x$height144, at 96 dpi ${width96}x$height96"
echo "wine-dialog: at 144 dpi the dialog is ${width144}x$height144 (${width96}x$height96 at 96 dpi)"
xdotool windowfocus --sync "$window"
xdotool key space
state=$(taskbar_call SetProgressState) || fail "a failed press left the taskbar button alone"
[[ $state == *"flags 4 "* ]] || fail "a failed press did not turn the taskbar button red: $state"
echo "wine-dialog: a press without a unit turned the taskbar button red"
xdotool windowfocus --sync "$window"
xdotool key alt+F4
close_dialog

# With the unit: the button follows the bar in green; a picture mid-run.
start_sim
rm -f "$trace"
open_dialog "$taskbar_log"
xdotool windowfocus --sync "$window"
xdotool key space
state=$(taskbar_call SetProgressState) || fail "the running press left the taskbar button alone"
[[ $state == *"flags 2 "* ]] || fail "the running press did not turn the taskbar button green: $state"
value=$(taskbar_call SetProgressValue) || fail "the taskbar button was given no progress"
[[ $value == *"ullTotal 0 "* ]] && fail "the taskbar button's progress has no range: $value"
echo "wine-dialog: the running press turned the taskbar button green"
# The bar moves a while before the picture.
sleep 5
import -window "$window" "$out/dialog-144dpi.png"
echo "wine-dialog: saved $out/dialog-144dpi.png"
xdotool windowfocus --sync "$window"
xdotool key alt+F4
question=$(find_window "^$caption" 10 "$window") || fail "closing mid-run at 144 dpi did not ask first"
xdotool windowfocus --sync "$question"
xdotool key y
close_dialog
echo "wine-dialog: closing mid-run at 144 dpi asked first, then closed"
