#!/usr/bin/env bash
# Runs the 32-bit Windows builds' tests under 32-bit Wine. These machines execute no 32-bit code
# natively, so every i386 program runs under qemu-i386 (user-mode emulation, 10.0 from
# bookworm-backports: Debian 12's own 7.2 cannot map Wine's shared user data). The machine's own
# Wine stays 64-bit only: 32-bit Wine lives in a root tree of its own, build-wine32-root/, made
# with mmdebstrap and remade only when its package list changes. The tests run in new user, mount
# and PID namespaces, with a binfmt_misc of their own that hands i386 programs to qemu-i386, and
# chrooted into that tree; whatever they start dies with the namespaces.
#
# Runs, from build-windows-i686 (scripts/windows-tests.sh) and build-win32
# (scripts/windows-window-tests.sh): the card binding's tests, the simulated DLL's state file, a
# library only in the current directory; the tables of cases through the Win32 window, the
# window's tests at 96, 120 and 144 DPI, the box that says why the card library did not bind, the
# end-to-end run, the command line's tests, the lock for the PC's cards across processes; the
# card library as each calling convention and export form; the 32-bit zip's program started as a
# user would; and the 32-bit installer in a prefix of its own (tests/package/msi_install.sh).
# Ends with "N passed, N failed"; names what is missing when it cannot set up.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
tree_packages=(wine wine32:i386 wine64 libwine:i386 xvfb xdotool fonts-liberation procps unzip)
qemu=/usr/bin/qemu-i386

cannot() { # what is missing
    echo "FAIL: $*"
    echo "windows 32-bit: 0 passed, 1 failed"
    exit 1
}

