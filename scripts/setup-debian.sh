#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12, from Debian's own packages.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config libbenchmark-dev doctest-dev
    qt6-base-dev libgl-dev
    fonts-liberation
    # end-to-end tests in a real X server, and screenshots
    xvfb xauth xdotool x11-utils imagemagick
    # sanitizers and fuzzing
    clang libclang-rt-14-dev
    # the Windows program: cross-builds for 64- and 32-bit Windows, Wine, packaging
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 zip unzip
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
