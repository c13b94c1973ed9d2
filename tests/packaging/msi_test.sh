#!/usr/bin/env bash
# The x64 Windows Installer package under Wine's msiexec, in a new prefix of
# its own: install, the service registered by FTPVartoService.exe /install,
# an upgrade to a newer build of the package (made here, one patch version
# up), and an uninstall while the service runs.
# Usage: msi_test.sh PACKAGE.msi BIN_DIR STATE_DIR
# BIN_DIR is the Windows build's bin (the programs for the newer package and
# the tests' service control program); STATE_DIR is emptied first.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 PACKAGE.msi BIN_DIR STATE_DIR" >&2; exit 2; }
package=$(realpath "$1")
bin=$(realpath "$2")
state=$(realpath -m "$3")
here=$(cd "$(dirname "$0")" && pwd)
build_msi=$here/../../packaging/windows/build_msi.sh

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

rm -rf "$state"
mkdir -p "$state"
export WINEPREFIX=$state/prefix WINEDEBUG=-all LANG=C.UTF-8
trap 'wineserver -k 2>/dev/null || true' EXIT
win_path() { local path=Z:$1; printf '%s' "${path//\//\\}"; }

install_dir=$WINEPREFIX/drive_c/Program\ Files/FTPVarto
win_install='C:\Program Files\FTPVarto'
settings_key='HKLM\Software\Marbex\FTPVartoFile'
programs=(FTPVartoService.exe FTPVartoDnSetup.exe VartoCrpt.dll vartocrpt.exe ftpvarto-check.exe)

# msiexec with its log in STATE_DIR/LOG.log; the install is done when the
# session's wineserver has ended.
msiexec() {  # LOG ARGS...
  local log=$1 status=0
  shift
  wine msiexec "$@" /qn /l*v "$(win_path "$state/$log.log")" </dev/null >/dev/null 2>&1 || status=$?
  wineserver -w
  [ "$status" -eq 0 ] || fail "msiexec $* exited $status (log: $state/$log.log)"
}
control() { wine "$bin/ftpvarto_service_control.exe" "$@" </dev/null 2>/dev/null | tr -d '\r'; }

# "VERSION" of each uninstall entry named FTPVarto, one a line.
uninstall_entries() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s </dev/null 2>/dev/null |
    tr -d '\r' | awk '
      /^HKEY_/ { if (name == "FTPVarto") print version; name = ""; version = "" }
      $1 == "DisplayName" { name = $3 }
      $1 == "DisplayVersion" { version = $3 }
      END { if (name == "FTPVarto") print version }'
}

# The Linux processes of the service program in this prefix.
service_processes() {
  local dir command
  for dir in /proc/[0-9]*; do
    command=$({ tr '\0' ' ' <"$dir/cmdline"; } 2>/dev/null) || continue
    [[ $command == *'FTPVarto\FTPVartoService.exe'* ]] || continue
    { tr '\0' '\n' <"$dir/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
      echo "${dir#/proc/}"
  done
  return 0
}

shortcut() { find "$WINEPREFIX/drive_c" -path '*/Start Menu/Programs/FTPVarto/FTPVarto nastavení.lnk'; }

# The programs of PACKAGE in place, byte for byte, its shortcut and its one
# uninstall entry.
expect_installed() {  # PACKAGE VERSION
  local extracted=$state/extracted-$2 file link
  mkdir -p "$extracted"
  msiextract -C "$extracted" "$1" >/dev/null
  for file in "${programs[@]}"; do
    cmp -s "$install_dir/$file" "$extracted/FTPVarto/$file" ||
      fail "$2: $file is not the package's in $install_dir"
  done
  link=$(shortcut)
  if [ -z "$link" ]; then
    fail "$2: no Start menu shortcut FTPVarto\\FTPVarto nastavení.lnk"
  elif ! strings -a "$link" | grep -qxF "$win_install\\FTPVartoDnSetup.exe"; then
    fail "$2: the shortcut does not start $win_install\\FTPVartoDnSetup.exe"
  fi
  [ "$(uninstall_entries)" = "$2" ] ||
    fail "$2: uninstall entries (versions): $(uninstall_entries | tr '\n' ' ')"
}

expect_registered() {  # WHEN
  local config
  config=$(control config) || { fail "$1: the service is not registered: $config"; return; }
  grep -qxF "path=\"$win_install\\FTPVartoService.exe\"" <<<"$config" ||
    fail "$1: the service's path is not the quoted install path: $config"
}

# The service's event source: the package writes the program's path as a
# string, "/install" as an expandable one (TYPE sz or expand_sz).
event_source_key='SYSTEM\CurrentControlSet\Services\EventLog\Application\FTPVartoFileService'
event_source() { wine "$bin/ftpvarto_registry_probe.exe" "$event_source_key" </dev/null 2>/dev/null | tr -d '\r'; }
expect_event_source() {  # WHEN TYPE
  local said line
  said=$(event_source) || { fail "$1: no event source: $said"; return; }
  for line in "EventMessageFile=$2:$win_install\FTPVartoService.exe" "TypesSupported=dword:3"; do
    grep -qxF "$line" <<<"$said" || fail "$1: event source: no $line in: $said"
  done
}

# The user's things, which no package step may take.
expect_user_data() {  # WHEN
  [ -s "$install_dir/VartoCrpt.key" ] || fail "$1: the cipher key VartoCrpt.key is gone"
  wine reg query "$settings_key" /v KeyFileDown </dev/null 2>/dev/null | grep -qF 'down.key' ||
    fail "$1: the settings in $settings_key are gone"
}

version=$(msiinfo export "$package" Property | tr -d '\r' | awk '$1 == "ProductVersion" { print $2 }')
[[ $version =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)$ ]] || { echo "no version in $package" >&2; exit 1; }
newer=${BASH_REMATCH[1]}.${BASH_REMATCH[2]}.$((BASH_REMATCH[3] + 1))
newer_package=$state/FTPVarto-$newer-x64.msi
bash "$build_msi" "$bin" "$newer" x64 "$newer_package"

