#!/usr/bin/env bash
# RETR and STOR of a 256 MiB file on loopback through our client and through
# curl, against the same vsftpd, in one run. Prints both throughputs and the
# ratio ours/curl (best of three rounds each). Usage: tests/bench/ftps_transfer_bench.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../../build/linux}")
state=$(mktemp -d /tmp/ftpvarto-bench.XXXXXX)
trap 'bash "$here/../integration/ftps_servers.sh" stop "$state" >/dev/null 2>&1 || true; rm -rf "$state"' EXIT
bash "$here/../integration/ftps_servers.sh" start "$state" >/dev/null
# shellcheck disable=SC1091
source "$state/servers.env"
size_mib=256
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$state/big.bin"
cp "$state/big.bin" "$FTP_ROOT/big.bin"
chmod 644 "$FTP_ROOT/big.bin"

seconds() {  # runs the command, prints its wall time in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
url="ftps://127.0.0.1:$PORT_REUSE"
curl_args=(-s -k --ssl-reqd --user "$FTP_USER:$FTP_PASSWORD")
ours=("$build/bin/ftps_transfer")

best() {  # the smaller of two times
  if (($(echo "$1 < $2" | bc -l))); then echo "$1"; else echo "$2"; fi
}
# Three rounds, ours and curl taking turns; the best time of each counts.
ours_retr=999999 curl_retr=999999 ours_stor=999999 curl_stor=999999
for round in 1 2 3; do
  rm -f "$state/ours.bin" "$state/curl.bin" "$FTP_ROOT/up-ours.bin" "$FTP_ROOT/up-curl.bin"
  ours_retr=$(best "$ours_retr" "$(seconds "${ours[@]}" retr 127.0.0.1 "$PORT_REUSE" "$FTP_USER" "$FTP_PASSWORD" big.bin "$state/ours.bin")")
  cmp "$state/big.bin" "$state/ours.bin"
  curl_retr=$(best "$curl_retr" "$(seconds curl "${curl_args[@]}" -o "$state/curl.bin" "$url/big.bin")")
  cmp "$state/big.bin" "$state/curl.bin"
  ours_stor=$(best "$ours_stor" "$(seconds "${ours[@]}" stor 127.0.0.1 "$PORT_REUSE" "$FTP_USER" "$FTP_PASSWORD" up-ours.bin "$state/big.bin")")
  cmp "$state/big.bin" "$FTP_ROOT/up-ours.bin"
  curl_stor=$(best "$curl_stor" "$(seconds curl "${curl_args[@]}" -T "$state/big.bin" "$url/up-curl.bin")")
  cmp "$state/big.bin" "$FTP_ROOT/up-curl.bin"
done

report() {  # name ours curl
  printf '%s: ours %.0f MiB/s, curl %.0f MiB/s, ratio ours/curl %.2f\n' "$1" \
    "$(echo "$size_mib / $2" | bc -l)" "$(echo "$size_mib / $3" | bc -l)" "$(echo "$3 / $2" | bc -l)"
}
report RETR "$ours_retr" "$curl_retr"
report STOR "$ours_stor" "$curl_stor"
