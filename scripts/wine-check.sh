#!/usr/bin/env bash
# Runs the Windows programs under Wine against a simulated unit on COM1.
#
# The Windows programs are built into build-wine/ with a test payload: the
# stand-in images written out as supplied files, so the programs may use a port
# Wine presents as a real COM port. Then, with COM1 mapped to the pseudo-terminal
# of qrd20-sim, the console updates an older-code unit, a second run finds it up
# to date, and the simulator's memories and write counters are checked. The Win32
# dialog is checked too (scripts/wine-dialog.sh) when that script is there.
set -Eeuo pipefail
# A command that fails outside the checks below still says where.
trap '[ "$BASHPID" != $$ ] || echo "wine-check: FAILED at line $LINENO: $BASH_COMMAND" >&2' ERR
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-wine
bash scripts/setup.sh

# Wine itself (and a display server for the dialog), when missing.
wine_packages=(wine wine64 xvfb xauth)
missing=()
for p in "${wine_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "wine-check: installing ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

# Host programs: the simulator, the payload generators and qrd20-tool.
[ -x build/qrd20-sim ] && [ -x build/qrd20-tool ] || bash scripts/build.sh

# The stand-ins as supplied files, one folder for both kinds (each generator takes its own).
payload=$out/payload
rm -rf "$payload"
mkdir -p "$payload"
for item in $(build/qrd20-tool payload-info | awk '{print $1}'); do
    build/qrd20-tool payload-dump "$item" "$payload/$item.bin"
done

cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
      -DQRD_BUILD_TESTS=OFF -DQRD_HOST_TOOLS_DIR="$root/build" \
      -DQRD_FLASH_IMAGES_DIR="$payload" -DQRD_EEPROM_CONTENT_DIR="$payload" >/dev/null
cmake --build "$out" -j "$(nproc)"
bash scripts/check-imports.sh "$out"

# A prefix of our own; no prompts for the .NET and HTML runtimes.
export WINEPREFIX=$out/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# For scripts/wine-dialog.sh: the programs built here and the path COM1 stands for.
export QRD_WINE_BUILD=$out
[ -d "$WINEPREFIX" ] || wine wineboot --init >/dev/null 2>&1

fail() {
    echo "wine-check: FAILED: $*" >&2
    exit 1
}

# The self-contained tool starts, and the build carries the test payload as supplied files.
wine "$out/qrd20-tool.exe" payload-info >"$out/payload-info.txt" ||
    fail "qrd20-tool.exe does not start under Wine"
if grep -q "stand-in" "$out/payload-info.txt"; then
    fail "the Windows build still carries stand-ins"
fi

# The simulated unit: an older-code unit, its memories kept in unit/ between runs.
link=$out/ttyQRD20
unit=$out/unit
export QRD_WINE_LINK=$link
rm -rf "$unit"
sim=""
start_sim() {
    rm -f "$link"
    build/qrd20-sim --link "$link" --state-dir "$unit" &
    sim=$!
    for _ in $(seq 100); do [ -e "$link" ] && return 0; sleep 0.1; done
    fail "qrd20-sim did not create $link"
}
stop_sim() {
    [ -n "$sim" ] || return 0
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
    sim=""
}
watcher=""
trap 'stop_sim; [ -z "$watcher" ] || kill "$watcher" 2>/dev/null; "$wineserver" -k 2>/dev/null || true' EXIT

counter() { awk -v name="$1" '$1 == name { print $2; found = 1 } END { if (!found) print 0 }' "$unit/counters.txt"; }

# COM1 is the simulator's link (a plain dosdevices/com1 link is replaced by Wine at start).
wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$link" /f >/dev/null 2>&1
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true

run_console() {
    local log=$1 expected=$2 started=$SECONDS status=0
    timeout 900 wine "$out/qrd20-installer.exe" --console --port COM1 \
        --trace "$(winepath -w "$out/$log.trace" 2>/dev/null)" >"$out/$log.log" 2>&1 || status=$?
    echo "wine-check: $log: exit $status after $((SECONDS - started)) s"
    # The next Wine program starts with a server of its own, not one that is shutting down.
    timeout 30 "$wineserver" -w 2>/dev/null || true
    tr -d '\r' <"$out/$log.log" | grep -qF "$expected" || {
        tail -20 "$out/$log.log" >&2
        fail "$log: \"$expected\" not shown"
    }
    ((status == 0)) || fail "$log: exit status $status"
}

