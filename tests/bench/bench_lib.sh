# shellcheck shell=bash disable=SC2034,SC2154  # it reads and sets the caller's variables
# Helpers of the cycle benchmarks (sourced): test texts, timing a command,
# and the FTP commands in vsftpd's protocol log ($protocol_log).

# A config of one direction in $work, so that --once runs only that cycle,
# with no log roll-over midway; the servers trusted on first use and the
# status files stay in $work/state, not in the machine's /var/lib/ftpvarto.
direction_config() {  # DOWN|UP FILE
  if [ "$1" = DOWN ]; then
    cat >"$2" <<EOF
Service=$service
LogDirDown=$work/logs
LogSizeDown=1073741824
IntervalDown=1
LogFileNotFoundDown=0
KeyFileDown=$work/server.key
TargetDir=$work/target
MessageDir=$work/messages
StateDir=$work/state
EOF
  else
    cat >"$2" <<EOF
Service=$service
RootDirUp=$work/upload
ArchivDirUp=$work/archive
LogDirUp=$work/logs
LogSizeUp=1073741824
IntervalUp=1
LogFileNotFoundUp=0
KeyFileUp=$work/server.key
StateDir=$work/state
EOF
  fi
}

# Text files with CR LF line ends: the cipher's whole-text rule leaves them
# as they are, so what arrives compares byte for byte.
make_texts() {  # DIR COUNT LINES NAME_FORMAT (Python's, given the file's index)
  python3 - "$@" <<'EOF'
import os, sys
directory, count, lines, name = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
os.makedirs(directory, exist_ok=True)
line = '<row n="{:08d}">FTPVarto benchmark data, 64 bytes/line</row>\r\n'
assert len(line.format(0)) == 64
block = "".join(line.format(n) for n in range(min(lines, 16384))).encode()
for i in range(count):
    with open(os.path.join(directory, name.format(i)), "wb") as f:
        left = lines
        while left > 0:
            part = min(left, 16384)
            f.write(block[:part * 64])
            left -= part
EOF
}

# Runs a command; prints its wall time in seconds and its peak resident
# memory in KiB, and fails as the command fails.
measure() {  # OUT_FILE COMMAND...
  python3 - "$@" <<'EOF'
import os, subprocess, sys, time
out, command = sys.argv[1], sys.argv[2:]
start = time.monotonic()
with open(out, "ab") as sink:
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=sink, stderr=sink)
    _, status, usage = os.wait4(child.pid, 0)
elapsed = time.monotonic() - start
print(f"{elapsed:.4f} {usage.ru_maxrss}")
sys.exit(os.waitstatus_to_exitcode(status))
EOF
}

# The FTP commands vsftpd logged since OFFSET: their count, the control
# connections, and a tally of both.
commands_since() {  # OFFSET -> sets commands, connections, command_tally
  sleep 0.2  # the session's last lines
  local new lines
  new=$(tail -c +$(($1 + 1)) "$protocol_log")
  lines=$(grep -o 'FTP command: Client "[^"]*", "[A-Z]*' <<<"$new" | sed 's/.*"//' || true)
  commands=$(grep -c . <<<"$lines" || true)
  connections=$(grep -c 'CONNECT: Client' <<<"$new" || true)
  command_tally=$(sort <<<"$lines" | uniq -c | sort -rn | awk '{printf "%s %s, ", $2, $1}')
  command_tally="$connections connection(s); ${command_tally%, }"
}
log_offset() { stat -c %s "$protocol_log"; }

# One cycle of the daemon ($service) with its staged copies in $work/tmp.
run_daemon() {  # CONFIG -> sets seconds, rss_kib
  local result
  if ! result=$(TMPDIR=$work/tmp measure "$work/daemon.out" "$service" --config "$1" --once); then
    echo "${0##*/}: ftpvarto-service --config $1 --once failed; its last log lines:" >&2
    tail -n 20 "$work/daemon.out" "$work"/logs/*.log >&2 || true
    exit 1
  fi
  read -r seconds rss_kib <<<"$result"
}
