#!/bin/bash
# ftpvarto-check as an administrator or a monitoring system runs it, against
# the test vsftpd and the scripted server.
# Usage: ftpvarto_check_test.sh CASE DIRECTORY BIN_DIR
# The case's files go to a new directory under DIRECTORY, removed when it
# passes. FTPVARTO_SERVERS_ENV names the servers' description.
set -u
case_name=$1
mkdir -p "$2" && work=$(mktemp -d "$2/$case_name.XXXXXX") || exit 1
bin=$3
# shellcheck disable=SC1090
source "$FTPVARTO_SERVERS_ENV"

failures=0
fail() {
  echo "FAILED ($case_name): $*" >&2
  failures=$((failures + 1))
}

export VARTOCRPT_KEY=$work/VartoCrpt.key
mkdir -p "$work/root/Orders" "$work/archive" "$work/logs" "$work/target" "$work/messages"
"$bin/vartocrpt" genkey "$VARTOCRPT_KEY" 2>/dev/null || fail "genkey"

# A key file for a direction.
key_file() {  # DIRECTION PORT PASSWORD [--pin SHA256]...
  printf '%s\n' "$3" | "$bin/vartocrpt" keyfile --host 127.0.0.1 --port "$2" --user "$FTP_USER" \
    "${@:4}" "$work/$1.key" || fail "keyfile $1"
}
key_file up "$PORT_REUSE" "$FTP_PASSWORD"
key_file down "$PORT_REUSE" "$FTP_PASSWORD"
config=$work/ftpvarto.conf
cat >"$config" <<CONF
RootDirUp=$work/root
ArchivDirUp=$work/archive
LogDirUp=$work/logs
LogDirDown=$work/logs
IntervalDown=5
IntervalUp=5
KeyFileUp=$work/up.key
KeyFileDown=$work/down.key
TargetDir=$work/target
MessageDir=$work/messages
LogSizeUp=1000000
LogSizeDown=1000000
LogFileNotFoundDown=1
LogFileNotFoundUp=1
StateDir=$work/state
CONF
rm -rf "${FTP_ROOT:?}"/*
mkdir -p "$FTP_ROOT/orders"
printf 'waiting 1' >"$FTP_ROOT/one.xml"
printf 'waiting 2' >"$FTP_ROOT/two.txt"
printf '<order/>\n' >"$work/root/Orders/order.xml"
# NLST names the UP folder too: three names wait in the login folder.

# Runs the check; $status is its exit code, its output in out.txt.
check() {
  timeout 120 "$bin/ftpvarto-check" "$@" >"$work/out.txt" 2>"$work/err.txt"
  status=$?
}
expect_status() {  # STATUS WHAT
  [ "$status" -eq "$1" ] || fail "$2: exit $status, not $1: $(cat "$work/out.txt" "$work/err.txt")"
}
expect_line() {  # REGEX WHAT
  grep -qE "$1" "$work/out.txt" || fail "$2: no line $1 in: $(cat "$work/out.txt")"
}
# A Python expression over the JSON output, bound to "report"; the output
# must parse.
expect_json() {  # EXPRESSION
  python3 -c '
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
sys.exit(0 if eval("(" + sys.argv[2] + ")") else 1)' "$work/out.txt" "$1" ||
    fail "JSON: not $1 in: $(cat "$work/out.txt")"
}

self_sha256=$(openssl x509 -in "$SELF_SIGNED_PEM" -noout -fingerprint -sha256 | cut -d= -f2 |
  tr -d : | tr 'A-F' 'a-f')

case $case_name in
  good)
    # The service's first cycle has remembered the server: nothing to warn of.
    mkdir -p -m 700 "$work/state"
    printf '127.0.0.1:%s %s 1.1.2025\n' "$PORT_REUSE" "$self_sha256" >"$work/state/known-servers"
    check --config "$config"
    expect_status 0 "text"
    for line in "^UP  127\.0\.0\.1:$PORT_REUSE\$" "^DOWN  127\.0\.0\.1:$PORT_REUSE\$" \
      '^  TLS: +TLSv1\.[23], TLS_[A-Z0-9_]+$' '^  Subject: +CN=127\.0\.0\.1$' \
      '^  Issuer: +CN=127\.0\.0\.1$' \
      '^  Valid from: +20[0-9]{2}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} UTC$' \
      '^  Valid until: +20[0-9]{2}-.* UTC \(36[0-9]{2} days left\)$' \
      "^  SHA-256: +$self_sha256\$" '^  Verdict: +self-signed$' '^  Connect: +ok$' \
      "^  Login: +ok: as $FTP_USER\$" '^  PBSZ/PROT: +ok$' '^  CWD Orders: +ok: /orders$' \
      '^  Folders reachable: +1 of 1$' '^  NLST: +ok: 3 names$' \
      '^  Names waiting: +3$' '^  Result: +passed$'; do
      expect_line "$line" "text"
    done
    [ "$(grep -c '^  Result: +passed$' -E "$work/out.txt")" -eq 2 ] || fail "not both passed"

    check --json --config "$config"
    expect_status 0 "JSON"
    expect_json 'report["exitCode"] == 0 and report["passed"] and report["settingsErrors"] == []'
    expect_json '[d["mode"] for d in report["directions"]] == ["UP", "DOWN"]'
    expect_json 'all(d["passed"] and d["host"] == "127.0.0.1" and d["port"] == '"$PORT_REUSE"'
      and d["tls"]["protocol"] in ("TLSv1.2", "TLSv1.3") and d["tls"]["cipherSuite"].startswith("TLS_")
      and d["certificate"]["sha256"] == "'"$self_sha256"'"
      and d["certificate"]["verdict"] == "self-signed" and d["certificate"]["daysLeft"] > 3600
      and d["certificate"]["subject"] == "CN=127.0.0.1"
      and d["certificate"]["validUntil"].endswith("Z") for d in report["directions"])'
    expect_json 'report["directions"][0]["foldersReachable"] == 1 == report["directions"][0]["foldersChecked"]'
    expect_json 'report["directions"][1]["namesWaiting"] == 3'
    expect_json '[s["step"] for s in report["directions"][1]["steps"]] == ["Connect", "Login", "PBSZ/PROT", "NLST"]'

    # A report that cannot be written is the check's own error, whatever it found.
    for form in --json ""; do
      # shellcheck disable=SC2086
      timeout 120 "$bin/ftpvarto-check" $form --config "$config" >/dev/full 2>"$work/err.txt"
      status=$?
      expect_status 3 "report ${form:-text} to /dev/full"
      grep -qx 'ftpvarto-check: cannot write the report: No space left on device' "$work/err.txt" ||
        fail "report ${form:-text} to /dev/full: not said: $(cat "$work/err.txt")"
    done

    # Nothing moved, nothing written.
    [ -f "$FTP_ROOT/one.xml" ] && [ -f "$FTP_ROOT/two.txt" ] || fail "files left the server"
    [ -z "$(ls "$FTP_ROOT/orders")" ] || fail "files reached the server: $(ls "$FTP_ROOT/orders")"
    [ -f "$work/root/Orders/order.xml" ] || fail "order.xml left its folder"
    made=$(find "$work/archive" "$work/logs" "$work/target" "$work/messages" -mindepth 1)
    [ -z "$made" ] || fail "the check wrote files: $made"
    ;;
  failures)
    # Each case: the direction's steps stop at the failure, exit 2 (CRITICAL).
    # A wrong password.
    key_file down "$PORT_REUSE" "not-the-password"
    check --config "$config"
    expect_status 2 "wrong password"
    expect_line '^  Login: +FAILED: .*530' "wrong password"
    if sed -n '/^DOWN/,$p' "$work/out.txt" | grep -qE '^  (PBSZ/PROT|NLST):'; then
      fail "steps after a failed login"
    fi
    check --json --config "$config"
    expect_status 2 "wrong password, JSON"
    expect_json 'report["exitCode"] == 2 and not report["passed"] and report["directions"][0]["passed"]
      and not report["directions"][1]["passed"]'

    # A closed port: one that nothing listens on.
    closed=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    key_file down "$closed" "$FTP_PASSWORD"
    check --config "$config"
    expect_status 2 "closed port"
    expect_line "^DOWN  127\.0\.0\.1:$closed\$" "closed port"
    expect_line '^  Connect: +FAILED: .+' "closed port"
    if grep -qE '^  Login:' <(sed -n '/^DOWN/,$p' "$work/out.txt"); then fail "login after no connection"; fi

    # A folder the server does not have: the others are still tried.
    key_file down "$PORT_REUSE" "$FTP_PASSWORD"
    mkdir "$work/root/Missing"
    check --json --config "$config"
    expect_status 2 "missing folder"
    expect_json 'report["directions"][0]["foldersReachable"] == 1 and report["directions"][0]["foldersChecked"] == 2
      and [s["passed"] for s in report["directions"][0]["steps"] if s["step"].startswith("CWD ")] == [False, True]'
    ;;
  settings)
    # Exit 3 (UNKNOWN) whatever the servers do: usage, no file, a bad line,
    # nothing complete, a key file that is not there, and when that cannot
    # be said.
    check
    expect_status 3 "no arguments"
    grep -q usage "$work/err.txt" || fail "no usage: $(cat "$work/err.txt")"
    check --config "$work/missing.conf"
    expect_status 3 "missing config"
    expect_line "^Settings error: Config file $work/missing.conf not found\$" "missing config"
    printf 'LogDirUp=%s\nnot a setting\n' "$work/logs" >"$work/bad.conf"
    check --json --config "$work/bad.conf"
    expect_status 3 "bad line"
    expect_json 'report["exitCode"] == 3 and report["directions"] == []
      and "bad.conf line 2" in report["settingsErrors"][0]'
    grep -v '^KeyFile' "$config" >"$work/incomplete.conf"
    check --config "$work/incomplete.conf"
    expect_status 3 "no complete direction"
    expect_line '^Settings error: Neither UP nor DOWN has all its settings$' "no complete direction"
    timeout 120 "$bin/ftpvarto-check" --json --config "$work/missing.conf" >/dev/full 2>"$work/err.txt"
    status=$?
    expect_status 3 "settings error to /dev/full"
    grep -q '^ftpvarto-check: cannot write the report: ' "$work/err.txt" ||
      fail "settings error to /dev/full: not said: $(cat "$work/err.txt")"
    rm "$work/up.key"
    check --config "$config"
    expect_status 3 "missing key file"
    expect_line "^Settings error: Key file $work/up.key not found" "missing key file"
    expect_line '^  Result: +passed$' "the complete direction is still checked"
    ;;
  pins)
    # The fingerprint shown is the one to pin; a pin that names another
    # certificate fails the direction before USER.
    other=$(printf '%064d' 7)
    for pins in "$self_sha256" "$other $self_sha256"; do
      # shellcheck disable=SC2046
      key_file down "$PORT_REUSE" "$FTP_PASSWORD" $(printf -- '--pin %s ' $pins)
      check --config "$config"
      expect_status 0 "pins $pins"
      expect_line '^  Verdict: +self-signed, pinned match$' "pins $pins"
    done
    key_file down "$PORT_REUSE" "$FTP_PASSWORD" --pin "$other"
    check --config "$config"
    expect_status 2 "another pin"
    expect_line '^  Verdict: +self-signed, pinned mismatch$' "another pin"
    expect_line "^  Connect: +FAILED: Server certificate does not match the pinned fingerprint: $self_sha256\$" \
      "another pin"
    check --json --config "$config"
    expect_json 'report["directions"][1]["certificate"]["pin"] == "pinned mismatch"
      and report["directions"][0]["certificate"]["pin"] == ""
      and [s["step"] for s in report["directions"][1]["steps"]] == ["Connect"]'
    ;;
  trust)
    # Nothing remembered: the check says what the service would do, and
    # remembers nothing itself; a warning for the monitoring.
    check --config "$config"
    expect_status 1 "first use"
    expect_line "^  Trust: +would be trusted on first use \(nothing remembered for 127\.0\.0\.1:$PORT_REUSE\); the check remembers nothing; not valid for the host: .+\$" "first use"
    [ ! -e "$work/state/known-servers" ] || fail "the check remembered: $(cat "$work/state/known-servers")"
    # Another certificate remembered: refused before the login.
    old=$(printf '%064d' 5)
    mkdir -p -m 700 "$work/state"
    printf '127.0.0.1:%s %s 1.1.2025\n' "$PORT_REUSE" "$old" >"$work/state/known-servers"
    changed="Server certificate of 127.0.0.1:$PORT_REUSE changed: $self_sha256; trusted since 1.1.2025: $old"
    check --config "$config"
    sed -n '/^DOWN/,$p' "$work/out.txt"
    expect_status 2 "changed"
    expect_line "^  Connect: +FAILED: $changed\$" "changed"
    expect_line "^  Trust: +refused: $changed\$" "changed"
    if grep -qE '^  Login:' "$work/out.txt"; then fail "changed: a login was tried"; fi
    # The administrator compared the fingerprint: --trust DOWN takes it.
    check --config "$config" --trust down
    expect_status 0 "--trust"
    head -n 1 "$work/out.txt"
    expect_line "^Warning: Server certificate of 127\.0\.0\.1:$PORT_REUSE trusted for DOWN: $self_sha256 \(in place of $old, trusted since 1\.1\.2025\)\. The administrator should have compared this fingerprint" "--trust"
    expect_line '^  Trust: +remembered since [0-9]{1,2}\.[0-9]{1,2}\.20[0-9]{2}; not valid for the host: ' "--trust"
    grep -qE "^127\.0\.0\.1:$PORT_REUSE $self_sha256 [0-9]{1,2}\.[0-9]{1,2}\.20[0-9]{2}\$" "$work/state/known-servers" ||
      fail "--trust wrote: $(cat "$work/state/known-servers")"
    [ "$(stat -c %a "$work/state/known-servers")" = 600 ] || fail "known-servers is not owner-only"
    check --json --config "$config"
    expect_status 0 "remembered, JSON"
    expect_json 'all(d["certificate"]["trust"].startswith("remembered since ") for d in report["directions"])'
    check --config "$config" --trust SIDEWAYS
    expect_status 3 "--trust SIDEWAYS"
    # The real output, for the README.
    check --config "$config"
    cat "$work/out.txt"
    ;;
  status)
    # --status connects nowhere: the status files of the service's cycles
    # and the files waiting at the sources decide.
    check --config "$config" --status
    expect_status 2 "no status"
    expect_line '^FTPVARTO CRITICAL - UP: no cycle since the service started, 1 files waiting; DOWN: no cycle since the service started' "no status"
    printf '127.0.0.1:%s %s 1.1.2025\n' "$PORT_REUSE" "$self_sha256" >"$work/known"
    mkdir -p -m 700 "$work/state" && mv "$work/known" "$work/state/known-servers"
    # Each direction on its own, so that DOWN does not meet UP's folder on
    # the server; the server's files are cipher texts.
    grep -v '^KeyFileDown' "$config" >"$work/up.conf"
    grep -v '^KeyFileUp' "$config" >"$work/down.conf"
    timeout 120 "$bin/ftpvarto-service" --config "$work/up.conf" --once 2>"$work/err.txt" ||
      fail "the UP cycle: $(cat "$work/err.txt")"
    rm -rf "${FTP_ROOT:?}"/*
    for name in one.xml two.txt; do
      printf 'text' | "$bin/vartocrpt" encrypt >"$FTP_ROOT/$name" || fail "encrypt $name"
    done
    timeout 120 "$bin/ftpvarto-service" --config "$work/down.conf" --once 2>"$work/err.txt" ||
      fail "the DOWN cycle: $(cat "$work/err.txt")"
    for mode in up down; do
      [ "$(stat -c %a "$work/state/status-$mode.json")" = 640 ] || fail "status-$mode.json is not 640"
    done
    # A file that waits at its source, a minute old.
    printf '<order/>\n' >"$work/root/Orders/late.xml"
    touch -d '-1 minute' "$work/root/Orders/late.xml"
    check --config "$config" --status
    expect_status 0 "after the cycles"
    head -n 1 "$work/out.txt" | grep -qE '^FTPVARTO OK - UP: last cycle ok, last success 0 min ago, 1 files waiting; DOWN: last cycle ok, last success 0 min ago \| up_age=[0-9]+s;900;3600;0 .*up_waiting=1;;;0 up_oldest=(59|6[0-9])s;;;0 down_age=.* down_moved=2;;;0$' ||
      fail "summary: $(head -n 1 "$work/out.txt")"
    check --config "$config" --status --json
    expect_status 0 "JSON"
    expect_json 'report["exitCode"] == 0 and [d["lastCycle"]["filesMoved"] for d in report["directions"]] == [1, 2]'
    check --config "$config" --status --prometheus
    expect_status 0 "Prometheus"
    python3 - "$work/out.txt" <<'PY' || fail "Prometheus text: $(cat "$work/out.txt")"
import re, sys
samples = {}
for line in open(sys.argv[1], encoding="utf-8").read().splitlines():
    if line.startswith("#"):
        assert re.fullmatch(r"# (HELP|TYPE) ftpvarto_[a-z_]+ .+", line), line
        continue
    match = re.fullmatch(r'(ftpvarto_[a-z_]+)\{direction="(up|down)"\} ([0-9]+)', line)
    assert match, line
    samples[(match[1], match[2])] = int(match[3])
assert samples[("ftpvarto_files_moved_total", "down")] == 2, samples
assert samples[("ftpvarto_files_waiting", "up")] == 1, samples
assert samples[("ftpvarto_cycle_failures_in_a_row", "up")] == 0, samples
PY
    # The last success long ago, as the test writes it: WARNING, then
    # CRITICAL past the limit given.
    python3 - "$work/state/status-down.json" <<'PY'
import datetime, json, sys
path = sys.argv[1]
status = json.load(open(path, encoding="utf-8"))
then = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(hours=20)
for member in ("start", "end", "lastOkEnd", "firstStart"):
    status[member] = then.strftime("%Y-%m-%dT%H:%M:%S+00:00")
open(path, "w", encoding="utf-8").write(json.dumps(status, ensure_ascii=False) + "\n")
PY
    check --config "$config" --status --crit-after 2000
    expect_status 1 "old success"
    expect_line '^FTPVARTO WARNING - .*DOWN: last success 1200 min ago \(warning after 15 min\)' "old success"
    check --config "$config" --status
    expect_status 2 "older than the critical limit"
    # Thresholds that are no minutes are a usage error.
    check --config "$config" --status --warn-after soon
    expect_status 3 "--warn-after soon"
    # A damaged status says which file.
    printf '{"direction":' >"$work/state/status-down.json"
    check --config "$config" --status
    expect_status 3 "damaged"
    expect_line "^FTPVARTO UNKNOWN - .*Status file $work/state/status-down.json is damaged" "damaged"
    ;;
  hostile)
    # A server's words reach the report escaped: its control bytes as \xNN
    # as in every error text, no control character on the terminal, JSON
    # that parses. The scripted server runs one session a script.
    key_file down "$SCRIPTED_FTPS_PORT" "secret"
    grep -v '^KeyFileUp' "$config" >"$work/down.conf"
    for form in json text; do
      exec {script}<>"/dev/tcp/127.0.0.1/$SCRIPTED_CONTROL_PORT" || fail "no scripted server"
      printf '%s\n' 'send 220 ready' 'expect USER' \
        'send-raw 530 \x1b[2J\xc2\x9b31m\xff\xfe "quoted" \\ back\x07\r\n' END >&"$script"
      said=
      read -r -t 20 said <&"$script" && [ "$said" = READY ] || fail "script not loaded: $said"
      if [ "$form" = json ]; then
        check --json --config "$work/down.conf"
        expect_status 2 "hostile reply, JSON"
        expect_json 'report["directions"][0]["steps"][1]["detail"].endswith(
          ": 530 \\x1B[2J\u009b31m\ufffd\ufffd \"quoted\" \\ back\\x07")'
      else
        check --config "$work/down.conf"
        expect_status 2 "hostile reply, text"
        expect_line '^  Login: +FAILED: .*: 530 \\x1B\[2J\?31m\?\? "quoted" \\ back\\x07$' \
          "hostile reply, text"
        if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f\x80-\xbf]' <(tr -d '\n' <"$work/out.txt"); then
          fail "control or stray bytes in the text: $(od -c "$work/out.txt" | head -n 20)"
        fi
      fi
      until [ "${said:-}" = END ]; do read -r -t 30 said <&"$script" || break; done
      exec {script}>&-
    done
    # A local folder that another account named with escape sequences: its
    # step's label is shown as text, as every value is.
    folder=$work/root/$'\e[2J\e[31mred\r'
    mkdir -p "$folder" && printf '<order/>\n' >"$folder/order.xml"
    grep -v '^KeyFileDown' "$config" >"$work/up.conf"
    check --config "$work/up.conf"
    expect_status 2 "escape-sequence folder"
    expect_line '^  CWD \?\[2J\?\[31mred\?: +FAILED: ' "escape-sequence folder"
    if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f\x80-\xbf]' <(tr -d '\n' <"$work/out.txt"); then
      fail "control bytes in the folder's label: $(od -c "$work/out.txt" | head -n 20)"
    fi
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
