#!/bin/bash
# The Linux daemon as an administrator runs it, against the test vsftpd.
# Usage: ftpvarto_service_test.sh CASE DIRECTORY BIN_DIR
# The case's files go to a new directory under DIRECTORY, removed when it
# passes. FTPVARTO_SERVERS_ENV names the servers' description.
set -u
case_name=$1
mkdir -p "$2" && work=$(mktemp -d "$2/$case_name.XXXXXX") || exit 1
bin=$3
# shellcheck disable=SC1090
source "$FTPVARTO_SERVERS_ENV"
# shellcheck source=tests/wait_until.sh
source "$(dirname "$0")/../wait_until.sh"

failures=0
fail() {
  echo "FAILED ($case_name): $*" >&2
  failures=$((failures + 1))
}

export VARTOCRPT_KEY=$work/VartoCrpt.key TMPDIR=$work/tmp
mkdir -p "$TMPDIR" "$work/root/Orders" "$work/archive" "$work/logs" "$work/target" "$work/messages"
"$bin/vartocrpt" genkey "$VARTOCRPT_KEY" 2>/dev/null || fail "genkey"
for direction in up down; do
  printf '%s\n' "$FTP_PASSWORD" |
    "$bin/vartocrpt" keyfile --host 127.0.0.1 --port "$PORT_REUSE" --user "$FTP_USER" \
      "$work/$direction.key" || fail "keyfile $direction"
done
config=$work/ftpvarto.conf
cat >"$config" <<CONF
# both directions, every pass
RootDirUp=$work/root
ArchivDirUp=$work/archive
LogDirUp=$work/logs
LogDirDown=$work/logs
IntervalDown=0
IntervalUp=0
KeyFileUp=$work/up.key
KeyFileDown=$work/down.key
TargetDir=$work/target
MessageDir=$work/messages
LogSizeUp=1000000
LogSizeDown=1000000
LogFileNotFoundDown=1
LogFileNotFoundUp=1
Service=$bin/ftpvarto-service
StateDir=$work/state
CONF
# The servers as a second run knows them: the run's output is the cycles' own.
mkdir -m 700 "$work/state" && cp "$KNOWN_SERVERS" "$work/state/known-servers"
rm -rf "${FTP_ROOT:?}"/*
mkdir -p "$FTP_ROOT/orders"

# Runs the daemon; $status is its exit code, its stderr in err.txt.
service() {
  "$bin/ftpvarto-service" "$@" 2>"$work/err.txt"
  status=$?
}

log_of() { cat "$work"/logs/FTPVarto"$1"_*.log 2>/dev/null; }

# COUNT files to send in root/Orders and COUNT enciphered ones waiting on the
# server, half .xml and half .txt; their plain bytes in originals/. Lines end
# in CR LF, so a deciphered copy equals its original.
make_files() {  # COUNT
  local index name
  mkdir -p "$work/originals/up" "$work/originals/down"
  for index in $(seq "$1"); do
    name=up-$index.$([ $((index % 2)) -eq 0 ] && echo xml || echo txt)
    printf '<order n="%d">Objednávka %d</order>\r\n' "$index" "$index" >"$work/originals/up/$name"
    cp "$work/originals/up/$name" "$work/root/Orders/$name"
    name=down-$index.$([ $((index % 2)) -eq 0 ] && echo xml || echo txt)
    printf '<zprava n="%d">Zpráva %d</zprava>\r\n' "$index" "$index" >"$work/originals/down/$name"
    "$bin/vartocrpt" encrypt <"$work/originals/down/$name" >"$FTP_ROOT/$name" ||
      fail "encrypt $name"
  done
}

received() { find "$work/target" "$work/messages" -mindepth 1; }

# Every UP file whole in the archive and, deciphered, on the server, none at
# its source; every DOWN file whole in its folder and gone from the server;
# nothing else in those places, and no file left in the temporary folders.
expect_all_moved() {  # WHAT
  local original name placed
  for original in "$work"/originals/up/*; do
    name=${original##*/}
    [ ! -e "$work/root/Orders/$name" ] || fail "$1: $name still at its source"
    cmp -s "$work/archive/Orders/$name" "$original" || fail "$1: $name not whole in the archive"
    if [ ! -e "$FTP_ROOT/orders/$name" ]; then
      fail "$1: $name archived, not on the server"
    elif ! "$bin/vartocrpt" decrypt "$FTP_ROOT/orders/$name" 2>/dev/null | cmp -s - "$original"; then
      fail "$1: $name not whole on the server"
    fi
  done
  for original in "$work"/originals/down/*; do
    name=${original##*/}
    placed=$work/messages/$name
    [ "${name##*.}" = txt ] || placed=$work/target/$name
    cmp -s "$placed" "$original" || fail "$1: $name not whole in ${placed%/*}"
    [ ! -e "$FTP_ROOT/$name" ] || fail "$1: $name still on the server"
  done
  [ "$(ls "$work/archive/Orders" | sort)" = "$(ls "$work/originals/up" | sort)" ] ||
    fail "$1: the archive holds other files: $(ls "$work/archive/Orders" | head -n 5)"
  [ "$(received | wc -l)" -eq "$(ls "$work/originals/down" | wc -l)" ] ||
    fail "$1: other files beside the received ones: $(received | head -n 5)"
  [ "$(ls "$FTP_ROOT")" = orders ] || fail "$1: left on the server: $(ls "$FTP_ROOT" | head -n 5)"
  [ -z "$(find "$TMPDIR" -not -type d)" ] || fail "$1: left staged: $(find "$TMPDIR" -not -type d | head -n 5)"
}

