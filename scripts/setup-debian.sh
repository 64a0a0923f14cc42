#!/usr/bin/env bash
# Installs, from Debian 12's own packages, what one task needs and is missing:
#   setup-debian.sh run     building and starting the program
#   setup-debian.sh bench   that, and Google Benchmark
#   setup-debian.sh test    that, and everything the tests use
# --list prints the task's whole package set; --dry-run prints what would be installed here.
set -euo pipefail

mode=install
case ${1:-} in
--list | --dry-run) mode=${1#--}; shift ;;
esac
task=${1:-test}

run_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libgl-dev
    # the command line's argument parsing and JSON (header-only; the Windows builds use them too)
    libcli11-dev nlohmann-json3-dev
    # the metrics of the window's font, where that font is missing
    fonts-liberation
)
bench_packages=(libbenchmark-dev)
test_packages=(
    doctest-dev
    # the test build also compiles the benchmarks, so a change that breaks them fails there
    libbenchmark-dev
    # end-to-end tests in a real X server, and screenshots
    xvfb xauth xdotool x11-utils imagemagick
    # sanitizers and fuzzing
    clang libclang-rt-14-dev
    # the Windows program: cross-builds for 64- and 32-bit Windows, Wine, packaging
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 zip unzip
    # the Windows installers (wixl and msibuild) and their optional Authenticode signature, and
    # the throwaway certificate the signing test makes
    wixl msitools osslsigncode openssl
    # the root tree with 32-bit Wine for the 32-bit Windows program (qemu-user comes from
    # bookworm-backports: scripts/windows-32bit-tests.sh adds that suite and installs it)
    mmdebstrap
)

case $task in
run) packages=("${run_packages[@]}") ;;
bench) packages=("${run_packages[@]}" "${bench_packages[@]}") ;;
test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
*) echo "usage: $0 [--list|--dry-run] run|bench|test" >&2; exit 2 ;;
esac

if [ $mode = list ]; then
    printf '%s\n' "${packages[@]}" | sort -u
    exit 0
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
if [ $mode = dry-run ]; then
    echo "Would install: ${missing[*]:-nothing}"
    exit 0
fi
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
