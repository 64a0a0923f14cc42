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
case $suffix in
win64) bitness=64 arch=x64 ;;
win32) bitness=32 arch=x86 ;;
*) echo "make-msi.sh: the bitness is win32 or win64, not '$suffix'" >&2; exit 2 ;;
esac
[ -f "$build/Product.wxi" ] || { echo "make-msi.sh: no $build/Product.wxi; configure $build first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/Product.wxi" "$work/Product.wxi"
[ -z "$version" ] || sed -i "s/ProductVersion = \"[^\"]*\"/ProductVersion = \"$version\"/" "$work/Product.wxi"
version=$(sed -n 's/.*ProductVersion = "\([^"]*\)".*/\1/p' "$work/Product.wxi")

# One product code per version and bitness, the same on every build: installing a package of the
# version already installed is then a second install of the same product, which changes nothing,
# and a newer version is another product, which replaces it.
hash=$(printf 'vlm3307q-uart-config %s %s' "$suffix" "$version" | sha1sum)
product_code="{${hash:0:8}-${hash:8:4}-5${hash:13:3}-8${hash:17:3}-${hash:20:12}}"
product_code=${product_code^^}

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
echo "$output"
