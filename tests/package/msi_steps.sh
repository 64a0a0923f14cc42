# shellcheck shell=bash
# The Windows installers' steps, sourced by scripts/windows-window-tests.sh after
# scripts/wine-steps.sh (for result and wine) once the installers are in DIST and an X server runs:
#   msi_steps DIST BUILD64 BUILD32 SCRATCH
# the signature of package-windows.sh --sign; then, in a Wine prefix of their own, made afresh so
# that nothing of an earlier run can hide or fake a trace, the 64-bit installer installed,
# reinstalled, run, replaced by a rebuild of the same version, upgraded and uninstalled under
# wine64; the installers' oldest Windows (the 64-bit one refused on Windows Vista and installed on
# Windows 7); then, in the same prefix, the 32-bit installer refused on this 64-bit Windows, and the
# 64-bit one installed over an earlier 32-bit install (none of which runs 32-bit code; the 32-bit
# installer is installed, and its programs run, on the 32-bit tree's 32-bit Windows).
#
# Each safeguard of the packages was tried once taken out (not committed), and these checks failed:
# without make-msi.sh's Environment rows, the PATH entry and vlm3307q-uart found through PATH;
# without MajorUpgrade, the one product after the newer package and the older one's refusal; with
# the product code derived from the version and the bitness, or without the Upgrade row make-msi.sh
# writes again (both 2026-12-17), the rebuild's one product and the first product code gone;
# without the 32-bit installer's launch condition, all three refusals of msi_bitness.sh; without
# the 64-bit installer's Upgrade row for the 32-bit upgrade code, the one product, folder and PATH
# entry after an earlier 32-bit install; with a binding that leaves out the DLL left in that
# install's folder (2026-12-17), what the installed vlm3307q-uart list says.
msi_steps() {
    local dist=$1 build64=$2 build32=$3 scratch=$4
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
        set +e
        tests/package/msi_install.sh --newer "$build64" "$dist"/VLM3307Q_UART_config-*-win64.zip 9.99 \
            "$scratch/newer-win64.msi" >/dev/null &&
            tests/package/msi_install.sh --newer "$build64" "$dist"/VLM3307Q_UART_config-*-win64.zip "" \
                "$scratch/rebuilt-win64.msi" >/dev/null &&
            VLM_WINE=$wine timeout -k 10 1200 bash tests/package/msi_install.sh \
                "$(ls "$dist"/vlm3307q-uart-config-*-win64.msi)" "$scratch/newer-win64.msi" 9.99 \
                "$build64/simulated-card/ZAVEL_OX952.DLL" sim/scenarios/default.scenario \
                "$scratch/rebuilt-win64.msi" 2>&1 | sed 's/^/  /'
        result "${PIPESTATUS[0]}" "the 64-bit installer: install, the programs, reinstall, a rebuild of the same version, upgrade, uninstall"
        VLM_WINE=$wine timeout -k 10 900 bash tests/package/msi_windows_version.sh \
            "$(ls "$dist"/vlm3307q-uart-config-*-win32.msi)" "$(ls "$dist"/vlm3307q-uart-config-*-win64.msi)" 2>&1 |
            sed 's/^/  /'
        result "${PIPESTATUS[0]}" "the installers refuse Windows older than their programs', naming the Windows they need (64-bit: Vista refused, 7 installs)"
        VLM_WINE=$wine timeout -k 10 600 bash tests/package/msi_bitness.sh \
            "$(ls "$dist"/vlm3307q-uart-config-*-win32.msi)" "$(ls "$dist"/vlm3307q-uart-config-*-win64.msi)" \
            "$build32" "$(ls "$dist"/VLM3307Q_UART_config-*-win32.zip)" 2>&1 | sed 's/^/  /'
        result "${PIPESTATUS[0]}" "64-bit Windows: the 32-bit installer refused, the 64-bit one over an earlier 32-bit install"
        set -e
        "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
        # The counts live in this subshell: hand them back.
        echo "$passed $failed" >"$prefix.counts"
    )
    read -r passed failed <"$prefix.counts"
}
