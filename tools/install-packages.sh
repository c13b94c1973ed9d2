#!/usr/bin/env bash
# Installs the Debian packages that building and testing need (run as root).
# Usage: tools/install-packages.sh [GROUP...]; no group means all of them.
# The demo takes only "linux" and "servers".
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

declare -A groups=(
  [linux]="cmake make g++ pkg-config libssl-dev"
  [tests]="googletest libgtest-dev libgmock-dev libbenchmark-dev"
  [windows]="g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64
    binutils-mingw-w64-i686 wine wine64 xvfb imagemagick"
  [tools]="clang clang-format clang-tidy libclang-rt-14-dev bc"
  [servers]="vsftpd openssl python3 curl"
  [packaging]="wixl msitools lintian dpkg-dev adduser systemd strace scdoc man-db"
)
order=(linux tests windows tools servers packaging)

[ $# -gt 0 ] || set -- "${order[@]}"
packages=()
for group in "$@"; do
  [ -n "${groups[$group]:-}" ] || { echo "install-packages: no group $group (${order[*]})" >&2; exit 2; }
  read -r -d '' -a list <<<"${groups[$group]}" || true
  packages+=("${list[@]}")
done

apt-get update -qq
apt-get install -y -qq "${packages[@]}" >/dev/null