# The scripted server holds the greeting of the next session until
# release_greeting, then closes it. $script_fd is the test's line to it.
hold_greeting() {
  local said=
  exec {script_fd}<>"/dev/tcp/127.0.0.1/$SCRIPTED_CONTROL_PORT" || { fail "no scripted server"; return 1; }
  printf 'hold\nclose\nEND\n' >&"$script_fd"
  read -r -t 20 said <&"$script_fd" && [ "$said" = READY ] || fail "script not loaded: $said"
}
await_held() {
  local said=
  read -r -t 60 said <&"$script_fd" && [ "$said" = HELD ] || fail "no run reached the server: $said"
}
release_greeting() {
  local said=
  printf 'GO\n' >&"$script_fd"
  until [ "$said" = END ]; do
    read -r -t 30 said <&"$script_fd" || { fail "the held session did not end"; break; }
  done
  exec {script_fd}>&-
}

case $case_name in
  start_failures)
    # A config that cannot be had: its path and the system's reason, or its
    # line. Root reads any file: the unreadable one is tried as "nobody".
    printf 'LogDirUp=%s\nnot a setting\n' "$work/logs" >"$work/bad.conf"
    cp "$config" "$work/secret.conf"
    chmod 600 "$work/secret.conf"
    chmod 755 "$work"
    while IFS='|' read -r what runner path expected; do
      # shellcheck disable=SC2086
      $runner "$bin/ftpvarto-service" --config "$path" --once 2>"$work/err.txt"
      status=$?
      [ "$status" -eq 1 ] || fail "$what: exit $status"
      [ "$(cat "$work/err.txt")" = "ftpvarto: Service failed on start: $expected" ] ||
        fail "$what: $(cat "$work/err.txt")"
    done <<CASES
