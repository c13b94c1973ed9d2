#!/usr/bin/env bash
# The Debian package on this machine (as root, CI's Debian 12): lintian
# (no error, no warning), dpkg -i, the installed manual pages (found by man,
# rendered without a warning), the installed programs (--version, the private
# library through their run path, their hardening in the ELF headers, the
# daemon's --once cycle of
# tests/service against the test servers), the daemon's user and its units'
# sandbox (the exposure figures printed, the unit's --once cycle run as that
# user with the example config, the file system read-only but for the unit's
# folders), dpkg -r (the programs and units go,
# /etc/ftpvarto stays), dpkg -P (it goes too, the user and /var/lib/ftpvarto
# stay). Without systemd as PID 1 the units themselves cannot start here.
# Usage: deb_test.sh PACKAGE.deb WORK_DIR; FTPVARTO_SERVERS_ENV names the
# servers' description.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 PACKAGE.deb WORK_DIR" >&2; exit 2; }
package=$(realpath "$1")
work=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
[ "$(id -u)" = 0 ] || { echo "deb_test: run as root (dpkg -i)" >&2; exit 1; }
for tool in lintian man systemd-analyze strace unshare setpriv; do
  command -v "$tool" >/dev/null ||
    { echo "deb_test: $tool is missing (tools/install-packages.sh packaging)" >&2; exit 1; }
done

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
# Private to the package: its folder is in no search path but the programs' own.
library_dir=/usr/lib/$multiarch/ftpvarto
library=$library_dir/libvartocrpt.so.1
programs=(/usr/bin/ftpvarto-service /usr/bin/ftpvarto-check /usr/bin/vartocrpt "$library")
units=(/lib/systemd/system/ftpvarto-service.service /lib/systemd/system/ftpvarto-cycle.service
  /lib/systemd/system/ftpvarto-cycle.timer)
pages=(/usr/share/man/man8/ftpvarto-service.8.gz /usr/share/man/man1/ftpvarto-check.1.gz
  /usr/share/man/man1/vartocrpt.1.gz /usr/share/man/man5/ftpvarto.conf.5.gz)
cycle_unit=/lib/systemd/system/ftpvarto-cycle.service
# The most systemd-analyze security may rate a unit.
max_exposure=2.0

# The value of a unit's setting (the last line that sets it).
unit_value() {  # NAME UNIT_FILE
  sed -n "s/^$1=//p" "$2" | tail -n 1
}

echo "== lintian"
# No error and no warning. Its info and pedantic tags are shown and do not
# fail: those judged are overridden in the package, each with its reason.
lintian_status=0
lintian --fail-on error,warning --display-info --pedantic "$package" >"$work/lintian.txt" 2>&1 ||
  lintian_status=$?
cat "$work/lintian.txt"
if [ "$lintian_status" -ne 0 ] || grep -qE '^[EW]: ' "$work/lintian.txt"; then
  fail "lintian (exit $lintian_status): $(grep -E '^[EW]: ' "$work/lintian.txt" || cat "$work/lintian.txt")"
fi

echo "== dpkg -i"
# A package left by an earlier run would hide what this one does.
dpkg -P ftpvarto >/dev/null 2>&1 || true
rm -rf /etc/ftpvarto /var/lib/ftpvarto /var/log/ftpvarto
dpkg -i "$package" >"$work/dpkg-i.txt" 2>&1 || fail "dpkg -i: $(cat "$work/dpkg-i.txt")"
said=$(/usr/bin/ftpvarto-service --version 2>&1) || fail "ftpvarto-service --version: $said"
[[ $said == "ftpvarto-service $version"* ]] || fail "--version says \"$said\", the package is $version"
for file in "${programs[@]}" "${units[@]}" /usr/share/doc/ftpvarto/ftpvarto.conf.example; do
  [ -e "$file" ] || fail "not installed: $file"
