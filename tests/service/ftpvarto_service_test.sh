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
CONF
rm -rf "${FTP_ROOT:?}"/*
mkdir -p "$FTP_ROOT/orders"

# Runs the daemon; $status is its exit code, its stderr in err.txt.
service() {
  "$bin/ftpvarto-service" "$@" 2>"$work/err.txt"
  status=$?
}

log_of() { cat "$work"/logs/FTPVarto"$1"_*.log 2>/dev/null; }

case $case_name in
  start_failures)
    service --config "$work/missing.conf" --once
    [ "$status" -ne 0 ] || fail "missing config: exit 0"
    grep -qx 'ftpvarto: Service failed on start: Operation aborted' "$work/err.txt" ||
      fail "missing config: $(cat "$work/err.txt")"
    printf 'LogDirUp=%s\nnot a setting\n' "$work/logs" >"$work/bad.conf"
    service --config "$work/bad.conf" --once
    [ "$status" -ne 0 ] || fail "bad config: exit 0"
    grep -q "Service failed on start: $work/bad.conf line 2" "$work/err.txt" ||
      fail "bad config: $(cat "$work/err.txt")"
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
    expected="ftpvarto: warning: Cipher key file $VARTOCRPT_KEY can be read by others: its group ($nogroup)
ftpvarto: warning: Key file $work/up.key can be read by others: every user"
    [ "$(grep warning "$work/err.txt")" = "$expected" ] || fail "warnings: $(cat "$work/err.txt")"
    log_of DOWN | grep -q "Directory contents retrieved" || fail "no DOWN cycle after the warnings"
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
