#!/usr/bin/env bash
# Whole transfer cycles of ftpvarto-service --once against one local vsftpd
# (the test servers' "noreuse" instance), in one run:
#  - 1000 files of 2 KiB each way: our DOWN cycle (fetch, decipher, place,
#    delete) and UP cycle (encipher, send, archive) against one curl process
#    moving the same enciphered files over one connection; time per file,
#    ratio ours/curl (best of up to three rounds) and FTP commands per file,
#    counted in vsftpd's protocol log;
#  - one 256 MiB .xml file each way against curl moving its cipher text
#    (best of three, and the median of the three rounds' own ratios), and
#    the daemon's peak resident memory; the same memory for a 1 GiB file.
# Prints a table; asserts nothing about time. Run as root, by hand.
# Usage: tests/bench/cycle_bench.sh [BUILD_DIR]   (default build/linux)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../../build/linux}")
servers_script=$here/../integration/ftps_servers.sh
service=$build/bin/ftpvarto-service
vartocrpt=$build/bin/vartocrpt
fail() {
  echo "cycle_bench: $*" >&2
  exit 1
}
progress() {
  echo "cycle_bench: [${SECONDS} s] $*" >&2
}
for program in "$service" "$vartocrpt"; do
  [ -x "$program" ] || fail "$program is missing (build first)"
done

work=$(mktemp -d /tmp/ftpvarto-cycle-bench.XXXXXX)
# The FTP user must reach the server's directory inside.
chmod 755 "$work"
trap 'bash "$servers_script" stop "$work/servers" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
bash "$servers_script" start "$work/servers" >"$work/servers.log" 2>&1 ||
  { cat "$work/servers.log" >&2; fail "the FTPS servers do not start"; }
# shellcheck disable=SC1091
source "$work/servers/servers.env"
# curl 7.88 over TLS 1.3 does not resume the session on the data connections
# of a series of uploads, which the "reuse" instance refuses (522); we resume
# either way, so both clients use the instance that does not insist.
port=$PORT_NOREUSE
protocol_log=$work/servers/logs/noreuse.log

export VARTOCRPT_KEY=$work/VartoCrpt.key
"$vartocrpt" genkey "$VARTOCRPT_KEY" 2>/dev/null
printf '%s\n' "$FTP_PASSWORD" |
  "$vartocrpt" keyfile --host 127.0.0.1 --port "$port" --user "$FTP_USER" "$work/server.key"

# shellcheck source=tests/bench/bench_lib.sh
source "$here/bench_lib.sh"
mkdir -p "$work"/{upload/Bench,archive,target,messages,logs,tmp}
direction_config DOWN "$work/down.conf"
direction_config UP "$work/up.conf"

# --ignore-content-length leaves out SIZE before each RETR: curl 7.88 stalls
# on its reply (about 200 ms a file here).
run_curl() {  # CONFIG_FILE -> sets seconds
  local result
  result=$(measure "$work/curl.out" curl -sS -k --ssl-reqd --ignore-content-length \
    --user "$FTP_USER:$FTP_PASSWORD" -K "$1") ||
    { cat "$work/curl.out" >&2; exit 1; }
  read -r seconds _ <<<"$result"
}
declare -A fastest
best() {  # CASE SECONDS: keeps the smaller time of the case
  if [ -z "${fastest[$1]:-}" ] || python3 -c "import sys; sys.exit(not $2 < ${fastest[$1]})"; then
    fastest[$1]=$2
  fi
}

count=1000
progress "making $count files of 2 KiB and their cipher texts"
make_texts "$work/plain" "$count" 32 'f{:04d}.xml'
mkdir "$work/cipher"
(cd "$work/plain" && printf '%s\0' *.xml |
  xargs -0 -P "$(nproc)" -I {} "$vartocrpt" encrypt {} "$work/cipher/{}")
url=ftps://127.0.0.1:$port
for file in "$work"/cipher/*.xml; do
  name=${file##*/}
  printf 'url = "%s/%s"\noutput = "%s/curl-down/%s"\n' "$url" "$name" "$work" "$name"