# Host: qemu-i386 from bookworm-backports, the root tree, the builds; then the namespaces.
prepare_and_enter() {
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    local apt=(env DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600)

    qemu_major() { "$qemu" --version 2>/dev/null | sed -n '1s/^qemu-i386 version \([0-9]*\)\..*/\1/p'; }
    if [ "$(qemu_major)" = "" ] || [ "$(qemu_major)" -lt 10 ]; then
        if ! grep -qx bookworm-backports <<<"$(apt-get indextargets --format '$(RELEASE)')"; then
            local mirror
            mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' | awk '$2 == "bookworm" { print $1; exit }')
            [ -n "$mirror" ] || cannot "no bookworm suite among apt's sources to add bookworm-backports beside"
            echo "== adding bookworm-backports from $mirror to apt's sources"
            printf 'Types: deb\nURIs: %s\nSuites: bookworm-backports\nComponents: main\nSigned-By: %s\n' \
                "$mirror" /usr/share/keyrings/debian-archive-keyring.gpg |
                $sudo tee /etc/apt/sources.list.d/bookworm-backports.sources >/dev/null
        fi
        "${apt[@]}" update -qq || true
        grep -q ' bookworm-backports/' <<<"$(apt-cache policy qemu-user)" ||
            cannot "bookworm-backports is not reachable: no qemu-user from it after apt-get update"
        echo "== installing qemu-user from bookworm-backports"
        "${apt[@]}" install -y -qq --no-install-recommends -t bookworm-backports qemu-user >/dev/null
        [ "$(qemu_major)" -ge 10 ] 2>/dev/null || cannot "$qemu 10 or later (qemu-user from bookworm-backports)"
    fi
    command -v mmdebstrap >/dev/null || cannot "mmdebstrap (scripts/setup-debian.sh test installs it)"

    # The tree is made in a scratch folder and renamed when complete; the stamp names its packages.
    local tree=build-wine32-root wanted
    wanted="bookworm amd64,i386 ${tree_packages[*]}"
    if [ "$(cat "$tree/.packages" 2>/dev/null)" != "$wanted" ]; then
        echo "== making $tree: $wanted"
        local sources
        sources=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' |
            awk '$2 ~ /^bookworm(-updates)?$/ { print "deb " $1 " " $2 " main" }' | sort -u)
        [ -n "$sources" ] || cannot "no bookworm suite among apt's sources for the root tree"
        rm -rf "$tree" "$tree.new"
        local list
        list=$(IFS=,; echo "${tree_packages[*]}")
        mapfile -t sources <<<"$sources"
        timeout 1800 mmdebstrap --quiet --variant=essential --architectures=amd64,i386 \
            --include="$list" bookworm "$tree.new" "${sources[@]}" ||
            cannot "the root tree: mmdebstrap could not make it"
        echo "$wanted" >"$tree.new/.packages"
        mv "$tree.new" "$tree"
    fi

    echo "== the 32-bit builds and their zip"
    [ -f build-windows-i686/CMakeCache.txt ] || cannot "build-windows-i686 (scripts/windows-tests.sh makes it)"
    [ -f build-win32/CMakeCache.txt ] || cannot "build-win32 (scripts/windows-window-tests.sh makes it)"
    cmake --build build-windows-i686 -j2 >/dev/null || cannot "a build of build-windows-i686"
    cmake --build build-win32 -j2 --target VLM3307Q_UART_config zavel_ox952 form1_cases_win32 \
        tst_win32_window tst_win32_library_failure ox952_lacks_memread ox952_wrong_stack \
        vlm3307q-uart tst_cli_process tst_card_lock card_lock_holder \
        >/dev/null || cannot "a build of build-win32"
    [ -f build-win64/simulated-card/ZAVEL_OX952.DLL ] ||
        cannot "build-win64's simulated DLL, the other bitness (scripts/windows-window-tests.sh makes it)"
    scripts/package-windows.sh build-win32/dist >/dev/null || cannot "the zips"
    tests/package/msi_install.sh --newer build-win32 build-win32/dist/*-win32.zip 9.99 \
        build-win32/msi-newer/newer-win32.msi >/dev/null || cannot "a newer 32-bit installer for the upgrade test"

    unshare --user --map-root-user true 2>/dev/null ||
        cannot "user namespaces (unshare --user fails; kernel.unprivileged_userns_clone or user.max_user_namespaces?)"
    timeout -k 30 3600 unshare --user --map-root-user --mount --pid --fork --kill-child \
        --propagation private bash scripts/windows-32bit-tests.sh --namespace
}

# In the namespaces: i386 programs go to qemu-i386, then into the tree.
enter_tree() {
    local tree=$root/build-wine32-root
    mount -t proc proc "$tree/proc" 2>/dev/null || mount --rbind /proc "$tree/proc"
    local binfmt=$tree/proc/sys/fs/binfmt_misc
    mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null ||
        cannot "a binfmt_misc of the user namespace's own (Linux 6.7 or later; this is $(uname -r))"
    local conf=/usr/share/qemu/binfmt.d/qemu-i386.conf
    [ -f $conf ] || cannot "$conf (qemu-user from bookworm-backports)"
    # The F flag opens qemu-i386 now, so the tree needs no copy of it.
    IFS=: read -r _ name type offset magic mask _ _ <$conf
    echo ":$name:$type:$offset:$magic:$mask:$qemu:F" >"$binfmt/register" ||
        cannot "registering $qemu for i386 programs in binfmt_misc"
    mount --rbind /sys "$tree/sys"
    mount --rbind /dev "$tree/dev"
    mount -t tmpfs tmpfs "$tree/tmp"
    mkdir -p "$tree/vlm"
    mount --bind "$root" "$tree/vlm"
    exec chroot "$tree" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp LANG=C.UTF-8 \
        bash /vlm/scripts/windows-32bit-tests.sh --tree
}

# In the tree: every 32-bit test under 32-bit Wine.
run_tests() {
    wine=/usr/lib/wine/wine
    # shellcheck source=wine-steps.sh
    source scripts/wine-steps.sh
    "$wine" --version >/dev/null 2>&1 || cannot "32-bit Wine runs: $("$wine" --version 2>&1 | head -n 3)"
    local work
    work=$(mktemp -d)
    start_xvfb "$work" || cannot "an X server in the tree"
    # A program that crashes ends at once instead of waiting, emulated, for Wine's debugger.
    export WINEPREFIX=/tmp/wineprefix WINEARCH=win32 WINEDEBUG=-all \
        WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
    # The emulated program starts its window more slowly.
    export VLM_WINDOW_WAIT=180
    # Each emulated program starts in seconds: the lock's races run fewer rounds.
    export VLM_RACE_ROUNDS=3
    echo "== under 32-bit Wine and qemu-i386 on $DISPLAY"
    new_wine_prefix 900

    # An emulated wait lasts as long as the emulator lets it: the 64-bit run times the waits.
    wine_binding_steps "$root/build-windows-i686" 32-bit 600 "--test-case-exclude=a 10 ms wait*"
    wine_window_steps "$root/build-win32" "$root/build-win64" 32-bit 1200 "$work"
    wine_convention_steps "$root/build-windows-i686" "$root/build-win32" 32-bit 1200

    set +e
    VLM_WINE=$wine timeout -k 10 600 bash tests/e2e/win32_zip_start.sh build-win32/dist/*-win32.zip \
        build-win32/simulated-card/ZAVEL_OX952.DLL sim/scenarios/default.scenario 2>&1 | sed 's/^/  /'
    result "${PIPESTATUS[0]}" "32-bit: the zip's program, unpacked and started as a user would"
    WINEPREFIX=/tmp/wineprefix-msi VLM_WINE=$wine timeout -k 10 2400 bash tests/package/msi_install.sh \
        build-win32/dist/*-win32.msi build-win32/msi-newer/newer-win32.msi 9.99 \
        build-win32/simulated-card/ZAVEL_OX952.DLL sim/scenarios/default.scenario 2>&1 | sed 's/^/  /'
    result "${PIPESTATUS[0]}" "32-bit: the installer installed silently, its programs run, reinstalled, upgraded, uninstalled"
    set -e

    echo "windows 32-bit: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

case ${1:-} in
--namespace) enter_tree ;;
--tree) root=/vlm && cd $root && run_tests ;;
*) prepare_and_enter ;;
esac
