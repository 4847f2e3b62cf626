#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing. Idempotent; run as root.
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config googletest libgtest-dev
          qt6-base-dev fonts-dejavu-core g++-mingw-w64-x86-64 xvfb xauth
          clang libclang-rt-14-dev dpkg-dev desktop-file-utils lintian bash-completion
          python3)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
