#!/bin/bash
# FTPVartoService.exe as an administrator runs it: installed with its switches
# into a folder with a blank in its path, configured in the registry, started,
# paused, continued and stopped through Wine's service manager, moving files
# both ways with the test vsftpd.
# Usage: windows_service_test.sh CASE SESSION_DIR BIN_DIR
# SESSION_DIR is wine_desktop_session.sh's; FTPVARTO_SERVERS_ENV names the
# servers' description (the cycles and pending cases).
set -u
case_name=$1
session=$(realpath "$2")
bin=$3

export WINEPREFIX=$session/prefix WINEDEBUG=-all LANG=C.UTF-8
DISPLAY=$(cat "$session/display") || exit 1
export DISPLAY
events=$session/events.log
drive_c=$WINEPREFIX/drive_c
# shellcheck disable=SC2016
win_install='C:\Program Files\FTPVarto'
install_dir="$drive_c/Program Files/FTPVarto"
service_exe="$win_install\\FTPVartoService.exe"
event_source_key='SYSTEM\CurrentControlSet\Services\EventLog\Application\FTPVartoFileService'
data=$drive_c/ftpvarto

failures=0
fail() {
  echo "FAILED ($case_name): $*" >&2
  failures=$((failures + 1))
}

# The service program; $status is its exit code. A message box would keep it
# from ending, so a silent run that hangs fails.
run_program() {
  timeout 60 wine "$service_exe" "$@" >/dev/null 2>&1
  status=$?
}

# shellcheck source=../windows/wine_answer.sh
source "$(dirname "$0")/../windows/wine_answer.sh"
control() { wine_answer "$bin/ftpvarto_service_control.exe" "$@"; }

# A control request; the manager may refuse one while the service's last
# status is on its way ("cannot accept control messages at this time"), which
# callers are to retry. Up to three tries a second apart; the reason is said.
request() {  # CONTROL
  local said try
  for try in 1 2 3; do
    said=$(control "$1") && return 0
    echo "$1 refused (try $try): $said" >&2
    sleep 1
  done
  fail "$1 refused: $said"
  return 1
}

# Waits for the state; the state it was in when it failed is printed.
wait_state() {  # STATE SECONDS
  local said
  said=$(control wait "$1" "$2") || { fail "not $1 within $2 s: $said"; return 1; }
}

# A box of the program: its texts in $box_text, OK pressed; the program's
# exit code in $status. Wine's trace of the box call is kept, and shown when
# the box is not found.
run_with_box() {  # TITLE ARGS...
  local title=$1
  shift
  WINEDEBUG=-all,err+all,trace+msgbox timeout 60 wine "$service_exe" "$@" </dev/null >/dev/null \
    2>"$data/box-trace.txt" &
  local pid=$!
  box_text=$(wine "$bin/ftpvarto_window_driver.exe" press "$title" OK 30 </dev/null 2>/dev/null)
  local found=$?
  box_text=$(tr -d '\r' <<<"$box_text")
  wait "$pid"
  status=$?
  [ "$found" -eq 0 ] ||
    fail "no box \"$title\" for $* (exit $status): $box_text; Wine: $(tail -n 20 "$data/box-trace.txt")"
}

events_mark=0
mark_events() { events_mark=$(wc -l <"$events"); }
new_events() { tail -n +"$((events_mark + 1))" "$events"; }
# An error entry: the service's stderr shows Wine's report of it.
expect_event() {  # TEXT
  local deadline=$((SECONDS + 10))
  until new_events | grep -qF "err:eventlog:ReportEventW L\"$1"; do
    [ $SECONDS -lt $deadline ] || { fail "no event \"$1\": $(new_events | grep eventlog)"; return 1; }
    sleep 0.2
  done
}

