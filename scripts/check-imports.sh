#!/usr/bin/env bash
# Checks that every Windows program in a build folder imports only DLLs that come with
# Windows, so it runs from an unpacked folder without a compiler's runtime beside it.
#   scripts/check-imports.sh [BUILD_DIR]   (default build-mingw)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-mingw}
objdump=x86_64-w64-mingw32-objdump

# Windows' own DLLs (lower case); the C runtime is msvcrt or the api-ms-win-crt set.
system_dlls='^(kernel32|user32|gdi32|comctl32|comdlg32|advapi32|setupapi|cfgmgr32|shell32|shlwapi|ole32|oleaut32|uxtheme|dwmapi|version|msvcrt|ucrtbase|ntdll|ws2_32|bcrypt|api-ms-win-[a-z0-9-]+)\.dll$'

shopt -s nullglob
programs=("$dir"/*.exe)
if ((${#programs[@]} == 0)); then
    echo "check-imports: no programs in $dir" >&2
    exit 1
fi
status=0
for exe in "${programs[@]}"; do
    mapfile -t dlls < <("$objdump" -p "$exe" | sed -n 's/^\tDLL Name: //p')
    if ((${#dlls[@]} == 0)); then
        echo "check-imports: $(basename "$exe"): no import table found" >&2
        status=1
        continue
    fi
    for dll in "${dlls[@]}"; do
        if ! grep -qiE "$system_dlls" <<<"$dll"; then
            echo "check-imports: $(basename "$exe") needs $dll, which Windows does not have" >&2
            status=1
        fi
    done
    echo "check-imports: $(basename "$exe"): ${dlls[*]}"
done
exit $status
