#!/bin/bash
# The setup program's service panel and alert check box, driving the real
# FTPVartoService.exe through Wine's service manager from a program folder
# whose path has blanks. Screenshots of the panel's states go to SHOTS_DIR.
# Usage: service_panel_test.sh CASE SESSION_DIR BIN_DIR VERSION SHOTS_DIR
set -u
program_folder='C:\Program Files\FTPVarto Panel'
# shellcheck source=setup_test_session.sh
source "$(dirname "$0")/setup_test_session.sh"

service() { wine_answer "$bin/ftpvarto_service_control.exe" "$@"; }
run_key='SOFTWARE\Microsoft\Windows\CurrentVersion\Run'
alert_registration() {
  wine "$bin/ftpvarto_registry_probe.exe" "$run_key" </dev/null 2>/dev/null | tr -d '\r' |
    sed -n 's/^MarbexFTPVartoAlerter=sz://p'
}
alert_windows() { driver count FTPVartoAlerter; }
alert_state_is() {  # REGISTERED WINDOWS
  [ "$(alert_registration)" = "$1" ] && [ "$(alert_windows)" = "$2" ]
}
wait_alert_windows() {  # COUNT
  local _
  for _ in $(seq 60); do
    [ "$(alert_windows)" = "$1" ] && return 0
    sleep 0.5
  done
  return 1
}

remove_service() {
  service stop >/dev/null
  service wait STOPPED 20 >/dev/null
  service delete >/dev/null
}

# The settings a case starts from; SERVICE is the service program's path.
settings_with_service() {  # SERVICE
  set_registry "$(printf '%s\r\n' '"TargetDir"="C:\\t"' '"MessageDir"="C:\\m"' \
    '"LogDirDown"="C:\\l"' '"KeyFileDown"="C:\\none.key"' "\"Service\"=\"${1//\\/\\\\}\"")"
}