# The lines of the history of presses, as qrd20-tool reads them back on Windows.
history_count=0
read_history() {
    wine "$out/qrd20-tool.exe" history --json 2>"$out/history.err" | tr -d '\r' >"$out/history.txt"
    timeout 30 "$wineserver" -w 2>/dev/null || true
    [ ! -s "$out/history.err" ] || fail "qrd20-tool history: $(tr -d '\r' <"$out/history.err")"
    history_count=$(grep -c . "$out/history.txt" || true)
}
read_history
history_before=$history_count

# First run: the full update.
start_sim
run_console update "QRD 20 code update complete."
stop_sim
cmp -s "$unit/flash.bin" "$payload/main.bin" || fail "the unit's flash is not the carried main image"
text_bytes=$(stat -c %s "$payload/text-a.bin")
cmp -s -n "$text_bytes" "$unit/eeprom.bin" "$payload/text-a.bin" ||
    fail "the content EEPROM does not start with text image A"
[ "$(dd if="$unit/eeprom.bin" bs=1 skip=$((511 * 128 + 112)) count=3 status=none)" = BT4 ] ||
    fail "the EEPROM directory page does not name the BT4 board"
[ "$(head -c 2 "$unit/settings.bin")" = vv ] || fail "the settings memory is not in the new layout"
flash_writes=$(counter flash_page_writes)
settings_writes=$(counter settings_byte_writes)
((flash_writes > 0)) || fail "no flash page was written"

# The searched list shows COM1 as the system reports it.
status=0
wine "$out/qrd20-installer.exe" --list-ports >"$out/list-ports.raw" 2>&1 || status=$?
tr -d '\r' <"$out/list-ports.raw" >"$out/list-ports.txt"
((status == 0)) || fail "--list-ports: exit status $status: $(head -c 300 "$out/list-ports.txt")"
timeout 30 "$wineserver" -w 2>/dev/null || true
grep -q '^COM[1-6]: COM1\( \|$\)' "$out/list-ports.txt" || fail "--list-ports does not show COM1"

# Second run: up to date, no flash page and no settings byte written. The line starts as
# another program may leave it (both handshakes on); the installer makes it three-wire
# while it holds the port and puts it back when it closes it.
line_flags() { stty -F "$link" -a 2>/dev/null | grep -o -- '-\?\(crtscts\|ixon\|ixoff\)\b' | tr '\n' ' ' || true; }
start_sim
stty -F "$link" crtscts ixon ixoff
left=$(line_flags)
(while sleep 0.5; do echo "$(line_flags)"; done) >"$out/line-states.txt" &
watcher=$!
run_console again "QRD 20 code up to date. All done."
kill "$watcher"
watcher=""
grep -qxF -- "-crtscts -ixon -ixoff " "$out/line-states.txt" || fail "the line was not made three-wire"
[ "$(line_flags)" = "$left" ] || fail "the line was left $(line_flags), not restored to $left"
stop_sim
(($(counter flash_page_writes) == flash_writes)) || fail "the second run wrote flash"
(($(counter settings_byte_writes) == settings_writes)) || fail "the second run wrote settings"
cmp -s "$unit/flash.bin" "$payload/main.bin" || fail "the second run changed the flash"

# Each run added its line to the history (appended under a lock on Windows too).
read_history
((history_count == history_before + 2)) || fail "the history did not grow by the two runs"
routes=$(tail -2 "$out/history.txt" | grep -o '"route":"[^"]*","steps"' | tr '\n' ' ')
[ "$routes" = '"route":"full update","steps" "route":"up to date","steps" ' ] ||
    fail "the history's last two routes are $routes"
(($(tail -2 "$out/history.txt" | grep -c '"port":"COM1",.*"outcome":0,') == 2)) ||
    fail "the history does not give COM1 and outcome 0 for both runs"
wine "$out/qrd20-tool.exe" history 2>&1 | tr -d '\r' >"$out/history-table.txt"
timeout 30 "$wineserver" -w 2>/dev/null || true
grep -q '^Time  *Port  *Rate  *Found  *Route' "$out/history-table.txt" ||
    fail "qrd20-tool history prints no table: $(head -3 "$out/history-table.txt")"

if [ -f scripts/wine-dialog.sh ]; then
    bash scripts/wine-dialog.sh
fi
echo "wine-check: OK (update, up to date, memories checked, port listed, line three-wire and restored, history kept)"