# The registry key, from a REGEDIT4 file's value lines.
set_registry() {  # VALUE-LINES
  wine reg delete 'HKLM\Software\Marbex\FTPVartoFile' /f >/dev/null 2>&1
  printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Marbex\\FTPVartoFile]\r\n%s\r\n' \
    "$1" >"$data/settings.reg"
  wine reg import 'C:\ftpvarto\settings.reg' >/dev/null 2>&1 || fail "reg import"
}

# The log lines of a direction, as UTF-8.
log_of() { cat "$data"/logs/FTPVarto"$1"_*.log 2>/dev/null | iconv -f CP1250 -t UTF-8 | tr -d '\r'; }
count_in_log() { log_of "$1" | grep -c -- "$2"; }

# Waits until the DOWN log shows the end of the Nth cycle's pass: the
# worker's disconnect after it, before the 10 s sleep.
wait_for_pass() {  # N SECONDS
  local deadline=$((SECONDS + $2))
  until [ "$(count_in_log DOWN 'Opening connection')" -ge "$1" ] &&
    log_of DOWN | tail -n 1 | grep -q 'Connection closed$'; do
    [ $SECONDS -lt $deadline ] || { fail "no pass $1 within $2 s"; return 1; }
    sleep 0.2
  done
}

# A complete DOWN direction (no UP) with its log in C:\ftpvarto\LOG_FOLDER.
down_settings() {  # LOG_FOLDER
  set_registry "$(printf '%s\r\n' "\"LogDirDown\"=\"C:\\\\ftpvarto\\\\$1\"" \
    '"IntervalDown"=dword:00000000' '"LogSizeDown"=dword:00100000' \
    '"TargetDir"="C:\\ftpvarto\\target"' '"MessageDir"="C:\\ftpvarto\\messages"' \
    '"LogFileNotFoundDown"=dword:00000001' '"KeyFileDown"="C:\\ftpvarto\\down.key"')"
}

# A DOWN cycle that is slow to end: the scripted server holds its greeting
# until the test releases it. $script_fd is the test's line to the server.
hold_greeting() {
  local said
  exec {script_fd}<>"/dev/tcp/127.0.0.1/$SCRIPTED_CONTROL_PORT" || { fail "no scripted server"; return 1; }
  printf 'hold\nclose\nEND\n' >&"$script_fd"
  read -r -t 20 said <&"$script_fd" && [ "$said" = READY ] || fail "script not loaded: $said"
}
await_held() {  # SECONDS
  local said
  read -r -t "$1" said <&"$script_fd" && [ "$said" = HELD ] || fail "no cycle reached the server: $said"
}
release_greeting() {
  local said
  printf 'GO\n' >&"$script_fd"
  until [ "${said:-}" = END ]; do
    read -r -t 30 said <&"$script_fd" || { fail "the held session did not end"; break; }
  done
  exec {script_fd}>&-
}

remove_service() {
  control stop >/dev/null
  control wait STOPPED 30 >/dev/null
  control delete >/dev/null
}

# A clean start: no service, no key, the programs in place.
remove_service
wine reg delete 'HKLM\Software\Marbex\FTPVartoFile' /f >/dev/null 2>&1
rm -rf "$data" "$install_dir"
mkdir -p "$install_dir" "$data/logs"
cp "$bin/FTPVartoService.exe" "$bin/VartoCrpt.dll" "$bin/vartocrpt.exe" "$bin/ftpvarto-check.exe" \
  "$install_dir/"
trap remove_service EXIT

vartocrpt() { wine "$win_install\\vartocrpt.exe" "$@" 2>/dev/null; }

