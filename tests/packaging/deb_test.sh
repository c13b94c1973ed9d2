#!/usr/bin/env bash
# The Debian package on this machine (as root, CI's Debian 12): lintian,
# dpkg -i, the installed programs (--version, the daemon's --once cycle of
# tests/service against the test servers), dpkg -r (the programs and units go,
# /etc/ftpvarto stays), dpkg -P (it goes too).
# Usage: deb_test.sh PACKAGE.deb WORK_DIR; FTPVARTO_SERVERS_ENV names the
# servers' description.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 PACKAGE.deb WORK_DIR" >&2; exit 2; }
package=$(realpath "$1")
work=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
[ "$(id -u)" = 0 ] || { echo "deb_test: run as root (dpkg -i)" >&2; exit 1; }

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
started=$SECONDS
rm -rf "$work"
mkdir -p "$work"
version=$(dpkg-deb -f "$package" Version)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
library=/usr/lib/$multiarch/libvartocrpt.so.1
programs=(/usr/bin/ftpvarto-service /usr/bin/vartocrpt "$library")
units=(/lib/systemd/system/ftpvarto-service.service /lib/systemd/system/ftpvarto-cycle.service
  /lib/systemd/system/ftpvarto-cycle.timer)

echo "== lintian"
# Errors fail; warnings are listed (README, "Installing on Linux").
if ! lintian --fail-on error "$package" >"$work/lintian.txt" 2>&1; then
  fail "lintian: $(grep -E '^E: ' "$work/lintian.txt" || cat "$work/lintian.txt")"
fi
cat "$work/lintian.txt"

echo "== dpkg -i"
# A package left by an earlier run would hide what this one does.
dpkg -P ftpvarto >/dev/null 2>&1 || true
rm -rf /etc/ftpvarto
dpkg -i "$package" >"$work/dpkg-i.txt" 2>&1 || fail "dpkg -i: $(cat "$work/dpkg-i.txt")"
said=$(/usr/bin/ftpvarto-service --version 2>&1) || fail "ftpvarto-service --version: $said"
[[ $said == "ftpvarto-service $version"* ]] || fail "--version says \"$said\", the package is $version"
for file in "${programs[@]}" "${units[@]}" /usr/share/doc/ftpvarto/ftpvarto.conf.example; do
  [ -e "$file" ] || fail "not installed: $file"
done
for file in /usr/bin/ftpvarto-service /usr/bin/vartocrpt; do
  if readelf -d "$file" | grep -qE 'RPATH|RUNPATH'; then fail "$file has a run path"; fi
  # /lib is /usr/lib on a merged-/usr system.
  loaded=$(ldd "$file" | awk '$1 == "libvartocrpt.so.1" { print $3 }')
  [[ -n $loaded && $(realpath "$loaded") == "$(realpath "$library")" ]] ||
    fail "$file loads libvartocrpt.so.1 from \"$loaded\", not $library"
done
grep -qxF 'ExecStart=/usr/bin/ftpvarto-service --config /etc/ftpvarto/ftpvarto.conf' \
  /lib/systemd/system/ftpvarto-service.service || fail "ftpvarto-service.service does not run /usr/bin"
[ "$(stat -c '%a %U' /etc/ftpvarto 2>&1)" = "700 root" ] ||
  fail "/etc/ftpvarto is $(stat -c '%a %U' /etc/ftpvarto 2>&1), not 700 root"
[ ! -e /etc/ftpvarto/ftpvarto.conf ] || fail "the package made an active config"
depends=$(dpkg-deb -f "$package" Depends)
for dependency in libc6 libssl3; do
  [[ $depends == *"$dependency "* ]] || fail "Depends: $depends has no $dependency"
done

echo "== the daemon's --once cycle with the installed programs"
if ! bash "$here/../service/ftpvarto_service_test.sh" once "$work/service" /usr/bin; then
  fail "the --once cycle of the installed ftpvarto-service"
fi

echo "== dpkg -r"
# The administrator's cipher key, made as README says.
/usr/bin/vartocrpt genkey /etc/ftpvarto/VartoCrpt.key >/dev/null 2>&1 || fail "vartocrpt genkey"
dpkg -r ftpvarto >"$work/dpkg-r.txt" 2>&1 || fail "dpkg -r: $(cat "$work/dpkg-r.txt")"
for file in "${programs[@]}" "${units[@]}"; do
  [ ! -e "$file" ] || fail "dpkg -r left $file"
done
[ -s /etc/ftpvarto/VartoCrpt.key ] || fail "dpkg -r took /etc/ftpvarto/VartoCrpt.key"

echo "== dpkg -P"
dpkg -P ftpvarto >"$work/dpkg-p.txt" 2>&1 || fail "dpkg -P: $(cat "$work/dpkg-p.txt")"
[ ! -e /etc/ftpvarto ] || fail "dpkg -P left /etc/ftpvarto"
if dpkg -s ftpvarto >/dev/null 2>&1; then fail "dpkg still knows ftpvarto after -P"; fi

echo "deb test: $((SECONDS - started)) s"
[ "$failures" -eq 0 ] && echo "passed"
[ "$failures" -eq 0 ]