done
for file in /usr/bin/ftpvarto-service /usr/bin/ftpvarto-check /usr/bin/vartocrpt; do
  # RUNPATH alone: an RPATH would also bind the libraries those load.
  if readelf -d "$file" | grep -qE '\(RPATH\)'; then fail "$file has an RPATH"; fi
  runpath=$(readelf -d "$file" | sed -n 's/.*(RUNPATH) *Library runpath: \[\(.*\)\]$/\1/p')
  [ "$runpath" = "\$ORIGIN/../lib/$multiarch/ftpvarto" ] ||
    fail "$file has the run path \"$runpath\", not \$ORIGIN/../lib/$multiarch/ftpvarto"
  # /lib is /usr/lib on a merged-/usr system.
  loaded=$(ldd "$file" | awk '$1 == "libvartocrpt.so.1" { print $3 }')
  [[ -n $loaded && $(realpath "$loaded") == "$(realpath "$library")" ]] ||
    fail "$file loads libvartocrpt.so.1 from \"$loaded\", not $library"
done
if ldconfig -p | grep -qF "$library_dir/"; then fail "$library_dir is in ld.so's cache"; fi
[ -z "$(find /usr/lib /lib -maxdepth 2 -name 'libvartocrpt*' 2>/dev/null)" ] ||
  fail "libvartocrpt in a public library folder: $(find /usr/lib /lib -maxdepth 2 -name 'libvartocrpt*')"
echo "== the manual pages"
for page in "${pages[@]}"; do
  [ -e "$page" ] || fail "not installed: $page (does a dpkg path-exclude drop /usr/share/man?)"
  name=$(basename "$page" .gz)
  found=$(man -w "${name##*.}" "${name%.*}" 2>&1) || true
  [ "$found" = "$page" ] || fail "man -w ${name##*.} ${name%.*} finds \"$found\", not $page"
done
python3 "$here/man_pages_check.py" /usr/share/man /usr/bin "$here/../.." || fail "the installed manual pages"
echo "== the programs' hardening"
# Full RELRO (GNU_RELRO and BIND_NOW), position-independent executables, the
# stack protector, and fortified libc calls (glibc's __*_chk names) where a
# call that glibc can check is made. memcpy, memmove and memset stay unchecked
# when the compiler sees that their sizes fit, so they alone prove nothing.
libc=$(ldd /usr/bin/vartocrpt | awk '$1 == "libc.so.6" { print $3 }')
checkable=$(readelf --dyn-syms -W "$libc" | awk '{ print $8 }' | sed -n 's/^__\(.*\)_chk@.*/\1/p' | sort -u |
  grep -vxE 'memcpy|memmove|memset')
[ -n "$checkable" ] || fail "no fortified functions in $libc"
for file in "${programs[@]}"; do
  headers=$(readelf -hdlW "$file" 2>&1)
  imports=$(readelf --dyn-syms -W "$file" | awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }')
  grep -qE '^ +GNU_RELRO ' <<<"$headers" || fail "$file has no GNU_RELRO segment"
  grep -qE '\(FLAGS\) +.*BIND_NOW' <<<"$headers" || fail "$file is not bound now (no BIND_NOW)"
  if [ "$file" = "$library" ]; then
    grep -qE 'Type: +DYN ' <<<"$headers" || fail "$file is not a shared object"
  else
    if ! grep -qE 'Type: +DYN ' <<<"$headers" || ! grep -qE '\(FLAGS_1\) +Flags:.* PIE' <<<"$headers"; then
      fail "$file is not a position-independent executable"
    fi
  fi
  grep -qx __stack_chk_fail <<<"$imports" || fail "$file has no stack protector (__stack_chk_fail)"
  fortified=$(grep -xE '__.*_chk' <<<"$imports" | grep -vx __stack_chk_fail | tr '\n' ' ' || true)
  plain=$(grep -xFf <(echo "$checkable") <<<"$imports" | tr '\n' ' ' || true)
  if [ -n "$plain" ] && [ -z "$fortified" ]; then
    fail "$file calls $plain and none of them fortified"
  fi
  echo "$(basename "$file"): RELRO, BIND_NOW, stack protector; fortified: ${fortified:-none needed}"