# Waits until the status text reads TEXT; the panel's buttons are then in
# $controls.
# The panel showing TEXT and, when given, exactly the buttons BUTTONS
# enabled. One listing reads the controls one after another while the
# panel changes them, so the pair is waited for, not read once.
wait_status() {  # TEXT [BUTTONS]
  local waited
  for waited in $(seq 60); do
    read_window
    if [ "$(text_of kStStatus)" = "$1" ] && { [ $# -lt 2 ] || [ "$(enabled_buttons)" = "$2" ]; }; then
      return 0
    fi
    sleep 0.5
  done
  fail "status \"$(text_of kStStatus)\" with buttons \"$(enabled_buttons)\", not \"$1\"${2+ with \"$2\"} (after ${waited} tries)"
}

enabled_buttons() {
  local control shown=
  for control in kBtnInstall kSbRun kSbPause kSbStop kBtnUninstall; do
    [ "$(grep "^Button|$control|" <<<"$controls" | cut -d'|' -f5)" = 1 ] && shown+="$control "
  done
  echo "${shown% }"
}

# LastAlertCheckTime as the local time it stands for, to the minute.
stamped_time() {
  local bytes
  bytes=$(value_of LastAlertCheckTime)
  [ -n "$bytes" ] || return 0
  python3 - "${bytes#hex:}" <<'PY'
import datetime, struct, sys
days = struct.unpack('<d', bytes.fromhex(sys.argv[1]))[0]
print((datetime.datetime(1899, 12, 30) + datetime.timedelta(days=days)).strftime('%Y-%m-%d %H:%M'))
PY
}

case $case_name in
  lifecycle)
    fresh_program_folder
    remove_service
    # No service program: nothing to install, and nothing stamped.
    # service path|enabled buttons
    while IFS='|' read -r program enabled; do
      settings_with_service "$program"
      start_setup
      wait_status "Služba není nainstalována" "$enabled"
      [ -z "$(value_of LastAlertCheckTime)" ] || fail "stamped without a service"
      close_setup
      cp "$bin/FTPVartoService.exe" "$program_dir/"
    done <<TABLE
|
$win_program\\none.exe|
$win_program\\FTPVartoService.exe|kBtnInstall
TABLE

    # Installed under an account whose name and password have blanks,
    # quotes and "=": they reach the service manager as typed.
    start_setup
    read_window
    account='ftp "varto" = x'
    act click "$title" kChkUserPswd 10
    act settext "$title" kEdUser "$account" 10
    act settext "$title" kEdPswd 'p "a" = s' 10
    # The check time is stamped after the installation's refresh: between
    # this minute and the one the refresh is seen in, 20 minutes back.
    earliest=$(date -d '20 minutes ago' '+%Y-%m-%d %H:%M')
    act click "$title" kBtnInstall 10
    # Wine knows no such account: granting it the right to log on as a
    # service fails, and says so.
    box=$(driver press Chyba OK 60)
    grep -qF "Cannot find the account $account" <<<"$box" || fail "install: $box"
    wait_status "Služba je zastavena" "kSbRun kBtnUninstall"
    latest=$(date -d '20 minutes ago' '+%Y-%m-%d %H:%M')
    config=$(service config)
    for line in "path=\"$win_program\\FTPVartoService.exe\"" "start=auto" "own_process=1" \
      "account=$account"; do
      grep -qxF "$line" <<<"$config" || fail "not registered: $line in $config"
    done
    # Wine keeps no recovery actions; where they can be read, they must be ours.
    failure=$(sed -n 's/^failure=//p' <<<"$config")
    [ "$failure" = "reset=0 restart/600000" ] || [[ $failure == unreadable:* ]] ||
      fail "recovery $failure"
    stamped=$(stamped_time)
    [[ ! $stamped < $earliest && ! $stamped > $latest ]] ||
      fail "LastAlertCheckTime $stamped, not from $earliest to $latest"

    # button clicked|status after|enabled buttons|screenshot
    while IFS='|' read -r button status enabled shot; do
      act click "$title" "$button" 10
      wait_status "$status" "$enabled"
      [ -z "$shot" ] || screenshot "$shot"
    done <<'TABLE'
kSbRun|Služba je spuštěna|kSbPause kSbStop|panel-running
kSbPause|Služba je pozastavena|kSbRun|panel-paused
kSbRun|Služba je spuštěna|kSbPause kSbStop|
kSbStop|Služba je zastavena|kSbRun kBtnUninstall|panel-stopped
TABLE
    [ "$(service query | cut -d' ' -f1)" = STOPPED ] || fail "service $(service query)"

    # Uninstalling ends the program, through the unsaved-changes guard.
    act click "$title" kBtnUninstall 10
    box=$(driver press Informace OK 60)
    grep -qx "Aplikace bude nyní ukončena." <<<"$box" || fail "uninstall: $box"
    driver press Potvrzení Ne 30 >/dev/null || fail "the guard did not ask"
    wait_ended
    ! service query >/dev/null || fail "still registered after uninstall"
    ;;

  restart)
    # Saving while the service runs: Yes stops it and starts it again.
    fresh_program_folder
    cp "$bin/FTPVartoService.exe" "$program_dir/"
    remove_service
    settings_with_service "$win_program\\FTPVartoService.exe"
    wine "$win_program\\FTPVartoService.exe" /install /silent </dev/null >/dev/null 2>&1 ||
      fail "install"
    service start >/dev/null
    service wait RUNNING 20 >/dev/null || fail "the service does not run"
    before=$(service query | cut -d' ' -f3)
    start_setup
    wait_status "Služba je spuštěna"
    act settext "$title" kSpinInterval 7 10
    act click "$title" kButton1 10
    driver press Potvrzení Ano 30 >/dev/null || fail "no restart question"
    wait_status "Služba je spuštěna"
    read -r state _ after <<<"$(service query)"
    [ "$state" = RUNNING ] && [ "$after" != "$before" ] ||
      fail "not restarted: process $before, now $state $after"
    [ "$(value_of IntervalDown)" = dword:7 ] || fail "not saved: $(value_of IntervalDown)"
    close_setup
    remove_service
    ;;

  alert)
    # The stand-in alert program beside the service program.
    fresh_program_folder
    cp "$bin/FTPVartoService.exe" "$bin/Zorvane.exe" "$program_dir/"
    remove_service
    wine reg delete "HKLM\\$run_key" /v MarbexFTPVartoAlerter /f >/dev/null 2>&1
    settings_with_service "$win_program\\FTPVartoService.exe"
    start_setup
    [ "$(driver checked "$title" kChkUseAlert 30)" = 0 ] || fail "the box shows a registration"
    # click|registered path ("" none)|alert windows
    while IFS='|' read -r what registered windows; do
      act click "$title" kChkUseAlert 10
      wait_until 60 alert_state_is "$registered" "$windows" ||
        fail "$what: registered \"$(alert_registration)\", $(alert_windows) alert windows"
    done <<TABLE