missing config||$work/missing.conf|Cannot open config file $work/missing.conf: No such file or directory
missing folder||$work/none/ftpvarto.conf|Cannot open config file $work/none/ftpvarto.conf: No such file or directory
a folder||$work/logs|Cannot open config file $work/logs: Is a directory
unreadable|setpriv --reuid=nobody --regid=nogroup --clear-groups|$work/secret.conf|Cannot open config file $work/secret.conf: Permission denied
bad line||$work/bad.conf|$work/bad.conf line 2: not a Name=Value line
CASES
    [ -z "$(ls "$work/logs")" ] || fail "a failed start wrote logs: $(ls "$work/logs")"
    service --bogus
    [ "$status" -eq 2 ] && grep -q usage "$work/err.txt" || fail "bad argument: exit $status"
    service --version
    [ "$status" -eq 0 ] || fail "--version: exit $status"
    ;;
  once)
    printf '<order>Objednávka</order>\n' >"$work/root/Orders/order.xml"
    printf 'zpráva' | "$bin/vartocrpt" encrypt >"$FTP_ROOT/news.txt"
    service --config "$config" --once
    [ "$status" -eq 0 ] || fail "exit $status: $(cat "$work/err.txt")"
    cmp -s "$work/archive/Orders/order.xml" <(printf '<order>Objednávka</order>\n') ||
      fail "order.xml not archived"
    [ ! -e "$work/root/Orders/order.xml" ] || fail "order.xml still at its source"
    "$bin/vartocrpt" decrypt "$FTP_ROOT/orders/order.xml" |
      cmp -s - <(printf '<order>Objednávka</order>\r\n') || fail "order.xml on the server"
    cmp -s "$work/messages/news.txt" <(printf 'zpráva\r\n') || fail "news.txt not delivered"
    [ ! -e "$FTP_ROOT/news.txt" ] || fail "news.txt still on the server"
    log_of UP | grep -q "Verze služby: 1.0" || fail "no version line"
    log_of UP | grep -q "File uploaded: $work/root/Orders/order.xml" || fail "UP log"
    log_of DOWN | grep -q "File downloaded: $work/messages/news.txt" || fail "DOWN log"
    if log_of UP | grep -qi "pswd"; then fail "the password's line is in the log"; fi
    ;;
  once_error)
    # An empty archive setting would name the file system's root: the UP
    # cycle refuses it and the error reaches the scheduler.
    sed -i 's/^ArchivDirUp=.*/ArchivDirUp=/' "$config"
    service --config "$config" --once
    [ "$status" -eq 1 ] || fail "exit $status"
    grep -q "FTPVarto UP: " "$work/err.txt" || fail "no report: $(cat "$work/err.txt")"
    log_of DOWN | grep -q "Directory contents retrieved" || fail "DOWN did not run after the UP error"
    ;;
  readable_secrets)
    # vartocrpt made them owner-only: no warning. Then one readable by every
    # user and the cipher key by another group: one warning each, and the
    # service goes on. Root's own group, without members, reads for root.
    service --config "$config" --once
    [ "$status" -eq 0 ] || fail "owner-only: exit $status: $(cat "$work/err.txt")"
    if grep -q "warning" "$work/err.txt"; then fail "owner-only: $(cat "$work/err.txt")"; fi
    chmod 644 "$work/up.key"
    chmod 640 "$VARTOCRPT_KEY"
    chgrp nogroup "$VARTOCRPT_KEY"
    service --config "$config" --once
    [ "$status" -eq 0 ] || fail "readable: exit $status: $(cat "$work/err.txt")"
    nogroup=$(getent group nogroup | cut -d: -f3)
    expected="ftpvarto: warning: Cipher key file $VARTOCRPT_KEY can be read or changed by others: its group ($nogroup)