done
grep -qxF 'ExecStart=/usr/bin/ftpvarto-service --config /etc/ftpvarto/ftpvarto.conf' \
  /lib/systemd/system/ftpvarto-service.service || fail "ftpvarto-service.service does not run /usr/bin"
[ "$(stat -c '%a %U:%G' /etc/ftpvarto 2>&1)" = "750 root:ftpvarto" ] ||
  fail "/etc/ftpvarto is $(stat -c '%a %U:%G' /etc/ftpvarto 2>&1), not 750 root:ftpvarto"
[ ! -e /etc/ftpvarto/ftpvarto.conf ] || fail "the package made an active config"
depends=$(dpkg-deb -f "$package" Depends)
for dependency in libc6 libssl3; do
  [[ $depends == *"$dependency "* ]] || fail "Depends: $depends has no $dependency"
done
[[ ", $depends," == *", adduser,"* ]] || fail "Depends: $depends has no adduser"

echo "== the daemon's user"
# A system account (below 1000) in a group of its own name.
IFS=: read -r _ _ user_id group_id _ < <(getent passwd ftpvarto) || true
if [ -z "${user_id:-}" ]; then
  fail "no user ftpvarto"
else
  [ "$user_id" -lt 1000 ] || fail "ftpvarto is uid $user_id, not a system user"
  [ "$(getent group "$group_id" | cut -d: -f1)" = ftpvarto ] ||
    fail "ftpvarto's group is $(getent group "$group_id"), not ftpvarto"
  getent passwd ftpvarto
fi
# Configured again, as an upgrade does: the user is kept, /etc/ftpvarto set again.
chown root:root /etc/ftpvarto
chmod 0700 /etc/ftpvarto
dpkg -i "$package" >"$work/dpkg-i-again.txt" 2>&1 || fail "dpkg -i again: $(cat "$work/dpkg-i-again.txt")"
[ "$(getent passwd ftpvarto | cut -d: -f3)" = "${user_id:-}" ] || fail "a second install changed the user"
[ "$(stat -c '%a %U:%G' /etc/ftpvarto 2>&1)" = "750 root:ftpvarto" ] ||
  fail "after a second install /etc/ftpvarto is $(stat -c '%a %U:%G' /etc/ftpvarto 2>&1)"

echo "== the units' sandbox"
for unit in /lib/systemd/system/ftpvarto-service.service "$cycle_unit"; do
  for setting in User=ftpvarto Group=ftpvarto UMask=0027 LimitCORE=0; do
    grep -qxF "$setting" "$unit" || fail "$unit has no $setting"
  done
  systemd-analyze verify "$unit" >"$work/verify.txt" 2>&1 ||
    fail "systemd-analyze verify $unit: $(cat "$work/verify.txt")"
  systemd-analyze security --offline=true "$unit" >"$work/security.txt" 2>&1 ||
    fail "systemd-analyze security $unit: $(cat "$work/security.txt")"
  # "→ Overall exposure level for NAME: 1.1 OK 🙂"
  exposure=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\) .*/\1/p' "$work/security.txt")
  echo "exposure of $(basename "$unit"): ${exposure:-none} ($(grep -o 'Overall.*' "$work/security.txt"))"
  if [ -z "$exposure" ] || ! awk -v e="$exposure" -v m="$max_exposure" 'BEGIN { exit !(e <= m) }'; then
    grep -F '✗' "$work/security.txt" >&2 || true
    fail "$(basename "$unit") is rated ${exposure:-nothing}, above $max_exposure"
  fi
done

echo "== the daemon's --once cycle with the installed programs"
if ! bash "$here/../service/ftpvarto_service_test.sh" once "$work/service" /usr/bin; then
  fail "the --once cycle of the installed ftpvarto-service"
fi

echo "== the check of the connections with the installed programs"
if ! bash "$here/../service/ftpvarto_check_test.sh" good "$work/check" /usr/bin; then
  fail "ftpvarto-check installed"
