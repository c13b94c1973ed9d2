#!/usr/bin/env bash
# Whole transfer cycles of ftpvarto-service --once over a distant network,
# side by side with rclone and lftp moving the same cipher texts, in one run.
# A delay proxy of ours (delay_proxy) stands for the network: it listens on
# 127.0.0.2 at one vsftpd's control port and at its passive data ports, and
# passes each piece on to 127.0.0.1 one way's delay later, in each direction,
# with one round trip more before a new connection's first bytes.
#  - 200 files of 2 KiB each way: ours (deciphering, placing, deleting;
#    enciphering, sending, archiving), rclone move (its default 4 transfers)
#    and lftp mirror -P4 --Remove-source-files;
#  - one UP run over 20 subfolders of 10 files, where each subfolder costs
#    ours a connection.
# Prints ms a file, ours against the peers, our round trips a file (the time
# over the round trip measured through the proxy) and the FTP commands a file
# counted in vsftpd's protocol log. Asserts nothing about time. Run as root,
# by hand; rclone and lftp are installed when missing.
# Usage: tests/bench/wan_bench.sh [-d ONE_WAY_MS | -l] [BUILD_DIR]
#   (default WAN_DELAY_MS or 10 ms, build/linux); -l: no proxy, everyone
#   straight to the vsftpd on loopback.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
delay=${WAN_DELAY_MS:-10}
direct=no
if [ "${1:-}" = -d ]; then
  delay=${2:?usage: $0 [-d ONE_WAY_MS | -l] [BUILD_DIR]}
  shift 2
elif [ "${1:-}" = -l ]; then
  direct=yes delay=0
  shift
fi
build=$(realpath "${1:-$here/../../build/linux}")
servers_script=$here/../integration/ftps_servers.sh
service=$build/bin/ftpvarto-service
vartocrpt=$build/bin/vartocrpt
proxy=$build/bin/delay_proxy
fail() {
  echo "wan_bench: $*" >&2
  exit 1
}
progress() {
  echo "wan_bench: [${SECONDS} s] $*" >&2
}
[[ $delay =~ ^[0-9]+(\.[0-9]+)?$ ]] || fail "not a delay in ms: $delay"
for program in "$service" "$vartocrpt" "$proxy"; do
  [ -x "$program" ] || fail "$program is missing (build first)"
