#!/usr/bin/env bash
# Installs, from Debian's own packages (Debian 12 or 13), what one task needs and is missing:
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

# A few names differ between the releases; on any other system the names would be guesses.
# shellcheck source=/dev/null
release=$(. /etc/os-release 2>/dev/null && echo "${ID:-} ${VERSION_ID:-}") || release=""
case $release in
"debian 12")
    clang_runtime=libclang-rt-14-dev
    gold_linker=() # in binutils
    ;;
"debian 13")
    clang_runtime=libclang-rt-19-dev
    gold_linker=(binutils-gold)
    ;;
*)
    # shellcheck source=/dev/null
    name=$(. /etc/os-release 2>/dev/null && echo "${PRETTY_NAME:-}") || name=""
    echo "$0: this script knows the packages of Debian 12 and Debian 13 only; this system is" \
        "${name:-one without /etc/os-release}. Install the packages named in this script by hand." >&2
    exit 1
    ;;
esac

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
    # the test run's compiler cache, shared by its builds, clones and the Debian 13 tree
    ccache
    # the test build also compiles the benchmarks, so a change that breaks them fails there
    libbenchmark-dev
    # end-to-end tests in a real X server, and screenshots
    xvfb xauth xdotool x11-utils imagemagick
    # sanitizers and fuzzing
    clang "$clang_runtime"
    # the binding's test libraries link with gold (its own package from Debian 13 on)
    "${gold_linker[@]}"
    # the Windows program: cross-builds for 64- and 32-bit Windows, Wine, packaging
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 zip unzip
    # the Windows installers (wixl and msibuild) and their optional Authenticode signature, and
    # the throwaway certificate the signing test makes
    wixl msitools osslsigncode openssl
    # the root trees: 32-bit Wine for the 32-bit Windows program (scripts/windows-32bit-tests.sh
    # installs qemu-user itself, on Debian 12 from bookworm-backports), Debian 13 for its stage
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