fi

echo "== the unit's --once cycle as ftpvarto, with the example config"
# What ftpvarto-cycle.service does, as far as it can be shown without systemd:
# its folders made as systemd makes them, its program run with its user, umask
# and environment, the file system read-only but for those folders, and its
# system calls traced for the units' filters. The administrator's files made as
# README, "Installing on Linux", says.
# shellcheck disable=SC1090
source "$FTPVARTO_SERVERS_ENV"
user=$(unit_value User "$cycle_unit")
group=$(unit_value Group "$cycle_unit")
unit_dirs=()
for kind in State:/var/lib Logs:/var/log; do
  mode=$(unit_value "${kind%%:*}DirectoryMode" "$cycle_unit")
  for dir in $(unit_value "${kind%%:*}Directory" "$cycle_unit"); do
    install -d -o "$user" -g "$group" -m "${mode:-0755}" "${kind#*:}/$dir"
    unit_dirs+=("${kind#*:}/$dir")
  done
done
export VARTOCRPT_KEY=/etc/ftpvarto/VartoCrpt.key
/usr/bin/vartocrpt genkey /etc/ftpvarto/VartoCrpt.key >/dev/null 2>&1 || fail "vartocrpt genkey"
for direction in up down; do
  printf '%s\n' "$FTP_PASSWORD" | /usr/bin/vartocrpt keyfile --host 127.0.0.1 --port "$PORT_REUSE" \
    --user "$FTP_USER" "/etc/ftpvarto/$direction.key" || fail "keyfile $direction"
