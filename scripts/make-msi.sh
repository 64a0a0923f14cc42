#!/usr/bin/env bash
# Builds the Windows installer of one bitness from packaging/vlm3307q-uart-config.wxs with wixl,
# then adds what wixl cannot write: the installed folder's entry in the system PATH.
#   make-msi.sh BUILD STAGE win32|win64 OUTPUT.msi [VERSION]
# BUILD is the configured Windows build, whose Product.wxi (written by CMake with the executables'
# version resource) gives the name, the maker and the version; STAGE holds VLM3307Q_UART_config.exe,
# vlm3307q-uart.exe, vlm3307q-card-host32.exe and README.txt, and for win64 also
# vlm3307q-card-host64.exe. VERSION stands in for the build's version: the tests make newer and
# older packages of the same programs with it.
set -euo pipefail
[ $# -ge 4 ] && [ $# -le 5 ] || { echo "usage: $0 BUILD STAGE win32|win64 OUTPUT.msi [VERSION]" >&2; exit 2; }
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
mkdir -p "$(dirname "$4")"
build=$(absolute "$1") stage=$(absolute "$2") suffix=$3 output=$(absolute "$4") version=${5:-}
cd "$(dirname "$0")/.."
# shellcheck source=common.sh
source scripts/common.sh
case $suffix in
win64) bitness=64 arch=x64 ;;
win32) bitness=32 arch=x86 ;;
*) echo "make-msi.sh: the bitness is win32 or win64, not '$suffix'" >&2; exit 2 ;;
esac
[ -f "$build/Product.wxi" ] || { echo "make-msi.sh: no $build/Product.wxi; configure $build first" >&2; exit 2; }

work=$(mktemp -d)
on_exit rm -rf "$work"
cp "$build/Product.wxi" "$work/Product.wxi"
[ -z "$version" ] || sed -i "s/ProductVersion = \"[^\"]*\"/ProductVersion = \"$version\"/" "$work/Product.wxi"
version=$(sed -n 's/.*ProductVersion = "\([^"]*\)".*/\1/p' "$work/Product.wxi")

# A product code of its own for every package built, as WiX's Product Id="*" gives: the same
# package installed again is the same product and changes nothing, while another build, even of
# the version installed, is another product, which replaces it (below). wixl gives every package a
# package code of its own, so a rebuilt package that kept the product code would be refused by
# Windows Installer (1638, another version of this product is already installed).
product_code=$(tr '[:lower:]' '[:upper:]' </proc/sys/kernel/random/uuid)
product_code="{$product_code}"

# wixl takes the files' paths as relative to the source's folder, never absolute.
cp packaging/vlm3307q-uart-config.wxs "$work/"
ln -s "$stage" "$work/stage"
rm -f "$output"
(cd "$work" && wixl -a "$arch" -D Bitness="$bitness" -D ProductCode="$product_code" -D Stage=stage \
    -I . -o "$output" vlm3307q-uart-config.wxs)

# wixl 0.101 has no Environment element, so the rows WiX would write for
#   <Environment Name="PATH" Value="[INSTALLDIR]" Action="set" Part="last" System="yes"/>
# go into the package's own Environment table: "=-*PATH" appends the folder to the system PATH
# ("*") and takes that part out again when the component is uninstalled ("-"); "[~];" keeps what
# PATH held. The whole PATH is never written, so other programs' entries stay as they are.
msibuild "$output" \
    -q 'CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE,
        `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)' \
    -q "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`)
        VALUES ('PathEntry', '=-*PATH', '[~];[INSTALLDIR]', 'CommandLine')" \
    -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)" \
    -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)"

# MajorUpgrade finds the versions to remove by the Upgrade row whose property is
# WIX_UPGRADE_DETECTED: those below this one. A rebuilt package of the version installed replaces
# it in place, as a plant's deployment script expects, when that row takes the same version too
# (msidbUpgradeAttributesVersionMaxInclusive, 0x200), as WiX's AllowSameVersionUpgrades="yes" has it
# written; wixl 0.101 knows no such attribute. Every column but the property is the table's key, so
# the row goes and comes back rather than being updated. A newer version installed still stops this
# one (WIX_DOWNGRADE_DETECTED, above this version only).
IFS=$'\t' read -r upgrade_code version_max attributes < <(msiinfo export "$output" Upgrade | tr -d '\r' |
    awk -F'\t' '$7 == "WIX_UPGRADE_DETECTED" && $2 == "" && $4 == "" { print $1 "\t" $3 "\t" $5 }') || true
[ -n "${upgrade_code:-}" ] && [ "$version_max" = "$version" ] ||
    { echo "make-msi.sh: wixl wrote no Upgrade row for the older versions of $version" >&2; exit 1; }
msibuild "$output" \
    -q "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = 'WIX_UPGRADE_DETECTED'" \
    -q "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`)
        VALUES ('$upgrade_code', '$version_max', $((attributes | 0x200)), 'WIX_UPGRADE_DETECTED')"
echo "$output"