ftpvarto: warning: Key file $work/up.key can be read or changed by others: every user"
    [ "$(grep warning "$work/err.txt")" = "$expected" ] || fail "warnings: $(cat "$work/err.txt")"
    log_of DOWN | grep -q "Directory contents retrieved" || fail "no DOWN cycle after the warnings"
    ;;
  one_config)
    # The first run is held at its UP server's greeting with the config's
    # lock in hand; a second run on that config is refused at once, touches
    # nothing and names the first. The held UP ends without a connection:
    # its files wait; the DOWN files of the first run are placed; a later
    # run, once the lock is free, sends the rest.
    make_files 20
    cp "$work/up.key" "$work/real-up.key"
    printf 'secret\n' | "$bin/vartocrpt" keyfile --host 127.0.0.1 --port "$SCRIPTED_FTPS_PORT" \
      --user "$FTP_USER" "$work/up.key" || fail "keyfile held"
    hold_greeting
    "$bin/ftpvarto-service" --config "$config" --once 2>"$work/first.txt" &
    first=$!
    await_held
    # Its last line before the greeting it waits for.
    logged_in() { log_of UP | grep -q "        Login"; }
    wait_until 30 logged_in || fail "the first run did not log in"
    before=$(cat "$work"/logs/* | md5sum)
    service --config "$config" --once
    [ "$status" -eq 75 ] || fail "second run: exit $status"
    expected="ftpvarto: Config file $config is in use by another ftpvarto-service (pid $first); this one ends"
    [ "$(cat "$work/err.txt")" = "$expected" ] || fail "second run said: $(cat "$work/err.txt")"
    [ "$(cat "$work"/logs/* | md5sum)" = "$before" ] || fail "the second run wrote to the logs"
    [ -z "$(received)" ] || fail "placed while held: $(received | head -n 5)"
    release_greeting
    wait "$first"
    status=$?
    # The closed UP connection reached the scheduler.
    [ "$status" -eq 1 ] || fail "first run: exit $status: $(cat "$work/first.txt")"
    [ "$(cat "$work/first.txt")" = "ftpvarto: FTPVarto UP: Connection closed by server" ] ||
      fail "first run said: $(cat "$work/first.txt")"
    [ "$(ls "$work/root/Orders" | wc -l)" -eq 20 ] || fail "UP files went while the UP was held"
    [ "$(ls "$work/archive" | wc -l)" -eq 0 ] || fail "archived while the UP was held"
    mv "$work/real-up.key" "$work/up.key"
    service --config "$config" --once
    [ "$status" -eq 0 ] || fail "next run: exit $status: $(cat "$work/err.txt")"
    expect_all_moved "after the two runs"
    ;;
  shared_folders)
    # Two config files that name the same folders and server, run at once:
    # each stages its copies where the other cannot choose their names.
    # Both may send one file (it is stored twice under its name); nothing is
    # lost, cut or placed twice. A file both runs failed to send waits at its
    # source for the pass after them.
    make_files 200
    sed "s#^LogDir\(Up\|Down\)=.*#LogDir\1=$work/logs2#" "$config" >"$work/second.conf"
    mkdir -p "$work/logs2"
    "$bin/ftpvarto-service" --config "$config" --once 2>"$work/first.txt" &
    first=$!
    service --config "$work/second.conf" --once
    wait "$first"
    # A staged copy taken away by the other run fails as "Cannot open file";
    # one replaced meanwhile would be sent cut.
    if cat "$work"/logs/* "$work"/logs2/* | grep -q "$TMPDIR"; then
      fail "a run lost its staged copy: $(cat "$work"/logs/* "$work"/logs2/* | grep "$TMPDIR" | head -n 3)"
    fi
    waiting=$(ls "$work/root/Orders")
    for name in $waiting; do
      cmp -s "$work/root/Orders/$name" "$work/originals/up/$name" || fail "$name cut at its source"
      [ ! -e "$work/archive/Orders/$name" ] || fail "$name both at its source and archived"
    done
    if [ -n "$waiting" ]; then
      echo "waiting for the next pass: $(echo "$waiting" | wc -l) files"
      service --config "$config" --once
      [ "$status" -eq 0 ] || fail "the next pass: exit $status: $(cat "$work/err.txt")"
    fi
    expect_all_moved "two configs at once"
    ;;
  signals)
    "$bin/ftpvarto-service" --config "$config" 2>"$work/err.txt" &
    pid=$!
    passes() { log_of DOWN | grep -c "Directory contents retrieved"; }
    passes_beyond() { [ "$(passes)" -gt "$1" ]; }
    # A pass ends with the DOWN cycle; the next comes 10 s later.
    wait_until 60 passes_beyond 0 || fail "no first pass"
    kill -USR1 "$pid" || fail "pause: no process"
    held=$(passes)
    # Longer than the pause between passes: a daemon that ignored the
    # signal would run one in this time.
    sleep 15
    [ "$(passes)" -eq "$held" ] || fail "a pass ran while paused"
    kill -USR2 "$pid" || fail "continue: no process"
    wait_until 60 passes_beyond "$held" || fail "no pass after continue"
    # The daemon sleeps 10 s between passes; a stop must not wait for it.
    kill -TERM "$pid"
    timeout 8 tail --pid="$pid" -f /dev/null || fail "still running after SIGTERM"
    wait "$pid"
    status=$?
    [ "$status" -eq 0 ] || fail "exit $status after SIGTERM: $(cat "$work/err.txt")"
    ;;
  *)
    fail "no such case"
    ;;
esac

if [ "$failures" -eq 0 ]; then
  rm -rf "$work"
  echo "passed: $case_name"
fi
[ "$failures" -eq 0 ]
