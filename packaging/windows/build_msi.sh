#!/usr/bin/env bash
# Builds FTPVarto's Windows Installer package with wixl from the programs of
# a Windows build: stripped copies of them go into the package.
# Usage: build_msi.sh BIN_DIR VERSION x64|x86 OUTPUT.msi
# VERSION has three numbers (Windows Installer compares only those).
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: $0 BIN_DIR VERSION x64|x86 OUTPUT.msi" >&2; exit 2; }
bin=$(realpath "$1")
version=$2
arch=$3
output=$(realpath -m "$4")
wxs=$(realpath "$(dirname "$0")/ftpvarto.wxs")

[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "build_msi: version $version is not N.N.N" >&2; exit 2; }
case $arch in
  x64) strip=x86_64-w64-mingw32-strip ;;
  x86) strip=i686-w64-mingw32-strip ;;
  *) echo "build_msi: no architecture $arch (x64, x86)" >&2; exit 2 ;;
esac

stage=$(mktemp -d "$(dirname "$output")/msi-stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
for file in FTPVartoService.exe FTPVartoDnSetup.exe VartoCrpt.dll vartocrpt.exe ftpvarto-check.exe; do
  [ -f "$bin/$file" ] || { echo "build_msi: no $bin/$file" >&2; exit 1; }
  "$strip" -o "$stage/$file" "$bin/$file"
done
# wixl finds sources only relative to its working folder.
cd "$stage"
rm -f "$output"
wixl --arch "$arch" -D "Version=$version" -D "Arch=$arch" -o "$output" "$wxs" 2> >(
  # Non-advertised shortcuts work; wixl only says it does not advertise them.
  grep -v 'unimplemented' >&2)
[ -s "$output" ] || { echo "build_msi: wixl wrote no $output" >&2; exit 1; }