checked|"$win_program\\Zorvane.exe"|1
cleared||0
TABLE
    # The box is no setting of the window: closing asks nothing.
    close_setup

    # Missing program: nothing registered, nothing started, and the next
    # start shows the box cleared.
    rm "$program_dir/Zorvane.exe"
    start_setup
    read_window
    act click "$title" kChkUseAlert 10
    # Asked of the window after the click, the answer comes once the click's
    # handler has returned: whatever it registers is registered by then.
    driver checked "$title" kChkUseAlert 30 >/dev/null
    alert_state_is "" 0 ||
      fail "missing program: registered \"$(alert_registration)\", $(alert_windows) windows"
    close_setup
    start_setup
    [ "$(driver checked "$title" kChkUseAlert 30)" = 0 ] || fail "the box shows a registration"
    close_setup

    # First run with the alert program beside the service program:
    # registered and started once.
    cp "$bin/Zorvane.exe" "$program_dir/"
    set_registry ""
    start_setup
    read_window
    wait_until 60 alert_state_is "\"$win_program\\Zorvane.exe\"" 1 ||
      fail "first run: registered \"$(alert_registration)\", $(alert_windows) windows"
    close_setup
    # Registered: the next start shows the box checked and starts nothing more.
    start_setup
    [ "$(driver checked "$title" kChkUseAlert 30)" = 1 ] || fail "the box shows no registration"
    [ "$(alert_windows)" = 1 ] || fail "second start: $(alert_windows) alert windows"
    act click "$title" kChkUseAlert 10
    wait_until 60 alert_state_is "" 0 ||
      fail "cleared: registered \"$(alert_registration)\", $(alert_windows) windows"
    close_setup

    # The Run value is a full path, quoted when it has a blank; a relative
    # service path registers nothing, without a word (as a missing program),
    # while the program in the current folder still starts.
    plain_dir=$drive_c/FTPVartoPlain
    rm -rf "$plain_dir" && mkdir -p "$plain_dir"
    cp "$bin/Zorvane.exe" "$plain_dir/"
    # service path|registered ("" none)
    while IFS='|' read -r program registered; do
      settings_with_service "$program"
      # The setup program's current folder holds Zorvane.exe.
      pushd "$program_dir" >/dev/null || fail "no program folder"
      start_setup
      popd >/dev/null || fail "no way back"
      read_window
      act click "$title" kChkUseAlert 10
      # Registering comes before the start: once the program shows, it is done.
      wait_alert_windows 1 || fail "service \"$program\": the alert program did not start"
      [ "$(alert_registration)" = "$registered" ] ||
        fail "service \"$program\": registered \"$(alert_registration)\", not \"$registered\""
      act click "$title" kChkUseAlert 10
      wait_alert_windows 0 || fail "service \"$program\": the alert program did not close"
      close_setup
    done <<TABLE
$win_program\\FTPVartoService.exe|"$win_program\\Zorvane.exe"
C:\\FTPVartoPlain\\FTPVartoService.exe|C:\\FTPVartoPlain\\Zorvane.exe
FTPVartoService.exe|
TABLE
    rm -rf "$plain_dir"
    ;;

  pending)
    # A service that hangs while starting: the status says so, no button is
    # offered, and the window keeps answering until the service settles.
    fresh_program_folder
    cp "$bin/FTPVartoService.exe" "$bin/ftpvarto_hanging_service.exe" "$program_dir/"
    remove_service
    settings_with_service "$win_program\\FTPVartoService.exe"
    # It starts until the test creates its release file.
    rm -f "$drive_c/release-start"
    wine sc create FTPVartoFileService \
      binpath= "\"$win_program\\ftpvarto_hanging_service.exe\" C:\\release-start" \
      </dev/null >/dev/null 2>&1 || fail "the hanging service cannot be registered"
    start_setup
    wait_status "Služba je zastavena"
    act click "$title" kSbRun 10
    wait_status "Služba se spouští"
    [ -z "$(enabled_buttons)" ] || fail "pending: buttons $(enabled_buttons)"
    # A save from inside the wait; the wait goes on after it.
    act settext "$title" kSpinInterval 9 10
    act click "$title" kButton1 10
    interval_saved() { [ "$(value_of IntervalDown)" = dword:9 ]; }
    wait_until 60 interval_saved || fail "no save while pending: $(value_of IntervalDown)"
    read_window
    [ "$(text_of kStStatus)" = "Služba se spouští" ] ||
      fail "the wait ended early: $(text_of kStStatus)"
    touch "$drive_c/release-start"
    wait_status "Služba je zastavena" "kSbRun kBtnUninstall"
    rm -f "$drive_c/release-start"
    close_setup
    service delete >/dev/null
    ;;

  busy)
    # A double click on a panel button is one action: the notice of the
    # second click starts nothing. The close posted after it ends the
    # program once the notice was handled.
    fresh_program_folder
    cp "$bin/FTPVartoService.exe" "$bin/ftpvarto_hanging_service.exe" "$program_dir/"
    remove_service
    wine "$win_program\\FTPVartoService.exe" /install /silent </dev/null >/dev/null 2>&1 ||
      fail "install"
    settings_with_service "$win_program\\FTPVartoService.exe"
    start_setup
    wait_status "Služba je zastavena"
    act dblclick "$title" kSbRun 10
    act command "$title" kButton2 10
    wait_ended
    [ "$(service query | cut -d' ' -f1)" = STOPPED ] || fail "double click: $(service query)"
    remove_service

    # A service program that does not end: while the panel waits for it, no
    # panel button is offered, and closing the window ends the program
    # without going on with the installation.
    settings_with_service "$win_program\\ftpvarto_hanging_service.exe"
    start_setup
    wait_status "Služba není nainstalována" kBtnInstall
    # The click returns while the handler waits (the program hangs 30 s).
    act click "$title" kBtnInstall 10
    for _ in $(seq 20); do
      read_window
      [ -z "$(enabled_buttons)" ] && break
      sleep 0.5
    done
    [ -z "$(enabled_buttons)" ] || fail "waiting: buttons $(enabled_buttons)"
    act close "$title" 10
    wait_ended
    ! service query >/dev/null || fail "registered after the window closed"
    ;;

  *)
    fail "no such case"
    ;;
esac

report_and_end