case $case_name in
  switches)
    # Each spelling installs, with the path quoted for its blank.
    for spelling in "/install /silent" "-INSTALL -silent" "/Install /SILENT" \
      "/uninstall /install /silent" "/silent x /install"; do
      # shellcheck disable=SC2086
      run_program $spelling
      [ "$status" -eq 0 ] || fail "$spelling: exit $status"
      config=$(control config)
      for line in "path=\"$service_exe\"" start=auto own_process=1 error_normal=1 \
        account=LocalSystem display=FTPVartoFileService group=; do
        grep -qxF "$line" <<<"$config" || fail "$spelling: no $line in: $config"
      done
      run_program /uninstall /silent
      [ "$status" -eq 0 ] || fail "$spelling: uninstall exit $status"
      ! control query >/dev/null || fail "$spelling: still registered after /uninstall"
    done

    # The event source, registered with the service and removed with it: the
    # Event Viewer formats our message for each type with the entry's text.
    run_program /install /silent
    said=$(wine_answer "$bin/ftpvarto_registry_probe.exe" "$event_source_key")
    for line in "EventMessageFile=expand_sz:$win_install\\FTPVartoService.exe" \
      "TypesSupported=dword:3"; do
      grep -qxF "$line" <<<"$said" || fail "event source: no $line in: $said"
    done
    for type in error warning; do
      said=$(wine_answer "$bin/ftpvarto_event_message.exe" FTPVartoFileService $type 'Klíč: 5 %2 ok')
      [ "$said" = 'Klíč: 5 %2 ok' ] || fail "the Event Viewer's $type text: $said"
    done
    run_program /uninstall /silent
    said=$(wine_answer "$bin/ftpvarto_registry_probe.exe" "$event_source_key") &&
      fail "the event source stays after /uninstall: $said"

    # The boxes: success unless silent, failure always.
    # title|switches|exit 0?|the box's text (a pattern)
    while IFS='|' read -r title switches succeeds text; do
      # shellcheck disable=SC2086
      run_with_box "$title" $switches
      if [ "$succeeds" = yes ]; then [ "$status" -eq 0 ]; else [ "$status" -ne 0 ]; fi &&
        grep -qx "$text" <<<"$box_text" || fail "$switches: exit $status, box: $box_text"
      if [ "$switches" = "/install /silent" ]; then
        control query >/dev/null </dev/null || fail "a failed install removed the service"
      fi
    done <<'TABLE'
