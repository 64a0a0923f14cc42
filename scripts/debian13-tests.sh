#!/usr/bin/env bash
# Shows, on a Debian 12 machine, that a newcomer on Debian 13 (trixie) gets the same: in a Debian
# 13 root tree, scripts/setup-debian.sh test installs what the tests need, and the suite builds
# with -Werror (GCC, then clang) and passes its ctest.
#
# The tree is made by mmdebstrap from Debian's mirror (the one apt's own sources name) with apt
# alone, and scripts/setup-debian.sh test then installs the rest into it, as it would for a user.
# That tree is cached outside the clone (scripts/cached-tree.sh), keyed by setup-debian.sh itself,
# so a change to its package lists makes it anew and a run without one only builds and tests. The
# builds run in new mount and PID namespaces chrooted into the tree, read-only there, with this
# clone at /vlm: they build in build-debian13/ and build-debian13-clang/, which belong to the tree.
# Ends with "debian 13: N passed, N failed"; on Debian 13 itself the whole run shows it, so this
# stage passes at once saying so.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# shellcheck source=common.sh
source scripts/common.sh
script_name="debian 13"

# Runs a step with a time limit, its output in a log shown only when it fails.
step() { # seconds, what it shows, command...
    local seconds=$1 what=$2 log status=0
    shift 2
    log=$(mktemp)
    timeout -k 10 "$seconds" "$@" >"$log" 2>&1 || status=$?
    [ $status -eq 0 ] || tail -n 60 "$log" | sed 's/^/  /'
    [ $status -ne 124 ] || echo "  (stopped after $seconds s)"
    rm -f "$log"
    local shown="debian 13: $what"
    [ $status -eq 0 ] || shown+=" (exit $status)"
    result $status "$shown"
    return $status
}

# The folder cmake/ccache.cmake caches in on this machine.
ccache_dir() {
    echo "${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/vlm3307q-ccache}"
}

# Host: the cached tree, then the namespaces.
prepare_and_enter() {
    local release
    # shellcheck source=/dev/null
    release=$(. /etc/os-release && echo "${ID:-} ${VERSION_ID:-}")
    case $release in
    "debian 13")
        result 0 "debian 13: this machine runs Debian 13; the whole run shows it"
        finish
        ;;
    "debian 12") ;;
    *) cannot "debian 13: a Debian 12 machine to make the Debian 13 tree on (this is $release)" ;;
    esac
    command -v mmdebstrap >/dev/null || cannot "debian 13: mmdebstrap (scripts/setup-debian.sh test installs it)"

    # shellcheck source=cached-tree.sh
    source scripts/cached-tree.sh
    local tree=build-debian13-root
    local started=$SECONDS
    CACHED_TREE_KEY=$(cat scripts/setup-debian.sh) CACHED_TREE_TIMEOUT=2400 \
        cached_tree $tree trixie amd64 "" --variant=apt \
        --customize-hook='copy-in scripts/setup-debian.sh /tmp' \
        --customize-hook='chroot "$1" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin bash /tmp/setup-debian.sh test' \
        --customize-hook='rm "$1/tmp/setup-debian.sh"' \
        --customize-hook='mkdir "$1/vlm"' ||
        cannot "debian 13: the Debian 13 tree with scripts/setup-debian.sh test's packages"
    echo "== the Debian 13 tree: $(readlink $tree) ($((SECONDS - started)) s)"

    # The builds belong to one tree: another tree (new packages) starts them afresh.
    local folder
    for folder in build-debian13 build-debian13-clang; do
        if [ "$(cat $folder/.tree 2>/dev/null)" != "$(readlink $tree)" ]; then
            rm -rf --one-file-system $folder
            mkdir -p $folder
            readlink $tree >$folder/.tree
        fi
    done

    # The test run's compiler cache (cmake/ccache.cmake), shared with the tree: its compilers
    # differ from this machine's, and ccache keys on the compiler.
    mkdir -p "$(ccache_dir)"

    local as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(--user --map-root-user)
    timeout -k 30 3600 unshare "${as_root[@]}" --mount --pid --fork --kill-child \
        --propagation private bash scripts/debian13-tests.sh --namespace
}

# In the namespaces: the tree read-only, the clone, /proc, /sys, /dev and a fresh /tmp.
enter_tree() {
    local tree
    tree=$(readlink -f "$root/build-debian13-root")
    mount --bind "$tree" "$tree"
    mount -o remount,bind,ro "$tree"
    mount -t proc proc "$tree/proc"
    mount --rbind /sys "$tree/sys"
    mount --rbind /dev "$tree/dev"
    mount -t tmpfs tmpfs "$tree/tmp"
    # A booted machine's /run, with the system-wide lock folder the lock for the PC's cards uses.
    mount -t tmpfs -o mode=755 tmpfs "$tree/run"
    mkdir -m 1777 "$tree/run/lock"
    mount --bind "$root" "$tree/vlm"
    mkdir "$tree/tmp/ccache"
    mount --bind "$(ccache_dir)" "$tree/tmp/ccache"
    exec chroot "$tree" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp \
        LANG=C.UTF-8 CI="${CI:-}" VLM_REQUIRE_X_SERVER="${VLM_REQUIRE_X_SERVER:-}" \
        CCACHE_DIR=/tmp/ccache bash /vlm/scripts/debian13-tests.sh --tree
}

# In the tree: what a newcomer on Debian 13 runs.
run_tests() {
    echo "== in $(. /etc/os-release && echo "$PRETTY_NAME"): setup, then the suite with GCC and clang"
    # Nothing is missing in a tree it made; it still must know this release and find it all.
    step 300 "scripts/setup-debian.sh test finds everything installed" bash -c \
        'scripts/setup-debian.sh test && scripts/setup-debian.sh --dry-run test | grep -qx "Would install: nothing"' ||
        true

    local compilers=("gcc g++ build-debian13" "clang clang++ build-debian13-clang") cc cxx folder
    for compiler in "${compilers[@]}"; do
        read -r cc cxx folder <<<"$compiler"
        if step 300 "configure with $("$cxx" --version | head -n 1), -Werror" \
            env CC=$cc CXX=$cxx cmake -S . -B $folder -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DBUILD_TESTING=ON -DVLM_WERROR=ON &&
            step 2400 "build with $cc, warnings as errors" nice cmake --build $folder; then
            step 1200 "ctest, built with $cc" ctest --test-dir $folder --output-on-failure -j2 || true
        fi
    done

    finish
}

case ${1:-} in
--namespace) enter_tree ;;
--tree) root=/vlm && cd $root && run_tests ;;
*) prepare_and_enter ;;
esac
