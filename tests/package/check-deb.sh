#!/usr/bin/env bash
# The Debian package made from a build: lintian finds nothing to report, its name, file
# list and control fields, the desktop entry, the manual pages, the changelog, the shell
# completion and the packaged installer's --version. The package goes to a scratch
# folder and is only unpacked there; nothing is installed.
# Usage: check-deb.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "check-deb: $*" >&2
    failures=$((failures + 1))
}

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack failed"
    exit 1
fi

version=$("$build/qrd20-installer" --version | head -1 | awk '{print $NF}')
arch=$(dpkg --print-architecture)
deb="$work/out/qrd20-installer_${version}_${arch}.deb"
[ -f "$deb" ] || { fail "no $(basename "$deb") among: $(ls "$work/out")"; exit 1; }

# Debian's own checks: any error or warning fails (informational tags do not).
command -v lintian >/dev/null || { fail "lintian is not installed (scripts/setup.sh)"; exit 1; }
if ! lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1; then
    grep -v "running with root privileges" "$work/lintian.log" >&2 || true
    fail "lintian reports errors or warnings"
fi

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = qrd20-installer ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), expected $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
# A CMake list would leave its ';' at the start of the description's lines.
! grep -n '^ *;' <<<"$(field Description)" || fail "the Description has stray separators"
depends=$(field Depends)
depends_names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
# Every library the installer links directly must come from a package it depends on.
owner_of() {
    local path candidates
    path=$(readlink -f "$1")
    candidates=("$1" "$path" "${path#/usr}" "/usr${1#/usr}")
    for candidate in "${candidates[@]}"; do
        dpkg -S "$candidate" 2>/dev/null | head -1 | cut -d: -f1 && return 0
    done
    return 0
}
libraries=$(ldd "$build/qrd20-installer")
for needed in $(objdump -p "$build/qrd20-installer" | awk '$1 == "NEEDED" {print $2}'); do
    # "name => /path (address)", or the dynamic loader as "/path (address)".
    library=$(awk -v n="$needed" '$1 == n && $3 ~ /^\// {print $3}
                                  $1 ~ /^\// && $1 ~ ("/" n "$") {print $1}' <<<"$libraries" | head -1)
    [ -n "$library" ] || { fail "$needed is not found on this machine"; continue; }
    owner=$(owner_of "$library")
    [ -n "$owner" ] || { fail "no package owns $library"; continue; }
    grep -qxF "$owner" <<<"$depends_names" || fail "Depends lacks $owner (for $needed): $depends"
done

# File list.
listing=$(dpkg-deb -c "$deb" | awk '{print $NF}')
expected=(./usr/bin/qrd20-installer ./usr/bin/qrd20-tool ./usr/bin/qrd20-sim
          ./usr/share/man/man1/qrd20-installer.1.gz ./usr/share/man/man1/qrd20-tool.1.gz
          ./usr/share/man/man1/qrd20-sim.1.gz
          ./usr/share/doc/qrd20-installer/copyright ./usr/share/doc/qrd20-installer/changelog.gz
          ./usr/share/bash-completion/completions/qrd20-installer
          ./usr/share/bash-completion/completions/qrd20-tool
          ./usr/share/bash-completion/completions/qrd20-sim)
gui=no
if grep -q libQt6Widgets <<<"$libraries"; then
    gui=yes
    expected+=(./usr/share/applications/qrd20-installer.desktop
               ./usr/share/icons/hicolor/48x48/apps/qrd20-installer.png
               ./usr/share/icons/hicolor/256x256/apps/qrd20-installer.png)
fi
for file in "${expected[@]}"; do
    grep -qxF "$file" <<<"$listing" || fail "$file missing from the package"
done
stray=$(grep -v '/$' <<<"$listing" | grep -vxF -f <(printf '%s\n' "${expected[@]}")) || true
[ -z "$stray" ] || fail "files nobody asked for: $stray"

# The unpacked contents.
root="$work/root"
dpkg-deb -x "$deb" "$root"
shown=$("$root/usr/bin/qrd20-installer" --version | head -1)
[ "$shown" = "QRD 20 Installer $version" ] || fail "packaged --version says '$shown'"
# The changelog's newest entry is this version.
zcat "$root/usr/share/doc/qrd20-installer/changelog.gz" >"$work/changelog"
logged=$(dpkg-parsechangelog -l "$work/changelog" -S Version) || true
[ "$logged" = "$version" ] || fail "changelog.gz starts with $logged, the package is $version"
# The packaged completion offers what the packaged programs' --help lists.
bash "$here/check-completion.sh" "$root/usr/bin" "$root/usr/share/bash-completion/completions" >/dev/null ||
    fail "the packaged completion does not match the packaged programs"
for program in qrd20-installer qrd20-tool qrd20-sim; do
    page="$root/usr/share/man/man1/$program.1.gz"
    [ -f "$page" ] || continue
    warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1) || fail "$program.1 does not render"
    [ -z "$warnings" ] || fail "$program.1: $warnings"
    text=$(zcat "$page")
    for topic in "EXIT STATUS" ENVIRONMENT FILES; do
        grep -q "^\.SH $topic" <<<"$text" || fail "$program.1 has no $topic section"
    done
done
installer_page=$(zcat "$root/usr/share/man/man1/qrd20-installer.1.gz")
for word in QRD20_PORTS QRD20_TRACE XDG_DATA_HOME journal dialout; do
    grep -q "$word" <<<"$installer_page" || fail "qrd20-installer.1 does not mention $word"
done
# The manual page gives the console's permission message word for word.
permission=$(strings "$root/usr/bin/qrd20-installer" | grep -m1 "^permission denied.*dialout") || true
[ -n "$permission" ] || fail "the installer's permission message names no dialout group"
grep -qF "$permission" <<<"$installer_page" || fail "qrd20-installer.1 lacks '$permission'"

if [ "$gui" = yes ]; then
    entry="$root/usr/share/applications/qrd20-installer.desktop"
    desktop-file-validate "$entry" || fail "the desktop entry does not validate"
    exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [ -x "$root/usr/bin/$exec_program" ] || fail "Exec=$exec_program is not a packaged program"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    for size in 48 256; do
        png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png"
        # PNG: signature, then the IHDR chunk with width and height as 32-bit big-endian.
        dims=$(od -An -tu1 -j16 -N8 "$png" 2>/dev/null | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}')
        [ "$dims" = "${size}x${size}" ] || fail "$icon.png in ${size}x${size} is '$dims'"
    done
fi

if ((failures)); then
    echo "check-deb: $failures failure(s) in $(basename "$deb")" >&2
    exit 1
fi
echo "check-deb: $(basename "$deb") OK ($(du -k "$deb" | cut -f1) KiB)"