done
[ "$(id -u)" = 0 ] || fail "must run as root"
missing=()
for tool in rclone lftp; do command -v "$tool" >/dev/null || missing+=("$tool"); done
if [ ${#missing[@]} -gt 0 ]; then
  progress "installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null ||
    fail "${missing[*]} missing: apt-get install ${missing[*]}"
fi

# Our runs: the number of transfers ("TransfersDown"/"TransfersUp") each direction uses.
ours_transfers=(1 4)

work=$(mktemp -d /tmp/ftpvarto-wan-bench.XXXXXX)
# The FTP user must reach the server's directory inside.
chmod 755 "$work"
proxy_pid="" wan_pid=""
stop_all() {
  [ -z "$proxy_pid" ] || kill "$proxy_pid" 2>/dev/null || true
  [ -z "$wan_pid" ] || kill "$wan_pid" 2>/dev/null || true
  bash "$servers_script" stop "$work/servers" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap stop_all EXIT
progress "starting the test servers"
bash "$servers_script" start "$work/servers" >"$work/servers.log" 2>&1 ||
  { cat "$work/servers.log" >&2; fail "the FTPS servers do not start"; }
# shellcheck disable=SC1091
source "$work/servers/servers.env"

# A vsftpd of the bench's own, made from the test servers' instance that does
# not insist on resumed TLS sessions (rclone's and lftp's data connections
# may not resume): its passive ports a small range the proxy covers, and the
# proxy's address in its PASV replies. Its config lies in the servers' state
# folder, so that their stop ends it too.
wan_host=127.0.0.2
[ "$direct" = no ] || wan_host=127.0.0.1
pasv_ports=40
free_ports() {  # COUNT: the first of COUNT ports free on both addresses, below the ephemeral ones
  python3 - "$1" <<'EOF'
import random, socket, sys
count = int(sys.argv[1])
for _ in range(100):
    first = random.randrange(20000, 32000 - count)
    try:
        for port in range(first, first + count):
            for address in ("127.0.0.1", "127.0.0.2"):
                with socket.socket() as probe:
                    probe.bind((address, port))
    except OSError:
        continue
    print(first)
    sys.exit(0)
sys.exit("no free range of ports")
EOF
}
start_wan() {  # -> sets port, proxy_pid, wan_pid
  local attempt
  for attempt in 1 2 3 4 5; do
    port=$(free_ports $((pasv_ports + 1)))
    local last=$((port + pasv_ports))
    if [ "$direct" = yes ]; then
      echo ready >"$work/proxy.out"
    else
      "$proxy" "$delay" "$wan_host" 127.0.0.1 "$port-$last" >"$work/proxy.out" 2>>"$work/proxy.log" &
      proxy_pid=$!
    fi
    for _ in $(seq 50); do
      grep -qx ready "$work/proxy.out" 2>/dev/null && break
      if [ -z "$proxy_pid" ] || ! kill -0 "$proxy_pid" 2>/dev/null; then break; fi
      sleep 0.1
    done
    if grep -qx ready "$work/proxy.out"; then
      sed -e "s/^listen_port=.*/listen_port=$port/" -e "s/^pasv_address=.*/pasv_address=$wan_host/" \
        -e "s|^vsftpd_log_file=.*|vsftpd_log_file=$work/servers/logs/wan.log|" \
        "$work/servers/noreuse.conf" >"$work/servers/wan.conf"
      printf 'pasv_min_port=%s\npasv_max_port=%s\n' $((port + 1)) "$last" >>"$work/servers/wan.conf"
      setsid vsftpd "$work/servers/wan.conf" </dev/null >>"$work/servers/logs/wan.out" 2>&1 &
      wan_pid=$!
      for _ in $(seq 100); do
        kill -0 "$wan_pid" 2>/dev/null || break
        if timeout 2 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null; then return 0; fi
        sleep 0.1
      done
      kill "$wan_pid" 2>/dev/null || true
      wan_pid=""
    fi
    if [ -n "$proxy_pid" ]; then
      kill "$proxy_pid" 2>/dev/null || true
      wait "$proxy_pid" 2>/dev/null || true
      proxy_pid=""
    fi
    echo "wan_bench: ports $port-$last: no proxy or vsftpd (try $attempt)" >&2
  done
  cat "$work/proxy.log" "$work/servers/logs/wan.out" >&2 2>/dev/null || true
  fail "the proxy and its vsftpd do not start"
}
start_wan
protocol_log=$work/servers/logs/wan.log

# The round trip through the proxy: NOOP on a control connection, median of
# nine; and what a new connection costs up to the server's greeting (its TCP
# and TLS handshakes).
read -r round_trip_ms open_ms < <(python3 - "$wan_host" "$port" <<'EOF'
import socket, ssl, statistics, sys, time
host, port = sys.argv[1], int(sys.argv[2])
context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE
start = time.monotonic()
with context.wrap_socket(socket.create_connection((host, port), timeout=30)) as control:
    replies = control.makefile("rb")
    replies.readline()
    opened = time.monotonic() - start
    trips = []
    for _ in range(9):
        sent = time.monotonic()
        control.sendall(b"NOOP\r\n")
        replies.readline()
        trips.append(time.monotonic() - sent)
print(f"{statistics.median(trips) * 1000:.2f} {opened * 1000:.1f}")
EOF
)
[ -n "${round_trip_ms:-}" ] || fail "no round trip through the proxy"
progress "round trip through the proxy $round_trip_ms ms, a new connection to its greeting $open_ms ms"

# shellcheck source=tests/bench/bench_lib.sh
source "$here/bench_lib.sh"

export VARTOCRPT_KEY=$work/VartoCrpt.key
"$vartocrpt" genkey "$VARTOCRPT_KEY" 2>/dev/null
printf '%s\n' "$FTP_PASSWORD" |
  "$vartocrpt" keyfile --host "$wan_host" --port "$port" --user "$FTP_USER" "$work/server.key"
mkdir -p "$work"/{upload,archive,target,messages,logs,tmp,state}
write_config() {  # DOWN|UP TRANSFERS -> prints the config file's path
  local file=$work/${1,,}-$2.conf
  direction_config "$1" "$file"
  local setting=TransfersUp
  [ "$1" = UP ] || setting=TransfersDown
  [ "$2" = 1 ] || echo "$setting=$2" >>"$file"
  echo "$file"
}

count=200 folders=20 per_folder=10
progress "making $count files of 2 KiB and their cipher texts"
make_texts "$work/plain" "$count" 32 'f{:04d}.xml'
mkdir "$work/cipher"
(cd "$work/plain" && printf '%s\0' *.xml |
  xargs -0 -P "$(nproc)" -I {} "$vartocrpt" encrypt {} "$work/cipher/{}")
# The same cipher texts in subfolders: f0000-f0009 in sub00, and so on.
folder_of() {  # FLAT|FOLDERS NAME
  if [ "$1" = FLAT ]; then echo bench; else printf 'sub%02d' $((10#${2:1:4} / per_folder)); fi
}

# rclone and lftp reach the proxy with the options each needs for implicit
# TLS and a self-signed certificate; nothing else of theirs is changed.
: >"$work/rclone.conf"
rclone_env=(env RCLONE_CONFIG="$work/rclone.conf" RCLONE_FTP_HOST="$wan_host"
  RCLONE_FTP_PORT="$port" RCLONE_FTP_USER="$FTP_USER"
  RCLONE_FTP_PASS="$(rclone obscure "$FTP_PASSWORD")" RCLONE_FTP_TLS=true
  RCLONE_FTP_NO_CHECK_CERTIFICATE=true
  # rclone's data connections fail against vsftpd over TLS 1.3 ("tls: illegal
  # parameter"); its own workaround for such servers.
  RCLONE_FTP_DISABLE_TLS13=true)
run_rclone() {  # SOURCE DESTINATION -> sets seconds
  local result
  result=$(measure "$work/rclone.out" "${rclone_env[@]}" rclone move "$1" "$2") ||
    { tail -n 20 "$work/rclone.out" >&2; fail "rclone move $1 $2 failed"; }
  read -r seconds _ <<<"$result"
}
run_lftp() {  # MIRROR_ARGUMENTS... -> sets seconds
  local result
  (
    umask 077
    printf '%s\n' "set cmd:fail-exit yes" "set net:max-retries 2" "set net:timeout 30" \
      "set ssl:verify-certificate no" "set ftp:ssl-protect-data yes" \
      "open -u $FTP_USER,$FTP_PASSWORD ftps://$wan_host:$port" "mirror $*" >"$work/lftp.script"
  )
  result=$(measure "$work/lftp.out" lftp -f "$work/lftp.script") ||
    { tail -n 20 "$work/lftp.out" >&2; fail "lftp mirror $* failed"; }
  read -r seconds _ <<<"$result"
}

# Each run's line: case, runner, seconds, files, FTP commands,
# control connections; and the tally of its commands.
results=$work/results
: >"$results"
record() {  # CASE RUNNER FILES OFFSET (seconds in $seconds)
  commands_since "$4"
  printf '%s|%s|%s|%s|%s|%s\n' "$1" "$2" "$seconds" "$3" "$commands" "$connections" >>"$results"
  printf '%-22s %-20s %s\n' "$1" "$2" "$command_tally" >>"$work/tallies"
}

clear_server() { find "${FTP_ROOT:?}" -mindepth 1 -delete; }
left_on_server() { find "$FTP_ROOT" -type f | wc -l; }
put_on_server() {  # the cipher texts into the login directory, readable by the FTP user
  clear_server
  cp "$work"/cipher/*.xml "$FTP_ROOT/"
  chmod 644 "$FTP_ROOT"/*.xml
}
expect() {  # WHAT ACTUAL EXPECTED
  [ "$2" = "$3" ] || fail "$1: $2, not $3"
}

down_case="DOWN, $count files"
for transfers in "${ours_transfers[@]}"; do
  runner="ours, $transfers transfer(s)"
  progress "$down_case: $runner"
  put_on_server
  rm -rf "$work"/target/* "$work"/logs/*
  offset=$(log_offset)
  run_daemon "$(write_config DOWN "$transfers")"
  record "$down_case" "$runner" "$count" "$offset"
  expect "DOWN placed" "$(find "$work/target" -name '*.xml' | wc -l)" "$count"
  cmp "$work/plain/f0000.xml" "$work/target/f0000.xml"
  expect "DOWN left on the server" "$(left_on_server)" 0
done

peer_down() {  # RUNNER COMMAND...: a peer moves the cipher texts to $work/peer
  progress "$down_case: $1"
  put_on_server
  rm -rf "$work/peer"
  offset=$(log_offset)
  "${@:2}"
  record "$down_case" "$1" "$count" "$offset"
  expect "$1 fetched" "$(find "$work/peer" -type f | wc -l)" "$count"
  cmp "$work/cipher/f0199.xml" "$work/peer/f0199.xml"
  expect "$1 left on the server" "$(left_on_server)" 0
}
peer_down "rclone move" run_rclone :ftp: "$work/peer"
peer_down "lftp mirror -P4" run_lftp -P4 --Remove-source-files / "$work/peer"

# UP: ours from the plain texts (subfolder NAME goes to the server folder
# name), the peers from their cipher texts.
up_plain() {  # FLAT|FOLDERS: the plain texts under upload/, their server folders made
  clear_server
  rm -rf "$work"/upload/* "$work"/archive/* "$work"/logs/* "$work/peer"
  local file name folder
  for file in "$work"/plain/*.xml; do
    name=${file##*/}
    folder=$(folder_of "$1" "$name")
    mkdir -p "$work/upload/${folder^}" "$FTP_ROOT/$folder"
    cp "$file" "$work/upload/${folder^}/"
  done
}
up_cipher() {  # FLAT|FOLDERS: the cipher texts under $work/peer/, the server folders made
  clear_server
  rm -rf "$work/peer"
  local file name folder
  for file in "$work"/cipher/*.xml; do
    name=${file##*/}
    folder=$(folder_of "$1" "$name")
    mkdir -p "$work/peer/$folder" "$FTP_ROOT/$folder"
    cp "$file" "$work/peer/$folder/"
  done
}
up_sent() {  # CASE RUNNER: checks what reached the server
  expect "$2 sent" "$(left_on_server)" "$count"
  expect "$2 left to send" "$(find "$work/upload" "$work/peer" -type f 2>/dev/null | wc -l)" 0
}

for layout in FLAT FOLDERS; do
  if [ "$layout" = FLAT ]; then
    up_case="UP, $count files"
  else
    up_case="UP, $folders folders of $per_folder"
  fi
  for transfers in "${ours_transfers[@]}"; do
    runner="ours, $transfers transfer(s)"
    progress "$up_case: $runner"
    up_plain "$layout"
    offset=$(log_offset)
    run_daemon "$(write_config UP "$transfers")"
    record "$up_case" "$runner" "$count" "$offset"
    up_sent "$up_case" "$runner"
    sample=$(folder_of "$layout" f0000.xml)/f0000.xml
    "$vartocrpt" decrypt "$FTP_ROOT/$sample" | cmp - "$work/plain/f0000.xml"
  done
  for runner in "rclone move" "lftp mirror -P4"; do
    progress "$up_case: $runner"
    up_cipher "$layout"
    remote=$(folder_of "$layout" f0000.xml)
    [ "$layout" = FLAT ] || remote=""
    source_dir=$work/peer/$remote
    offset=$(log_offset)
    if [ "$runner" = "rclone move" ]; then
      run_rclone "$source_dir" ":ftp:$remote"
    else
      run_lftp -R -P4 --Remove-source-files "$source_dir" "/$remote"
    fi
    record "$up_case" "$runner" "$count" "$offset"
    up_sent "$up_case" "$runner"
    sample=$(folder_of "$layout" f0199.xml)/f0199.xml
    cmp "$work/cipher/f0199.xml" "$FTP_ROOT/$sample"
  done
done

python3 - "$results" "$delay" "$round_trip_ms" "$open_ms" "$direct" <<'EOF'
import sys
results, delay, round_trip, opened = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
rows = [line.rstrip("\n").split("|") for line in open(results)]
way = "Straight on loopback" if sys.argv[5] == "yes" else f"One way {delay} ms through the proxy"
print(f"\n{way}: a round trip (NOOP) of {round_trip:.1f} ms; a new\n"
      f"connection to its TLS greeting {opened} ms. Ours also enciphers or deciphers, places,\n"
      "archives and deletes; the peers move the same cipher texts. 'round trips' is the time\n"
      "a file over the round trip; commands and connections are counted in vsftpd's log.")
ms = {}
for case, runner, seconds, files, *_ in rows:
    ms[case, runner] = float(seconds) * 1000 / int(files)
header = (f"{'case':<22}{'runner':<22}{'ms a file':>10}{'/rclone':>9}{'/lftp':>7}"
          f"{'round trips':>13}{'cmds a file':>13}{'connections':>13}")
print(header)
for case, runner, seconds, files, commands, connections in rows:
    line = f"{case:<22}{runner:<22}"
    mine = ms[case, runner]
    ratios = ""
    if runner.startswith("ours"):
        ratios = (f"{mine / ms[case, 'rclone move']:>9.2f}"
                  f"{mine / ms[case, 'lftp mirror -P4']:>7.2f}")
    else:
        ratios = f"{'':>16}"
    print(line + f"{mine:>10.1f}{ratios}{mine / round_trip:>13.1f}"
          f"{int(commands) / int(files):>13.2f}{connections:>13}")
EOF
printf '\nFTP commands of each run (vsftpd protocol log):\n'
cat "$work/tallies"
