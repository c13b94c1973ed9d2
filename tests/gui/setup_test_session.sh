# shellcheck shell=bash
# shellcheck disable=SC2154  # set by the sourcing script
# Sourced by the setup program's GUI tests: the Wine session, our window
# driver and registry probe, the program folder and the program's start and
# end. The sourcing script is called with CASE SESSION_DIR BIN_DIR VERSION
# SHOTS_DIR and sets program_folder (the Windows path of the folder the
# program runs from) before it sources this.
case_name=$1
session=$(realpath "$2")
bin=$3
version=$4
shots=$5
export WINEPREFIX=$session/prefix WINEDEBUG=-all LANG=C.UTF-8
DISPLAY=$(cat "$session/display") || exit 1
export DISPLAY
drive_c=$WINEPREFIX/drive_c
win_program=$program_folder
program_dir=$drive_c/$(tr '\\' / <<<"${program_folder#C:\\}")
title="Nastavení programu FTP Varto Down  ( Verze $version )"

failures=0
fail() {
  echo "FAILED ($case_name): $*" >&2
  failures=$((failures + 1))
}

# shellcheck source=../windows/wine_answer.sh
source "$(dirname "${BASH_SOURCE[0]}")/../windows/wine_answer.sh"
# shellcheck source=../wait_until.sh
source "$(dirname "${BASH_SOURCE[0]}")/../wait_until.sh"
driver() { wine_answer "$bin/ftpvarto_window_driver.exe" "$@"; }
# Input through the driver (click, settext, command, ...); what it could not
# give the window fails here, not as a state that never comes.
act() {  # COMMAND TITLE NAME ...
  local said
  said=$(driver "$@") || fail "$1 $3: the driver: $said"
}
registry() { wine "$bin/ftpvarto_registry_probe.exe" </dev/null 2>/dev/null | tr -d '\r'; }
value_of() { registry | sed -n "s/^$1=//p"; }

set_registry() {  # VALUE-LINES ("" for no key at all)
  wine reg delete 'HKLM\Software\Marbex\FTPVartoFile' /f >/dev/null 2>&1
  [ -n "$1" ] || return 0
  printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Marbex\\FTPVartoFile]\r\n%s\r\n' \
    "$1" >"$drive_c/setup-test.reg"
  wine reg import 'C:\setup-test.reg' </dev/null >/dev/null 2>&1 || fail "reg import"
}

# The program folder: the setup program, the cipher library and its key,
# and what a case adds.
fresh_program_folder() {
  rm -rf "$program_dir"
  mkdir -p "$program_dir"
  cp "$bin/FTPVartoDnSetup.exe" "$bin/VartoCrpt.dll" "$program_dir/"
  wine "$bin/vartocrpt.exe" genkey "$win_program\\VartoCrpt.key" </dev/null >/dev/null 2>&1 ||
    fail "genkey"
}

started=
start_setup() {
  timeout 300 wine "$win_program\\FTPVartoDnSetup.exe" </dev/null >/dev/null 2>&1 &
  started=$!
}

# Lists the window's controls into $controls once it shows.
read_window() {  # [TITLE]
  controls=$(driver list "${1:-$title}" 30) || fail "no window \"${1:-$title}\": $controls"
}

# The text of a control, by name.
text_of() { grep "^[^|]*|$1|" <<<"$controls" | cut -d'|' -f6-; }

close_setup() {  # closes the window, answering the guard when asked
  driver close "$title" 10 >/dev/null
  wait_ended
}

wait_ended() {
  local waited=0
  while kill -0 "$started" 2>/dev/null; do
    [ $waited -lt 300 ] || { fail "the program does not end"; kill "$started"; break; }
    sleep 0.1
    waited=$((waited + 1))
  done
}

screenshot() {  # NAME
  mkdir -p "$shots"
  import -window root "$shots/$1.png" 2>/dev/null || fail "no screenshot"
}

# Ends a program left running, says how the case went and exits with it.
report_and_end() {
  kill "$started" 2>/dev/null
  [ "$failures" -eq 0 ] && echo "passed: $case_name"
  exit $((failures > 0))
}