started=$SECONDS
wineboot -i >/dev/null 2>&1 || { echo "wineboot -i failed" >&2; exit 1; }
wineserver -w
echo "new prefix: $((SECONDS - started)) s"

echo "== install $version"
msiexec install /i "$(win_path "$package")"
expect_installed "$package" "$version"
expect_event_source "after the install" sz

# What an administrator does next: the service, the key, the settings.
timeout 60 wine "$win_install\\FTPVartoService.exe" /install /silent </dev/null >/dev/null 2>&1 ||
  fail "FTPVartoService.exe /install /silent"
wine "$win_install\\vartocrpt.exe" genkey </dev/null >/dev/null 2>&1 || fail "vartocrpt genkey"
mkdir -p "$WINEPREFIX/drive_c/ftpvarto"
# A key file that does not decipher: the service runs and moves nothing.
printf 'not a key file\r\n' >"$WINEPREFIX/drive_c/ftpvarto/down.key"
for value in 'LogDirDown C:\ftpvarto\logs' 'TargetDir C:\ftpvarto\target' \
  'MessageDir C:\ftpvarto\messages' 'KeyFileDown C:\ftpvarto\down.key'; do
  wine reg add "$settings_key" /v "${value%% *}" /d "${value#* }" /f </dev/null >/dev/null 2>&1 ||
    fail "reg add $value"
done
for value in IntervalDown:0 LogSizeDown:1048576 LogFileNotFoundDown:0; do
  wine reg add "$settings_key" /v "${value%:*}" /t REG_DWORD /d "${value#*:}" /f \
    </dev/null >/dev/null 2>&1 || fail "reg add $value"
done
wineserver -w
expect_registered "after /install"
expect_event_source "after /install" expand_sz

echo "== upgrade to $newer"
# A changed program must come back as the package has it.
printf 'changed' >>"$install_dir/vartocrpt.exe"
msiexec upgrade /i "$(win_path "$newer_package")"
expect_installed "$newer_package" "$newer"
expect_registered "after the upgrade"
expect_user_data "after the upgrade"

echo "== uninstall with the service running"
# A service lives only while the wineserver does: a lasting one, started
# once the last session has ended.
wineserver -w
wineserver -p
# An auto-start service may have started with the session.
control query | grep -q '^RUNNING ' || control start >/dev/null ||
  fail "the service does not start: $(control query)"
control wait RUNNING 30 >/dev/null || fail "the service is not running: $(control query)"
[ -n "$(service_processes)" ] || fail "no process of the running service"
status=0
wine msiexec /x "$(win_path "$newer_package")" /qn /l*v "$(win_path "$state/uninstall.log")" \
  </dev/null >/dev/null 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "msiexec /x exited $status (log: $state/uninstall.log)"
said=$(control query) && fail "the service is still there after the uninstall: $said"
[ -z "$(service_processes)" ] || fail "the service still runs after the uninstall"
wineserver -k
wineserver -w
for file in "${programs[@]}"; do
  [ ! -e "$install_dir/$file" ] || fail "uninstall left $file"
done
[ -z "$(shortcut)" ] || fail "uninstall left the shortcut $(shortcut)"
[ -z "$(uninstall_entries)" ] || fail "uninstall left the entries $(uninstall_entries | tr '\n' ' ')"
expect_user_data "after the uninstall"
if said=$(event_source); then fail "uninstall left the event source: $said"; fi

echo "msi test: $((SECONDS - started)) s"
[ "$failures" -eq 0 ] && echo "passed"
[ "$failures" -eq 0 ]
