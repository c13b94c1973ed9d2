#!/usr/bin/env bash
# The demo: on a fresh Debian 12 machine, as root, installs what it needs,
# builds the daemon and the vartocrpt command, starts local FTPS servers on
# 127.0.0.1 and runs one UP and one DOWN cycle of ftpvarto-service --once.
# Everything it makes lives in one new folder, named at the end and kept for
# a look. Usage: bash tools/demo.sh
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
servers_script=$repo/tests/integration/ftps_servers.sh
build=$repo/build/demo

fail() {
  echo "demo: $*" >&2
  exit 1
}
step() {
  printf '\n== %s\n' "$*"
}
# Runs a command with its chatter in a file, shown only when it fails.
quietly() {  # LOG COMMAND...
  local log=$1
  shift
  "$@" >"$log" 2>&1 || { tail -n 40 "$log" >&2; fail "failed: $* (log: $log)"; }
}
# Log files are CR LF lines.
show() {  # FILE...
  local file
  for file in "$@"; do
    echo "--- $file"
    if [ -f "$file" ]; then tr -d '\r' <"$file"; else echo "(missing)"; fi
  done
}

[ "$(id -u)" = 0 ] || fail "run as root: it installs packages, starts vsftpd and adds an FTP user"

demo=$(mktemp -d /tmp/ftpvarto-demo.XXXXXX)
# The FTP user must reach the server directories inside.
chmod 755 "$demo"
server_sets=()
# shellcheck disable=SC2317  # called by the trap
stop_servers() {
  local state
  for state in "${server_sets[@]}"; do
    bash "$servers_script" stop "$state" >/dev/null 2>&1 || true
  done
}
trap 'status=$?; stop_servers; [ $status -eq 0 ] || echo "demo: see $demo" >&2' EXIT

step "Debian packages (tools/install-packages.sh linux servers)"
quietly "$demo/packages.log" bash "$repo/tools/install-packages.sh" linux servers

step "Build ($build: ftpvarto-service, vartocrpt)"
cd "$repo"
quietly "$demo/configure.log" cmake --preset linux -B "$build" -DFTPVARTO_TESTS=OFF
quietly "$demo/build.log" cmake --build "$build" --target ftpvarto-service vartocrpt -j "$(nproc)"
service=$build/bin/ftpvarto-service
vartocrpt=$build/bin/vartocrpt
"$service" --version

step "Cipher key, FTPS servers, key files, config"
export VARTOCRPT_KEY=$demo/VartoCrpt.key
"$vartocrpt" genkey "$VARTOCRPT_KEY"

# Two sets of the test servers (vsftpd, implicit TLS, a self-signed
# certificate): apart, the DOWN login directory does not list UP's
# subdirectory.
start_servers() {  # DIRECTION -> sets root
  local state=$demo/servers-$1
  server_sets+=("$state")
  quietly "$demo/servers-$1.log" bash "$servers_script" start "$state"
  # shellcheck disable=SC1091
  source "$state/servers.env"
  root=$FTP_ROOT
  printf '%s\n' "$FTP_PASSWORD" |
    "$vartocrpt" keyfile --host 127.0.0.1 --port "$PORT_REUSE" --user "$FTP_USER" "$demo/$1.key"
  echo "$1: vsftpd on 127.0.0.1:$PORT_REUSE (implicit TLS, certificate $SELF_SIGNED_PEM)," \
    "user $FTP_USER, FTP directory $root"
}
start_servers up
up_root=$root
start_servers down
down_root=$root

mkdir -p "$demo"/{upload/Orders,archive,target,messages,logs/up,logs/down,tmp}
cat >"$demo/ftpvarto.conf" <<EOF
# ftpvarto-service settings: one Name=Value a line.
Service=$service
RootDirUp=$demo/upload
ArchivDirUp=$demo/archive
LogDirUp=$demo/logs/up
LogSizeUp=1048576
IntervalUp=5
LogFileNotFoundUp=1
KeyFileUp=$demo/up.key
LogDirDown=$demo/logs/down
LogSizeDown=1048576
IntervalDown=5
LogFileNotFoundDown=1
KeyFileDown=$demo/down.key
TargetDir=$demo/target
MessageDir=$demo/messages
StateDir=$demo/state
EOF
show "$demo/ftpvarto.conf"

step "Files to send (UP) and files waiting on the server (DOWN)"
cat >"$demo/upload/Orders/order-1001.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<order number="1001"><item code="A-17" quantity="12"/><item code="B-02" quantity="3"/></order>
EOF
cat >"$demo/upload/Orders/order-1002.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<order number="1002"><item code="C-40" quantity="1"/></order>
EOF
cat >"$demo/upload/Orders/note.txt" <<'EOF'
Objednávka 1002 spěchá, expedujte prosím ještě dnes.
EOF
# The UP cycle sends Orders into the FTP directory "orders".
mkdir "$up_root/orders"

mkdir "$demo/plain"
cat >"$demo/plain/price-list.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<prices valid-from="2025-01-01"><item code="A-17" price="149.90"/><item code="C-40" price="2390.00"/></prices>
EOF
cat >"$demo/plain/message.txt" <<'EOF'
Dobrý den,
ceník platí od 1. ledna. Příliš žluťoučký kůň úpěl ďábelské ódy.
EOF
for file in price-list.xml message.txt; do
  "$vartocrpt" encrypt "$demo/plain/$file" "$down_root/$file"
  # vartocrpt writes owner-only files; the FTP user reads them.
  chmod 644 "$down_root/$file"
done
(cd "$demo" && find upload -type f | sort)
echo "on the DOWN server: $(find "$down_root" -mindepth 1 -printf '%f ')"

step "ftpvarto-service --config $demo/ftpvarto.conf --once"
status=0
TMPDIR=$demo/tmp "$service" --config "$demo/ftpvarto.conf" --once || status=$?
echo "exit status $status"

step "UP log"
show "$demo"/logs/up/*.log
step "DOWN log"
show "$demo"/logs/down/*.log

step "Local folders after the cycles"
(cd "$demo" && find upload archive target messages -type f | sort)
show "$demo/target/price-list.xml" "$demo/messages/message.txt"

step "What the servers hold"
echo "UP server, orders/ (enciphered uploads):"
ls -l "$up_root/orders"
first=$(find "$up_root/orders" -type f -name '*.xml' | sort | head -n 1)
[ -z "$first" ] || { echo "--- $first (first lines)"; tr -d '\r' <"$first" | head -n 3; }
left=$(find "$down_root" -mindepth 1 -printf '%f ')
echo "DOWN server, login directory (fetched files are deleted): ${left:-empty}"

step "Done"
echo "Everything is in $demo (servers stopped)."
exit "$status"