done
install -m 0640 /usr/share/doc/ftpvarto/ftpvarto.conf.example /etc/ftpvarto/ftpvarto.conf
chgrp ftpvarto /etc/ftpvarto/*.key /etc/ftpvarto/ftpvarto.conf
chmod 0640 /etc/ftpvarto/*.key /etc/ftpvarto/ftpvarto.conf
install -d -o "$user" -g "$group" /var/lib/ftpvarto/up/Orders
printf '<order>Objednávka</order>\n' >/var/lib/ftpvarto/up/Orders/order.xml
rm -rf "${FTP_ROOT:?}"/*
mkdir -p "$FTP_ROOT/orders"
printf '<invoice/>' | /usr/bin/vartocrpt encrypt >"$FTP_ROOT/invoice.xml"
printf 'zpráva' | /usr/bin/vartocrpt encrypt >"$FTP_ROOT/news.txt"
# Another account's order, half written and still held open by its writer.
busy=/var/lib/ftpvarto/up/Orders/busy.xml
exec {writer}>"$busy"
printf '<order>half' >&"$writer"
read -r -a command <<<"$(unit_value ExecStart "$cycle_unit")"
caps=$(unit_value AmbientCapabilities "$cycle_unit")
[ "$caps" = "$(unit_value CapabilityBoundingSet "$cycle_unit")" ] ||
  fail "the unit's ambient capabilities are not its bounding set"
caps=$(tr '[:upper:]' '[:lower:]' <<<"${caps//CAP_/}")
failures_before=$failures
run_cycle() {  # OUTPUT [strace -o TRACE]: the unit's command as its user, in its sandbox
  local output=$1 status=0
  shift
  # The daemon must not inherit the writer's descriptor: it would be a writer itself.
  (exec {writer}>&- && umask "$(unit_value UMask "$cycle_unit")" &&
    "$@" bash "$here/unit_sandbox.sh" "${unit_dirs[@]}" -- \
      env -i PATH=/usr/bin:/bin "$(unit_value Environment "$cycle_unit")" \
      setpriv --reuid="$user" --regid="$group" --init-groups --inh-caps="-all,+$caps" \
      --ambient-caps="-all,+$caps" --bounding-set="-all,+$caps" --no-new-privs \
      "${command[@]}") >"$output" 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "the cycle as $user: exit $status: $(cat "$output")"
}
run_cycle "$work/cycle.txt" strace -f -qq -o "$work/trace.txt"
[ ! -e "$FTP_ROOT/orders/busy.xml" ] || fail "busy.xml was sent while its writer held it"
[ "$(cat "$busy")" = '<order>half' ] || fail "busy.xml did not stay at its source"
grep -aqF "Cannot open file $busy: it is open for writing elsewhere" /var/log/ftpvarto/FTPVartoUP_*.log ||
  fail "no line says that busy.xml is being written"
printf ' and the rest</order>\n' >&"$writer"
exec {writer}>&-
run_cycle "$work/cycle-again.txt"
/usr/bin/vartocrpt decrypt "$FTP_ROOT/orders/busy.xml" 2>&1 |
  cmp -s - <(printf '<order>half and the rest</order>\r\n') ||
  fail "busy.xml not on the server whole once its writer closed it"
[ -e /var/lib/ftpvarto/archive/Orders/order.xml ] || fail "order.xml not archived"
/usr/bin/vartocrpt decrypt "$FTP_ROOT/orders/order.xml" 2>&1 |
  cmp -s - <(printf '<order>Objednávka</order>\r\n') || fail "order.xml not on the server"
cmp -s /var/lib/ftpvarto/in/invoice.xml <(printf '<invoice/>\r\n') || fail "invoice.xml not received"
cmp -s /var/lib/ftpvarto/messages/news.txt <(printf 'zpráva\r\n') || fail "news.txt not received"
# What the daemon makes is its own and not for other accounts.
for made in /var/lib/ftpvarto/in/invoice.xml /var/lib/ftpvarto/messages/news.txt \
  /var/lib/ftpvarto/archive/Orders /var/log/ftpvarto/FTPVarto*.log; do
  want="640 $user:$group"
  [ ! -d "$made" ] || want="750 $user:$group"
  [ "$(stat -c '%a %U:%G' "$made" 2>&1)" = "$want" ] ||
    fail "$made is $(stat -c '%a %U:%G' "$made" 2>&1), not $want"
done
if [ "$failures" -ne "$failures_before" ]; then
  cat "$work/cycle.txt" /var/log/ftpvarto/FTPVarto*.log >&2 2>/dev/null || true
fi
for unit in /lib/systemd/system/ftpvarto-service.service "$cycle_unit"; do
  python3 "$here/unit_syscalls_check.py" "$unit" "$work/trace.txt" "${command[0]}" ||
    fail "the daemon makes system calls that $(basename "$unit") refuses"
done

echo "== dpkg -r"
dpkg -r ftpvarto >"$work/dpkg-r.txt" 2>&1 || fail "dpkg -r: $(cat "$work/dpkg-r.txt")"
for file in "${programs[@]}" "${units[@]}" "${pages[@]}"; do
  [ ! -e "$file" ] || fail "dpkg -r left $file"
done
[ -s /etc/ftpvarto/VartoCrpt.key ] || fail "dpkg -r took /etc/ftpvarto/VartoCrpt.key"

echo "== dpkg -P"
dpkg -P ftpvarto >"$work/dpkg-p.txt" 2>&1 || fail "dpkg -P: $(cat "$work/dpkg-p.txt")"
[ ! -e /etc/ftpvarto ] || fail "dpkg -P left /etc/ftpvarto"
[ ! -e /var/log/ftpvarto ] || fail "dpkg -P left /var/log/ftpvarto"
# The files received or still to send stay, and the user that owns them.
[ -e /var/lib/ftpvarto/in/invoice.xml ] || fail "dpkg -P took /var/lib/ftpvarto"
getent passwd ftpvarto >/dev/null || fail "dpkg -P took the user ftpvarto"
rm -rf /var/lib/ftpvarto
if dpkg -s ftpvarto >/dev/null 2>&1; then fail "dpkg still knows ftpvarto after -P"; fi

echo "deb test: $((SECONDS - started)) s"
[ "$failures" -eq 0 ] && echo "passed"
[ "$failures" -eq 0 ]
