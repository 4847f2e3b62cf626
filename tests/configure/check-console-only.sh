#!/usr/bin/env bash
# Configures the tree as on a machine without Qt 6 Widgets and checks that it says, in
# one line, that the installer is console only and which package brings the dialog; a
# tree configured with Qt (where the machine has it) says nothing of the kind.
# Usage: check-console-only.sh SOURCE_DIR QT_PRESENT(ON|OFF) [GENERATOR]
set -euo pipefail
source_dir=$1
qt_present=$2
generator=${3:-Ninja}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "check-console-only: $*" >&2
    failures=$((failures + 1))
}

# configure NAME ARGS...: configures into $work/NAME; its output is in $work/NAME.log.
configure() {
    local name=$1
    shift
    cmake -S "$source_dir" -B "$work/$name" -G "$generator" -DQRD_BUILD_TESTS=OFF "$@" \
        >"$work/$name.log" 2>&1 || { cat "$work/$name.log" >&2; fail "$name: configure failed"; }
}

configure without-qt -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON
said=$(grep -i "console only" "$work/without-qt.log" || true)
[ "$(grep -c . <<<"$said")" = 1 ] || fail "without Qt, configure says [$said], not one line"
grep -q "Qt 6 Widgets" <<<"$said" || fail "the line does not name Qt 6 Widgets: $said"
grep -q "qt6-base-dev" <<<"$said" || fail "the line does not name the package qt6-base-dev: $said"

if [ "$qt_present" = ON ]; then
    configure with-qt
    ! grep -i "console only" "$work/with-qt.log" >&2 || fail "with Qt, configure still says console only"
fi

if ((failures)); then
    echo "check-console-only: $failures failure(s)" >&2
    exit 1
fi
echo "check-console-only: $said"
