# shellcheck shell=bash
# The Windows installers' steps, sourced by scripts/windows-window-tests.sh after
# scripts/wine-steps.sh (for result and wine) once the installers are in DIST and an X server runs:
#   msi_steps DIST BUILD64 BUILD32 SCRATCH
# the signature of package-windows.sh --sign; then, in a Wine prefix of their own, made afresh so
# that nothing of an earlier run can hide or fake a trace, the 64-bit installer installed, run,
# reinstalled, upgraded and uninstalled under wine64, and the 32-bit installer installed into
# Program Files (x86), upgraded and uninstalled (its programs run in the 32-bit tree).
msi_steps() {
    local dist=$1 build64=$2 build32=$3 scratch=$4 suffix build package status options
    echo "== the Windows installers"
    set +e
    timeout -k 10 600 bash tests/package/msi_signing.sh "$dist" 2>&1 | sed 's/^/  /'
    result "${PIPESTATUS[0]}" "package-windows.sh --sign: every program and installer verifies, a changed byte fails"
    set -e

    local prefix
    prefix=$(mktemp -d -p "$scratch")
    (
        export WINEPREFIX=$prefix
        new_wine_prefix 600
        wine_reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
        for suffix in win64 win32; do
            build=$build64 options=()
            [ $suffix = win64 ] || build=$build32 options=(--no-programs)
            package=$(ls "$dist"/vlm3307q-uart-config-*-$suffix.msi)
            set +e
            tests/package/msi_install.sh --newer "$build" "$dist"/VLM3307Q_UART_config-*-$suffix.zip 9.99 \
                "$scratch/newer-$suffix.msi" >/dev/null &&
                VLM_WINE=$wine timeout -k 10 1200 bash tests/package/msi_install.sh \
                    "${options[@]}" "$package" "$scratch/newer-$suffix.msi" 9.99 \
                    "$build/simulated-card/ZAVEL_OX952.DLL" sim/scenarios/default.scenario 2>&1 | sed 's/^/  /'
            status=${PIPESTATUS[0]}
            set -e
            if [ $suffix = win64 ]; then
                result "$status" "the 64-bit installer: install, the programs, reinstall, upgrade, uninstall"
            else
                result "$status" "the 32-bit installer under wine64: install into Program Files (x86), upgrade, uninstall"
            fi
        done
        "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
        # The counts live in this subshell: hand them back.
        echo "$passed $failed" >"$prefix.counts"
    )
    read -r passed failed <"$prefix.counts"
}