Information|/install|yes|Service installed successfully
Error|/install /silent|no|Service "FTPVartoFileService" failed to install with error: ".*"
Information|-uninstall|yes|Service uninstalled successfully
Error|/UNINSTALL /silent|no|Service "FTPVartoFileService" failed to uninstall with error: ".*"
TABLE

    # No switch (an unknown one is none): from a command line the dispatcher
    # fails; the system's text goes to the event log under the file name.
    WINEDEBUG=-all,err+eventlog,fixme+advapi timeout 60 wine "$service_exe" /bogus \
      >/dev/null 2>"$data/command-line.txt"
    status=$?
    [ "$status" -eq 1 ] || fail "run from a command line: exit $status"
    grep -q 'RegisterEventSourceW ((null),L"FTPVartoService.exe")' "$data/command-line.txt" &&
      grep -q 'err:eventlog:ReportEventW L"..*"' "$data/command-line.txt" ||
      fail "run from a command line: $(cat "$data/command-line.txt")"
    ! control query >/dev/null || fail "a run without a switch registered the service"
    ;;

  start_failures)
    run_program /install /silent
    # No registry key: the start fails, reported, no log.
    mark_events
    control start >/dev/null || fail "start request refused"
    wait_state STOPPED 20
    [ "$(control query | cut -d" " -f1-2)" = "STOPPED 0" ] || fail "no key: $(control query | cut -d" " -f1-2)"
    expect_event "Service failed on start: Operation aborted"
    new_events | grep -q 'RegisterEventSourceW ((null),L"FTPVartoFileService")' ||
      fail "the entry is not under the service's name"
    logged=$(new_events | grep -o 'ReportEventW L"Service failed on start: [^"]*' | head -n 1 |
      cut -d'"' -f2)
    said=$(wine_answer "$bin/ftpvarto_event_message.exe" FTPVartoFileService error "$logged")
    [ "$said" = "$logged" ] || fail "the Event Viewer's text of \"$logged\": $said"

    # A value of the wrong type.
    set_registry "\"LogDirDown\"=\"C:\\\\ftpvarto\\\\logs\""$'\r\n'"\"IntervalDown\"=hex:01,02"
    mark_events
    control start >/dev/null
    wait_state STOPPED 20
    expect_event "Service failed on start: Invalid data type for 'IntervalDown'"

    # The key there, the key file's cipher key missing: running, nothing
    # moves, and the event log says why.
    printf 'not a key file\r\n' >"$data/down.key"
    down_settings logs
    mark_events
    control start >/dev/null
    wait_state RUNNING 20
    expect_event "Key file C:\\\\ftpvarto\\\\down.key cannot be deciphered"
    expect_event "FTPVarto: neither UP nor DOWN has all its settings"
    # Stopped first, so whatever it would write is written.
    control stop >/dev/null || fail "stop refused"
    wait_state STOPPED 30
    [ -z "$(ls "$data/logs")" ] || fail "a service with nothing to do wrote: $(ls "$data/logs")"

    # A complete direction whose log cannot be written: what reaches the
    # worker goes to the event log, and the service stays up.
    vartocrpt genkey >/dev/null || fail "genkey"
    printf 'secret\n' | vartocrpt keyfile --host 127.0.0.1 --port 9 --user nobody \
      'C:\ftpvarto\down.key' || fail "keyfile"
    printf 'a file, not a folder' >"$data/not-a-folder"
    down_settings not-a-folder
    mark_events
    control start >/dev/null
    wait_state RUNNING 20
    expect_event "FTPVarto DOWN: "
    [ "$(control query | cut -d" " -f1-2)" = "RUNNING 0" ] || fail "after a worker error: $(control query | cut -d" " -f1-2)"
    control stop >/dev/null || fail "stop refused"
    wait_state STOPPED 30
    ;;

  cycles)
    # Named for the Windows tests, through Wine's drive Z:.
    # shellcheck disable=SC1090
    source "${FTPVARTO_SERVERS_ENV#Z:}" || exit 1
    vartocrpt genkey >/dev/null || fail "genkey"
    for direction in up down; do
      # Wine's SChannel never resumes a TLS session.
      printf '%s\n' "$FTP_PASSWORD" | vartocrpt keyfile --host 127.0.0.1 --port "$PORT_NOREUSE" \
        --user "$FTP_USER" "C:\\ftpvarto\\$direction.key" || fail "keyfile $direction"
    done
    set_registry "$(printf '%s\r\n' \
      '"RootDirUp"="C:\\ftpvarto\\up"' '"ArchivDirUp"="C:\\ftpvarto\\archive"' \
      '"LogDirUp"="C:\\ftpvarto\\logs"' '"LogDirDown"="C:\\ftpvarto\\logs"' \
      '"IntervalDown"=dword:00000000' '"IntervalUp"=dword:00000000' \
      '"KeyFileUp"="C:\\ftpvarto\\up.key"' '"KeyFileDown"="C:\\ftpvarto\\down.key"' \
      '"TargetDir"="C:\\ftpvarto\\target"' '"MessageDir"="C:\\ftpvarto\\messages"' \
      '"LogSizeUp"=dword:00100000' '"LogSizeDown"=dword:00100000' \
      '"LogFileNotFoundDown"=dword:00000001' '"LogFileNotFoundUp"=dword:00000001' \
      "\"Service\"=\"${service_exe//\\/\\\\}\"")"
    mkdir -p "$data/up/Objednávky" "$data/archive" "$data/target" "$data/messages"
    printf '<order>Objednávka č. 1</order>\n' >"$data/up/Objednávky/ceník.xml"
    # A name Windows-1250 cannot carry stays where it is.
    printf '<order/>\n' >"$data/up/Objednávky/Ω.xml"
    # The server's names are Windows-1250 bytes: objednávky, příjem.xml, zpráva.txt.
    rm -rf "${FTP_ROOT:?}"/*
    mkdir "$FTP_ROOT/objedn"$'\xe1'"vky"
    printf '<price>Cena: 10 Kč</price>\n' | vartocrpt encrypt >"$FTP_ROOT/p"$'\xf8\xed'"jem.xml"
    printf 'Zpráva pro vás' | vartocrpt encrypt >"$FTP_ROOT/zpr"$'\xe1'"va.txt"

    # A status an earlier run of this prefix left would count its age from then.
    rm -f "$drive_c"/ProgramData/FTPVarto/status-{up,down}.json
    run_program /install /silent
    # The desktop's event lines gather every case's: this start's count.
    mark_events
    started=$(date +%s.%N)
    control start || fail "start refused"
    wait_state RUNNING 20
    # Wine makes a folder's list from its Unix mode (0755: Everyone may list
    # it): the start warns of the folders, each once, and goes on.
    for folder in target messages logs; do
      warning="warn:eventlog:ReportEventW L\"Folder C:.*ftpvarto.*$folder can be read or changed"
      [ "$(new_events | grep -c "$warning by others: Everyone\"")" = 1 ] ||
        fail "no single warning for $folder: $(new_events | grep eventlog | tail -n 5)"
    done
    wait_for_pass 1 60
    echo "first UP+DOWN pass through the service: $(echo "$(date +%s.%N) - $started" | bc) s"

    cmp -s "$data/archive/Objednávky/ceník.xml" <(printf '<order>Objednávka č. 1</order>\n') ||
      fail "ceník.xml not archived"
    [ ! -e "$data/up/Objednávky/ceník.xml" ] || fail "ceník.xml still at its source"
    cp "$FTP_ROOT/objedn"$'\xe1'"vky/cen"$'\xed'"k.xml" "$data/sent.xml" 2>/dev/null ||
      fail "no cen\\xedk.xml in objedn\\xe1vky on the server: $(ls -R "$FTP_ROOT" | od -c | head)"
    vartocrpt decrypt 'C:\ftpvarto\sent.xml' | cmp -s - <(printf '<order>Objednávka č. 1</order>\r\n') ||
      fail "ceník.xml on the server"
    cmp -s "$data/target/příjem.xml" <(printf '<price>Cena: 10 Kč</price>\r\n') ||
      fail "příjem.xml not delivered"
    cmp -s "$data/messages/zpráva.txt" <(printf 'Zpráva pro vás\r\n') ||
      fail "zpráva.txt not delivered"
    [ ! -e "$FTP_ROOT/p"$'\xf8\xed'"jem.xml" ] && [ ! -e "$FTP_ROOT/zpr"$'\xe1'"va.txt" ] ||
      fail "files still on the server"
    [ -e "$data/up/Objednávky/Ω.xml" ] || fail "Ω.xml left its source"
    log_of UP | grep -qF 'Chyba v metodě UploadFile: Name "?.xml" has characters that Windows-1250' ||
      fail "no error line for Ω.xml: $(log_of UP)"
    log_of UP | grep -q "Verze služby: 1.0" || fail "no version line"
    log_of UP | grep -qF 'File uploaded: C:\ftpvarto\up\Objednávky\ceník.xml' || fail "UP log"
    log_of DOWN | grep -qF 'File downloaded: C:\ftpvarto\target\příjem.xml' || fail "DOWN log"
    if log_of UP | grep -qi "pswd"; then fail "the password's line is in the log"; fi
    # Each cycle leaves its status in %ProgramData%\FTPVarto, which the check
    # reads without a connection: both partial (Ω.xml stays; DOWN meets the
    # UP folder on the server), with what they moved.
    for mode in up down; do
      [ -f "$drive_c/ProgramData/FTPVarto/status-$mode.json" ] || fail "no status-$mode.json"
    done
    timeout 60 wine "$win_install\\ftpvarto-check.exe" --status --json </dev/null 2>/dev/null |
      tr -d '\r' >"$data/status.json"
    status=${PIPESTATUS[0]}
    [ "$status" -eq 1 ] || fail "--status: exit $status: $(cat "$data/status.json")"
    python3 -c 'import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
up, down = report["directions"]
assert up["lastCycle"]["outcome"] == "partial" and up["lastCycle"]["filesMoved"] == 1, up
assert down["lastCycle"]["outcome"] == "partial" and down["lastCycle"]["filesMoved"] == 2, down
assert report["status"] == "WARNING", report' "$data/status.json" ||
      fail "--status: $(cat "$data/status.json")"

    # Paused: no cycle, although the interval is 0 and a pass is 10 s. PAUSED
    # comes once the worker holds; a cycle would start within the 12 s.
    request pause
    wait_state PAUSED 30
    cycles=$(count_in_log DOWN 'Opening connection')
    sleep 12
    [ "$(count_in_log DOWN 'Opening connection')" -eq "$cycles" ] || fail "a cycle ran while paused"
    request continue
    wait_state RUNNING 30
    wait_for_pass $((cycles + 1)) 60
    # The worker now sleeps 10 s before its next pass: a stop does not wait
    # for it.
    stop_requested=$SECONDS
    control stop >/dev/null || fail "stop refused"
    wait_state STOPPED 30
    [ $((SECONDS - stop_requested)) -lt 10 ] ||
      fail "the stop waited for the pass's sleep: $((SECONDS - stop_requested)) s"
    [ "$(control query | cut -d" " -f1-2)" = "STOPPED 0" ] || fail "after stop: $(control query | cut -d" " -f1-2)"
    ;;

  pending)
    # Pause and stop while a cycle runs: each is pending, its checkpoint
    # rising, until the cycle has ended; paused only once the worker holds.
    # shellcheck disable=SC1090
    source "${FTPVARTO_SERVERS_ENV#Z:}" || exit 1
    vartocrpt genkey >/dev/null || fail "genkey"
    printf 'secret\n' | vartocrpt keyfile --host 127.0.0.1 --port "$SCRIPTED_FTPS_PORT" \
      --user varto 'C:\ftpvarto\down.key' || fail "keyfile"
    down_settings logs
    run_program /install /silent
    hold_greeting
    control start >/dev/null || fail "start refused"
    wait_state RUNNING 20
    await_held 60
    request pause
    said=$(control pending PAUSE_PENDING 2 30) || fail "pause while a cycle runs: $said"
    echo "pause: $said"
    release_greeting
    wait_state PAUSED 30

    # Continued, the next pass meets the server again; stopped there.
    hold_greeting
    request continue
    wait_state RUNNING 30
    await_held 60
    control stop >/dev/null || fail "stop refused"
    said=$(control pending STOP_PENDING 2 30) || fail "stop while a cycle runs: $said"
    echo "stop: $said"
    release_greeting
    wait_state STOPPED 30
    [ "$(control query | cut -d" " -f1-2)" = "STOPPED 0" ] || fail "after stop: $(control query | cut -d" " -f1-2)"
    [ "$(count_in_log DOWN 'Opening connection')" -eq 2 ] || fail "cycles: $(log_of DOWN)"
    ;;

  pinned)
    # A server whose certificate no pin names gets no USER, and the DOWN log
    # says why; a malformed pin turns the direction off, said in the event log.
    # shellcheck disable=SC1090
    source "${FTPVARTO_SERVERS_ENV#Z:}" || exit 1
    vartocrpt genkey >/dev/null || fail "genkey"
    printf 'secret\n' | vartocrpt keyfile --host 127.0.0.1 --port "$SCRIPTED_FTPS_PORT" \
      --user varto --pin "$CHAIN_SHA256" 'C:\ftpvarto\down.key' || fail "keyfile"
    down_settings logs
    run_program /install /silent
    exec {script_fd}<>"/dev/tcp/127.0.0.1/$SCRIPTED_CONTROL_PORT" || fail "no scripted server"
    printf 'send 220 ready\nexpect USER\nsend 331 password please\nEND\n' >&"$script_fd"
    read -r -t 20 said <&"$script_fd" && [ "$said" = READY ] || fail "script not loaded: $said"
    control start >/dev/null || fail "start refused"
    wait_state RUNNING 20
    transcript=
    while read -r -t 60 said <&"$script_fd" && [ "$said" != END ]; do
      transcript+="$said;"
    done
    exec {script_fd}>&-
    [ "$transcript" = "CLOSED;" ] || fail "the server received: $transcript"
    mismatch="Server certificate does not match the pinned fingerprint: $(tr -d : <<<"$SELF_SIGNED_SHA256" | tr A-F a-f)"
    # The line follows the server's close by a moment.
    deadline=$((SECONDS + 20))
    until log_of DOWN | grep -qF "Chyba protokolu FTP v metodě ConnectFTP:$mismatch"; do
      [ $SECONDS -lt $deadline ] || { fail "no mismatch line: $(log_of DOWN)"; break; }
      sleep 0.2
    done
    control stop >/dev/null || fail "stop refused"
    wait_state STOPPED 30

    printf 'Host=127.0.0.1\r\nPort=9\r\nUser=u\r\nPswd=p\r\nCertSha256=12:34\r\n' |
      vartocrpt encrypt >"$data/down.key" || fail "encrypt"
    mark_events
    control start >/dev/null || fail "start refused"
    wait_state RUNNING 20
    expect_event "Key file C:\\\\ftpvarto\\\\down.key: Invalid CertSha256 line: not 64 hexadecimal digits; no Down cycle runs"
    control stop >/dev/null || fail "stop refused"
    wait_state STOPPED 30
    ;;

  check)
    # ftpvarto-check.exe reads the service's registry settings and connects
    # as the cycles do; it moves nothing.
    # shellcheck disable=SC1090
    source "${FTPVARTO_SERVERS_ENV#Z:}" || exit 1
    vartocrpt genkey >/dev/null || fail "genkey"
    key_files() {  # DOWN_PASSWORD
      printf '%s\n' "$FTP_PASSWORD" | vartocrpt keyfile --host 127.0.0.1 --port "$PORT_NOREUSE" \
        --user "$FTP_USER" 'C:\ftpvarto\up.key' || fail "keyfile up"
      printf '%s\n' "$1" | vartocrpt keyfile --host 127.0.0.1 --port "$PORT_NOREUSE" \
        --user "$FTP_USER" 'C:\ftpvarto\down.key' || fail "keyfile down"
    }
    key_files "$FTP_PASSWORD"
    set_registry "$(printf '%s\r\n' \
      '"RootDirUp"="C:\\ftpvarto\\up"' '"ArchivDirUp"="C:\\ftpvarto\\archive"' \
      '"LogDirUp"="C:\\ftpvarto\\logs"' '"LogDirDown"="C:\\ftpvarto\\logs"' \
      '"IntervalDown"=dword:00000005' '"IntervalUp"=dword:00000005' \
      '"KeyFileUp"="C:\\ftpvarto\\up.key"' '"KeyFileDown"="C:\\ftpvarto\\down.key"' \
      '"TargetDir"="C:\\ftpvarto\\target"' '"MessageDir"="C:\\ftpvarto\\messages"' \
      '"LogSizeUp"=dword:00100000' '"LogSizeDown"=dword:00100000' \
      '"LogFileNotFoundDown"=dword:00000001' '"LogFileNotFoundUp"=dword:00000001' \
      '"StateDir"="C:\\ftpvarto\\state"')"
    mkdir -p "$data/up/Objednávky"
    printf '<order/>\n' >"$data/up/Objednávky/ceník.xml"
    rm -rf "${FTP_ROOT:?}"/*
    mkdir "$FTP_ROOT/objedn"$'\xe1'"vky"
    printf 'one' >"$FTP_ROOT/one.xml"
    printf 'two' >"$FTP_ROOT/zpr"$'\xe1'"va.txt"
    # NLST names the UP folder too: three names wait in the login folder.
    self_sha256=$(openssl x509 -in "$SELF_SIGNED_PEM" -noout -fingerprint -sha256 | cut -d= -f2 |
      tr -d : | tr 'A-F' 'a-f')
    check() {
      timeout 60 wine "$win_install\\ftpvarto-check.exe" "$@" </dev/null 2>/dev/null |
        tr -d '\r' >"$data/check.txt"
      status=${PIPESTATUS[0]}
    }

    # The service's first cycle has remembered the server: nothing to warn of.
    mkdir -p -m 700 "$data/state"
    printf '127.0.0.1:%s %s 1.1.2025\n' "$PORT_NOREUSE" "$self_sha256" >"$data/state/known-servers"
    check
    [ "$status" -eq 0 ] || fail "exit $status: $(cat "$data/check.txt")"
    # Wine names the suite's hash "<unknown>" (TLS_ECDHE_RSA_WITH_AES_256_GCM_<unknown>).
    for line in "^UP  127\.0\.0\.1:$PORT_NOREUSE\$" "^DOWN  127\.0\.0\.1:$PORT_NOREUSE\$" \
      '^  TLS: +TLSv1\.2, TLS_[A-Z0-9_]+' '^  Subject: +CN=127\.0\.0\.1$' \
      "^  SHA-256: +$self_sha256\$" '^  Verdict: +self-signed$' \
      '^  Valid until: +20[0-9]{2}-.* UTC \(36[0-9]{2} days left\)$' \
      "^  Login: +ok: as $FTP_USER\$" '^  CWD Objednávky: +ok: /objednávky$' \
      '^  Folders reachable: +1 of 1$' '^  Names waiting: +3$'; do
      grep -qE "$line" "$data/check.txt" || fail "no line $line in: $(cat "$data/check.txt")"
    done
    [ "$(grep -cE '^  Result: +passed$' "$data/check.txt")" -eq 2 ] || fail "not both passed"
    check --json
    [ "$status" -eq 0 ] || fail "JSON: exit $status"
    python3 -c '
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
assert report["exitCode"] == 0 and [d["mode"] for d in report["directions"]] == ["UP", "DOWN"]
assert all(d["passed"] and d["certificate"]["sha256"] == sys.argv[2] for d in report["directions"])
assert report["directions"][1]["namesWaiting"] == 3' "$data/check.txt" "$self_sha256" ||
      fail "JSON: $(cat "$data/check.txt")"
    [ -f "$data/up/Objednávky/ceník.xml" ] && [ -f "$FTP_ROOT/one.xml" ] || fail "files moved"

    key_files "not-the-password"
    check
    [ "$status" -eq 2 ] || fail "wrong password: exit $status"
    grep -qE '^  Login: +FAILED: .*530' "$data/check.txt" || fail "wrong password: $(cat "$data/check.txt")"

    wine reg delete 'HKLM\Software\Marbex\FTPVartoFile' /f >/dev/null 2>&1
    check
    [ "$status" -eq 3 ] || fail "no key: exit $status"
    grep -qxF 'Settings error: Registry key HKEY_LOCAL_MACHINE\Software\Marbex\FTPVartoFile not found' \
      "$data/check.txt" || fail "no key: $(cat "$data/check.txt")"
    ;;

  *)
    fail "no such case"
    ;;
esac

if [ "$failures" -eq 0 ]; then
  echo "passed: $case_name"
fi
[ "$failures" -eq 0 ]