done >"$work/curl-down.cfg"
for file in "$work"/cipher/*.xml; do
  name=${file##*/}
  printf 'upload-file = "%s"\nurl = "%s/bench/%s"\n' "$file" "$url" "$name"
done >"$work/curl-up.cfg"

put_on_server() {  # the cipher texts into the login directory, readable by the FTP user
  cp "$work"/cipher/*.xml "$FTP_ROOT/"
  chmod 644 "$FTP_ROOT"/*.xml
}
left_on_server() { find "$FTP_ROOT" -mindepth 1 | wc -l; }

# Up to three rounds, fewer when they are slow (curl's waits vary a lot).
rounds=0
while [ "$rounds" -lt 3 ] && [ "$SECONDS" -lt 120 ]; do
  rounds=$((rounds + 1))
  progress "1000 files, round $rounds"
  # DOWN, ours: the login directory holds only the files.
  rm -rf "${FTP_ROOT:?}"/* "$work"/target/* "$work"/logs/*
  put_on_server
  offset=$(log_offset)
  run_daemon "$work/down.conf"
  best down_ours "$seconds"
  commands_since "$offset"
  [ "$rounds" = 1 ] && down_ours_commands=$commands down_ours_tally=$command_tally
  [ "$(find "$work/target" -name '*.xml' | wc -l)" = "$count" ] || fail "DOWN placed too few files"
  cmp "$work/plain/f0000.xml" "$work/target/f0000.xml"
  [ "$(left_on_server)" = 0 ] || fail "DOWN left files on the server"

  # DOWN, curl: fetches only (it neither deciphers nor deletes).
  put_on_server
  rm -rf "$work/curl-down"
  mkdir "$work/curl-down"
  offset=$(log_offset)
  run_curl "$work/curl-down.cfg"
  best down_curl "$seconds"
  commands_since "$offset"
  [ "$rounds" = 1 ] && down_curl_commands=$commands down_curl_tally=$command_tally
  cmp "$work/cipher/f0999.xml" "$work/curl-down/f0999.xml"
  rm -f "$FTP_ROOT"/*.xml

  # UP, ours, into the server directory "bench".
  mkdir "$FTP_ROOT/bench"
  rm -rf "$work"/archive/* "$work"/logs/*
  cp "$work"/plain/*.xml "$work/upload/Bench/"
  offset=$(log_offset)
  run_daemon "$work/up.conf"
  best up_ours "$seconds"
  commands_since "$offset"
  [ "$rounds" = 1 ] && up_ours_commands=$commands up_ours_tally=$command_tally
  [ "$(find "$FTP_ROOT/bench" -type f | wc -l)" = "$count" ] || fail "UP sent too few files"
  "$vartocrpt" decrypt "$FTP_ROOT/bench/f0000.xml" | cmp - "$work/plain/f0000.xml"
  [ -z "$(ls -A "$work/upload/Bench")" ] || fail "UP left files to send"

  # UP, curl: the same cipher texts.
  rm -f "$FTP_ROOT"/bench/*
  offset=$(log_offset)
  run_curl "$work/curl-up.cfg"
  best up_curl "$seconds"
  commands_since "$offset"
  [ "$rounds" = 1 ] && up_curl_commands=$commands up_curl_tally=$command_tally
  cmp "$work/cipher/f0999.xml" "$FTP_ROOT/bench/f0999.xml"
  rm -rf "${FTP_ROOT:?}/bench"
done
rm -rf "$work"/plain "$work"/cipher "$work"/curl-down "$work"/target/* "$work"/archive/*

# One big text file each way against curl moving its cipher text, best of
# three; then the peak memory of both cycles for a file four times as big.
big_file() {  # SIZE_MIB: the text in big/big.xml, its cipher text in big/big.cipher
  rm -rf "$work/big"
  make_texts "$work/big" 1 $(($1 * 1024 * 1024 / 64)) big.xml
  "$vartocrpt" encrypt "$work/big/big.xml" "$work/big/big.cipher"
}
big_down() {  # -> seconds, rss_kib of our DOWN cycle
  cp "$work/big/big.cipher" "$FTP_ROOT/big.xml"
  chmod 644 "$FTP_ROOT/big.xml"
  run_daemon "$work/down.conf"
  cmp "$work/big/big.xml" "$work/target/big.xml"
  [ "$(left_on_server)" = 0 ] || fail "DOWN left the big file on the server"
  rm -f "$work/target/big.xml"
}
big_up() {  # -> seconds, rss_kib of our UP cycle
  rm -rf "${FTP_ROOT:?}/bench" "$work"/archive/*
  mkdir "$FTP_ROOT/bench"
  cp "$work/big/big.xml" "$work/upload/Bench/"
  run_daemon "$work/up.conf"
  "$vartocrpt" decrypt "$FTP_ROOT/bench/big.xml" | cmp - "$work/big/big.xml"
  [ -z "$(ls -A "$work/upload/Bench")" ] || fail "UP left the big file to send"
  rm -rf "${FTP_ROOT:?}/bench" "$work"/archive/*
}
big_mib=256
progress "one file of $big_mib MiB each way, three rounds"
big_file "$big_mib"
printf 'url = "%s/big.xml"\noutput = "%s/curl-big.xml"\n' "$url" "$work" >"$work/curl-big-down.cfg"
printf 'upload-file = "%s"\nurl = "%s/bench/big.xml"\n' "$work/big/big.cipher" "$url" \
  >"$work/curl-big-up.cfg"
big_rss_down=0 big_rss_up=0
# The ratio of each round's two runs, side by side in time: the machine's
# bursts of load hit both alike, unlike the best of each.
big_down_ratios="" big_up_ratios=""
for round in 1 2 3; do
  progress "$big_mib MiB, round $round"
  big_down
  best big_down_ours "$seconds"
  ours_seconds=$seconds
  big_rss_down=$((rss_kib > big_rss_down ? rss_kib : big_rss_down))
  cp "$work/big/big.cipher" "$FTP_ROOT/big.xml"
  chmod 644 "$FTP_ROOT/big.xml"
  run_curl "$work/curl-big-down.cfg"
  best big_down_curl "$seconds"
  big_down_ratios+=" $ours_seconds/$seconds"
  cmp "$work/big/big.cipher" "$work/curl-big.xml"
  rm -f "$FTP_ROOT/big.xml" "$work/curl-big.xml"

  big_up
  best big_up_ours "$seconds"
  ours_seconds=$seconds
  big_rss_up=$((rss_kib > big_rss_up ? rss_kib : big_rss_up))
  mkdir "$FTP_ROOT/bench"
  run_curl "$work/curl-big-up.cfg"
  best big_up_curl "$seconds"
  big_up_ratios+=" $ours_seconds/$seconds"
  cmp "$work/big/big.cipher" "$FTP_ROOT/bench/big.xml"
  rm -rf "${FTP_ROOT:?}/bench"
done

# Four at once over four connections: each deciphers with its own buffers.
progress "four files of $big_mib MiB DOWN over 4 transfers"
{ cat "$work/down.conf"; echo TransfersDown=4; } >"$work/down-4.conf"
for i in 1 2 3 4; do
  cp "$work/big/big.cipher" "$FTP_ROOT/big$i.xml"
  chmod 644 "$FTP_ROOT/big$i.xml"
done
run_daemon "$work/down-4.conf"
four_down_seconds=$seconds four_rss_down=$rss_kib
for i in 1 2 3 4; do cmp "$work/big/big.xml" "$work/target/big$i.xml"; done
[ "$(left_on_server)" = 0 ] || fail "DOWN over 4 transfers left files on the server"
rm -f "$work"/target/big?.xml

huge_mib=1024
progress "one file of $huge_mib MiB each way"
big_file "$huge_mib"
big_down
huge_down_seconds=$seconds huge_rss_down=$rss_kib
big_up
huge_up_seconds=$seconds huge_rss_up=$rss_kib
rm -rf "$work/big"

python3 - "$count" "$rounds" \
  "${fastest[down_ours]}" "${fastest[down_curl]}" "$down_ours_commands" "$down_curl_commands" \
  "${fastest[up_ours]}" "${fastest[up_curl]}" "$up_ours_commands" "$up_curl_commands" \
  "$big_mib" "${fastest[big_down_ours]}" "${fastest[big_down_curl]}" "$big_rss_down" \
  "${fastest[big_up_ours]}" "${fastest[big_up_curl]}" "$big_rss_up" \
  "$huge_mib" "$huge_down_seconds" "$huge_rss_down" "$huge_up_seconds" "$huge_rss_up" \
  "$big_down_ratios" "$big_up_ratios" "$four_down_seconds" "$four_rss_down" <<'EOF'
import statistics, sys
count, rounds = (int(value) for value in sys.argv[1:3])
small, big, huge = sys.argv[3:11], sys.argv[11:18], sys.argv[18:23]
def round_ratios(text):
    pairs = (pair.split("/") for pair in text.split())
    return [float(ours) / float(curl) for ours, curl in pairs]
rounds_down, rounds_up = round_ratios(sys.argv[23]), round_ratios(sys.argv[24])
print(f"\n{count} files of 2 KiB, best of {rounds} round(s). ours/curl is the ratio of the times: ours\n"
      "also enciphers or deciphers, places, archives and deletes; curl (one process, one\n"
      "connection) only moves the same cipher texts.")
print(f"{'cycle':<6}{'ours s':>9}{'ms/file':>9}{'curl s':>9}{'ms/file':>9}{'ours/curl':>11}{'cmds/file ours':>16}{'curl':>7}")
for name, (ours, curl, ours_cmds, curl_cmds) in (("DOWN", small[0:4]), ("UP", small[4:8])):
    ours, curl = float(ours), float(curl)
    print(f"{name:<6}{ours:>9.2f}{ours / count * 1000:>9.2f}{curl:>9.2f}{curl / count * 1000:>9.2f}"
          f"{ours / curl:>11.2f}{int(ours_cmds) / count:>16.2f}{int(curl_cmds) / count:>7.2f}")
big_mib = int(big[0])
print(f"\none .xml file of {big_mib} MiB, best of 3; curl moves its cipher text; the daemon's\n"
      "peak RSS is the largest of the rounds; 'rounds' is the median of each round's ratio")
print(f"{'cycle':<6}{'ours s':>9}{'MiB/s':>9}{'curl s':>9}{'ours/curl':>11}{'rounds':>8}"
      f"{'peak RSS MiB':>14}")
for name, (ours, curl, rss), ratios in (("DOWN", big[1:4], rounds_down),
                                        ("UP", big[4:7], rounds_up)):
    ours, curl, rss_mib = float(ours), float(curl), int(rss) / 1024
    print(f"{name:<6}{ours:>9.2f}{big_mib / ours:>9.1f}{curl:>9.2f}{ours / curl:>11.2f}"
          f"{statistics.median(ratios):>8.2f}{rss_mib:>14.1f}")
huge_mib = int(huge[0])
print(f"\none .xml file of {huge_mib} MiB, one round")
print(f"{'cycle':<6}{'ours s':>9}{'MiB/s':>9}{'peak RSS MiB':>14}")
for name, (seconds, rss) in (("DOWN", huge[1:3]), ("UP", huge[3:5])):
    seconds, rss_mib = float(seconds), int(rss) / 1024
    print(f"{name:<6}{seconds:>9.2f}{huge_mib / seconds:>9.1f}{rss_mib:>14.1f}")
four_seconds, four_rss_mib = float(sys.argv[25]), int(sys.argv[26]) / 1024
print(f"\nfour .xml files of {big_mib} MiB DOWN over 4 transfers, one round")
print(f"{'cycle':<6}{'ours s':>9}{'MiB/s':>9}{'peak RSS MiB':>14}")
print(f"{'DOWN':<6}{four_seconds:>9.2f}{4 * big_mib / four_seconds:>9.1f}{four_rss_mib:>14.1f}")
EOF
printf '\nFTP commands in round 1 (vsftpd protocol log):\n'
printf '  DOWN ours: %s\n  DOWN curl: %s\n  UP ours:   %s\n  UP curl:   %s\n' \
  "$down_ours_tally" "$down_curl_tally" "$up_ours_tally" "$up_curl_tally"
