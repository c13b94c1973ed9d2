#!/usr/bin/env bash
# Starts (start) or stops (stop) the FTPS servers the integration tests talk to:
# seven vsftpd instances with implicit TLS and the scripted server, all on
# 127.0.0.1, all state (certificates, configs, logs, FTP root) under STATE_DIR.
# Runs as root: vsftpd needs it, and the FTP login is a system user.
# Usage: ftps_servers.sh start|stop STATE_DIR
# start writes STATE_DIR/servers.env (NAME=VALUE lines) for the tests.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
ftp_user=ftpvartoftp
ftp_password=Varto-ftps-test-1

fail() {
  echo "ftps_servers: $*" >&2
  exit 1
}

[ $# -eq 2 ] || { echo "usage: $0 start|stop STATE_DIR" >&2; exit 2; }
action=$1
state=$(realpath -m "$2")
run=$state/run

# The processes start launched, and their children: vsftpd forks a session
# per client, in a session of its own, but keeps the command line naming its
# config file in this state directory.
our_processes() {
  local dir args
  for dir in /proc/[0-9]*; do
    mapfile -d "" args 2>/dev/null <"$dir/cmdline" || continue
    case "${args[*]}" in
      *"vsftpd $state/"*.conf | *"scripted_ftps_server.py"*"$run/scripted.ports"*)
        echo "${dir#/proc/}"
        ;;
    esac
  done
  return 0
}

stop_all() {
  local pids
  pids=$(our_processes)
  if [ -n "$pids" ]; then
    # shellcheck disable=SC2086
    kill -TERM $pids 2>/dev/null || true
    for _ in $(seq 50); do
      pids=$(our_processes)
      [ -n "$pids" ] || break
      sleep 0.1
    done
    # shellcheck disable=SC2086
    [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
    sleep 0.2
    pids=$(our_processes)
    [ -z "$pids" ] || fail "processes $pids do not end"
  fi
  rm -f "$run"/*.pid
}

# A loopback TCP port that nothing listens on now (vsftpd cannot take port 0).
free_port() {
  python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

# Runs a command with its chatter in a log, shown only when it fails.
quietly() {
  "$@" >"$state/logs/last-command.log" 2>&1 || { cat "$state/logs/last-command.log" >&2; return 1; }
}

accepts_connections() {
  timeout 2 bash -c "exec 3<>/dev/tcp/127.0.0.1/$1" 2>/dev/null
}

# A server certificate NAME.pem for CN, with the SAN line given, signed by
# the test CA of make_certificates.
sign_with_test_ca() {  # NAME CN SAN
  local certs=$state/certs
  quietly openssl req -new -newkey rsa:2048 -nodes -keyout "$certs/$1.key" \
    -out "$certs/$1.csr" -subj "/CN=$2"
  printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n%s\n%s\n' \
    "extendedKeyUsage=serverAuth" "$3" >"$certs/$1.ext"
  quietly openssl x509 -req -in "$certs/$1.csr" -CA "$certs/ca.pem" -CAkey "$certs/ca.key" \
    -CAcreateserial -days 3650 -sha256 -extfile "$certs/$1.ext" -out "$certs/$1.pem"
}

make_certificates() {
  local certs=$state/certs
  [ -f "$certs/complete" ] && return 0
  rm -rf "$certs"
  mkdir -p "$certs"
  local san="subjectAltName=IP:127.0.0.1,DNS:localhost"

  # (a) self-signed, valid now.
  quietly openssl req -x509 -newkey rsa:2048 -nodes -days 3650 \
    -keyout "$certs/self.key" -out "$certs/self.pem" -subj "/CN=127.0.0.1" -addext "$san"

  # (b) self-signed, expired: only "openssl ca" takes explicit dates here.
  mkdir -p "$certs/expired-ca"
  : >"$certs/expired-ca/index.txt"
  cat >"$certs/expired-ca/ca.cnf" <<EOF
[ca]
default_ca = expired
[expired]
dir = $certs/expired-ca
database = \$dir/index.txt
new_certs_dir = \$dir
serial = \$dir/serial
default_md = sha256
policy = anything
copy_extensions = copy
unique_subject = no
[anything]
commonName = supplied
[server]
basicConstraints = critical,CA:FALSE
keyUsage = digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
$san
EOF
  echo 01 >"$certs/expired-ca/serial"
  quietly openssl req -new -newkey rsa:2048 -nodes -keyout "$certs/expired.key" \
    -out "$certs/expired.csr" -subj "/CN=127.0.0.1"
  quietly openssl ca -batch -notext -selfsign -config "$certs/expired-ca/ca.cnf" -extensions server \
    -keyfile "$certs/expired.key" -startdate 20200101000000Z -enddate 20200201000000Z \
    -in "$certs/expired.csr" -out "$certs/expired.pem"

  # (c) a small CA and a server certificate it signs.
  quietly openssl req -x509 -newkey rsa:2048 -nodes -days 3650 \
    -keyout "$certs/ca.key" -out "$certs/ca.pem" -subj "/CN=FTPVarto Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
  quietly openssl x509 -in "$certs/ca.pem" -outform DER -out "$certs/ca.der"
  sign_with_test_ca chain 127.0.0.1 "$san"
  openssl verify -CAfile "$certs/ca.pem" "$certs/chain.pem" >/dev/null ||
    fail "the chain certificate does not verify"
  touch "$certs/complete"
}

# (d) self-signed, ending in three days: made at every start, so it always
# ends soon.
make_soon_certificate() {
  quietly openssl req -x509 -newkey rsa:2048 -nodes -days 3 -keyout "$state/certs/soon.key" \
    -out "$state/certs/soon.pem" -subj "/CN=127.0.0.1" \
    -addext "subjectAltName=IP:127.0.0.1,DNS:localhost"
}

# (e) signed by the test CA, naming another host only: valid, but not for
# 127.0.0.1.
make_other_host_certificate() {
  sign_with_test_ca otherhost other.example "subjectAltName=DNS:other.example"
}

# openssl's fingerprint: upper case, colons between the bytes.
sha256_of() {
  openssl x509 -in "$state/certs/$1.pem" -noout -fingerprint -sha256 | cut -d= -f2
}

# The form known-servers and CertSha256 use: 64 lowercase hex digits.
plain_sha256() {
  sha256_of "$1" | tr -d : | tr A-F a-f
}

make_user() {
  local shell
  for shell in /bin/bash /bin/sh; do
    grep -qx "$shell" /etc/shells && break
    shell=
  done
  [ -n "$shell" ] || fail "neither /bin/bash nor /bin/sh is in /etc/shells"
  if ! id -u "$ftp_user" >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir / --shell "$shell" "$ftp_user" ||
      id -u "$ftp_user" >/dev/null 2>&1 || fail "useradd $ftp_user failed"
  fi
  # vsftpd enters the home before local_root: it has to exist for every run.
  quietly usermod --home / --shell "$shell" "$ftp_user"
  echo "$ftp_user:$ftp_password" | chpasswd
  if [ -f /etc/ftpusers ] && grep -qx "$ftp_user" /etc/ftpusers; then
    fail "$ftp_user is listed in /etc/ftpusers"
  fi
}

# Gives the FTP user rwx on DIR and, as a default ACL, on everything created
# in it later: the tests create files and directories there as root, and may
# even remove and recreate the root itself. Written as raw xattrs, so the acl
# package is not needed.
grant_ftp_user() {  # DIR...
  python3 - "$(id -u "$ftp_user")" "$@" <<'EOF'
import os, struct, sys
uid, dirs = int(sys.argv[1]), sys.argv[2:]
none = 0xFFFFFFFF
# user::rwx user:FTP:rwx group::r-x mask::rwx other::r-x, in tag order.
entries = [(0x01, 7, none), (0x02, 7, uid), (0x04, 5, none), (0x10, 7, none), (0x20, 5, none)]
acl = struct.pack("<I", 2) + b"".join(struct.pack("<HHI", *entry) for entry in entries)
for path in dirs:
    os.setxattr(path, "system.posix_acl_access", acl)
    os.setxattr(path, "system.posix_acl_default", acl)
EOF
}

# The FTP user must reach its root; a state directory under a private home
# cannot be reached, and then the root lives under /tmp instead. The root's
# parent exists only to hand its default ACL to a recreated root.
make_ftp_root() {
  local parent=$state/ftp
  if [ -f "$state/ftp.path" ]; then
    parent=$(cat "$state/ftp.path")
    # Only a directory this script made is ever emptied.
    [[ $parent == "$state/ftp" || $parent == /tmp/ftpvarto-ftp.?????? ]] ||
      fail "$state/ftp.path names $parent"
  fi
  mkdir -p "$parent"
  chmod 755 "$parent"
  if ! setpriv --reuid="$ftp_user" --regid="$(id -g "$ftp_user")" --clear-groups \
    test -x "$parent"; then
    [ "$parent" = "$state/ftp" ] && rm -rf "$parent"
    parent=$(mktemp -d /tmp/ftpvarto-ftp.XXXXXX)
    chmod 755 "$parent"
  fi
  echo "$parent" >"$state/ftp.path"
  ftp_root=$parent/root
  # Files of an earlier run would show in the listings of this one.
  rm -rf "$ftp_root"
  grant_ftp_user "$parent" || fail "cannot set ACLs under $parent"
  mkdir "$ftp_root"
  setpriv --reuid="$ftp_user" --regid="$(id -g "$ftp_user")" --clear-groups \
    test -w "$ftp_root" -a -x "$ftp_root" || fail "$ftp_user cannot write to $ftp_root"
}

write_config() {  # NAME PORT CERT_BASE REUSE [EXTRA_LINE]
  cat >"$state/$1.conf" <<EOF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$2
background=NO
anonymous_enable=NO
local_enable=YES
write_enable=YES
local_umask=022
local_root=$ftp_root
chroot_local_user=YES
allow_writeable_chroot=YES
userlist_enable=NO
pam_service_name=vsftpd
nopriv_user=nobody
secure_chroot_dir=$state/empty
# Containers often refuse vsftpd's seccomp filter and namespaces.
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
# Without a port range PASV takes any free port the kernel hands out.
pasv_enable=YES
pasv_address=127.0.0.1
port_enable=NO
ssl_enable=YES
implicit_ssl=YES
force_local_logins_ssl=YES
force_local_data_ssl=YES
allow_anon_ssl=NO
ssl_sslv2=NO
ssl_sslv3=NO
ssl_tlsv1=YES
# vsftpd's own default is DES-CBC3-SHA, which OpenSSL 3 no longer offers.
ssl_ciphers=HIGH
ssl_request_cert=NO
require_ssl_reuse=$4
rsa_cert_file=$state/certs/$3.pem
rsa_private_key_file=$state/certs/$3.key
xferlog_enable=YES
xferlog_std_format=NO
log_ftp_protocol=YES
debug_ssl=YES
vsftpd_log_file=$state/logs/$1.log
EOF
  [ -z "${5:-}" ] || echo "$5" >>"$state/$1.conf"
}

# Starts one vsftpd; a port taken between the choice and the bind means
# another try with another port.
start_vsftpd() {  # NAME CERT_BASE REUSE [EXTRA_LINE] -> sets port
  local name=$1 attempt pid
  for attempt in 1 2 3 4 5; do
    port=$(free_port)
    write_config "$name" "$port" "$2" "$3" "${4:-}"
    setsid vsftpd "$state/$name.conf" </dev/null >>"$state/logs/$name.out" 2>&1 &
    pid=$!
    echo "$pid" >"$run/$name.pid"
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      accepts_connections "$port" && return 0
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "ftps_servers: vsftpd $name did not listen on $port (try $attempt)" >&2
  done
  tail -n 20 "$state/logs/$name.out" "$state/logs/$name.log" >&2 2>/dev/null || true
  fail "vsftpd $name does not start"
}

start_scripted() {
  local ports_file=$run/scripted.ports pid
  rm -f "$ports_file"
  setsid python3 "$here/scripted_ftps_server.py" --cert "$state/certs/self.pem" \
    --key "$state/certs/self.key" --ports-file "$ports_file" \
    </dev/null >>"$state/logs/scripted.log" 2>&1 &
  pid=$!
  echo "$pid" >"$run/scripted.pid"
  for _ in $(seq 100); do
    [ -f "$ports_file" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -f "$ports_file" ] || { tail -n 20 "$state/logs/scripted.log" >&2; fail "scripted server does not start"; }
  read -r scripted_control scripted_ftps <"$ports_file"
}

# Proves login, PASV, upload (over a file root made, in a directory root
# made), listing and deletion, that only "reuse" insists on a resumed TLS
# session for data, and what each certificate is.
check_servers() {
  local url="ftps://$ftp_user:$ftp_password@127.0.0.1"
  local curl=(curl -sS --ssl-reqd --disable-epsv --max-time 20)
  local probe=$state/probe.txt listing refusal name
  echo probe >"$probe"
  mkdir "$ftp_root/probe"
  for name in reuse noreuse; do
    echo "made by root" >"$ftp_root/probe/root-$name.txt"
    "${curl[@]}" -k -T "$probe" "$url:${ports[$name]}/probe/root-$name.txt" ||
      fail "upload to vsftpd $name failed (log: $state/logs/$name.log)"
    cmp -s "$probe" "$ftp_root/probe/root-$name.txt" || fail "vsftpd $name stored other bytes"
    listing=$("${curl[@]}" -k --list-only "$url:${ports[$name]}/probe/") ||
      fail "listing on vsftpd $name failed (log: $state/logs/$name.log)"
    grep -qx "root-$name.txt" <<<"$listing" || fail "vsftpd $name lists: $listing"
    "${curl[@]}" -k -o /dev/null -Q "DELE probe/root-$name.txt" "$url:${ports[$name]}/" ||
      fail "deletion on vsftpd $name failed"
  done
  "${curl[@]}" -k --no-sessionid --list-only "$url:${ports[noreuse]}/" >/dev/null ||
    fail "vsftpd noreuse wants a resumed TLS session"
  if refusal=$("${curl[@]}" -k --no-sessionid --list-only "$url:${ports[reuse]}/" 2>&1); then
    fail "vsftpd reuse accepts a data connection without a resumed TLS session"
  fi
  grep -q 522 <<<"$refusal" || fail "vsftpd reuse: $refusal"
  "${curl[@]}" --cacert "$state/certs/ca.pem" --list-only "$url:${ports[chain]}/" >/dev/null ||
    fail "vsftpd chain does not verify against the CA"
  if "${curl[@]}" --cacert "$state/certs/expired.pem" --list-only "$url:${ports[expired]}/" \
    >/dev/null 2>&1; then
    fail "vsftpd expired passes verification"
  fi
  rm -f "$probe"
  rmdir "$ftp_root/probe" || fail "files are left in $ftp_root/probe"
}

start_all() {
  [ "$(id -u)" = 0 ] || fail "must run as root"
  local tool
  for tool in vsftpd openssl python3 curl setsid setpriv; do
    command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-packages.sh)"
  done
  stop_all
  rm -rf "$state/logs"
  mkdir -p "$state" "$run" "$state/logs" "$state/empty"
  chmod 755 "$state" "$state/empty"
  rm -f "$state/servers.env"
  make_certificates
  make_soon_certificate
  make_other_host_certificate
  make_user
  make_ftp_root

  declare -gA ports
  start_vsftpd reuse self YES
  ports[reuse]=$port
  start_vsftpd noreuse self NO
  ports[noreuse]=$port
  start_vsftpd expired expired NO
  ports[expired]=$port
  start_vsftpd chain chain NO
  ports[chain]=$port
  start_vsftpd soon soon NO
  ports[soon]=$port
  start_vsftpd otherhost otherhost NO
  ports[otherhost]=$port
  # Two sessions at a time from one address, as some hosting servers allow.
  start_vsftpd limited self NO max_per_ip=2
  ports[limited]=$port
  start_scripted
  check_servers

  # The servers' certificates as a run that trusted them on first use
  # remembers them: tests copy it into their own state folder so that their
  # logs are the cycles' own. The server for another host is left out.
  {
    for name in reuse noreuse limited; do echo "127.0.0.1:${ports[$name]} $(plain_sha256 self) 1.1.2025"; done
    for name in expired chain soon; do
      echo "127.0.0.1:${ports[$name]} $(plain_sha256 $name) 1.1.2025"
    done
    echo "127.0.0.1:$scripted_ftps $(plain_sha256 self) 1.1.2025"
  } >"$state/known-servers"
  chmod 644 "$state/known-servers"

  cat >"$state/servers.env.tmp" <<EOF
FTP_USER=$ftp_user
FTP_PASSWORD=$ftp_password
FTP_ROOT=$ftp_root
PORT_REUSE=${ports[reuse]}
PORT_NOREUSE=${ports[noreuse]}
PORT_EXPIRED=${ports[expired]}
PORT_CHAIN=${ports[chain]}
PORT_SOON=${ports[soon]}
PORT_OTHERHOST=${ports[otherhost]}
PORT_LIMITED=${ports[limited]}
VSFTPD_LOGS=$state/logs
KNOWN_SERVERS=$state/known-servers
CA_PEM=$state/certs/ca.pem
CA_DER=$state/certs/ca.der
SELF_SIGNED_PEM=$state/certs/self.pem
EXPIRED_PEM=$state/certs/expired.pem
SELF_SIGNED_SHA256=$(sha256_of self)
CHAIN_SHA256=$(sha256_of chain)
SOON_SHA256=$(sha256_of soon)
EXPIRED_SHA256=$(sha256_of expired)
OTHERHOST_SHA256=$(sha256_of otherhost)
SOON_END_EPOCH=$(date -u -d "$(openssl x509 -in "$state/certs/soon.pem" -noout -enddate | cut -d= -f2)" +%s)
SCRIPTED_CONTROL_PORT=$scripted_control
SCRIPTED_FTPS_PORT=$scripted_ftps
EOF
  mv "$state/servers.env.tmp" "$state/servers.env"
  echo "ftps_servers: running, see $state/servers.env"
}

case "$action" in
  start)
    # Anything half-started is taken down again before failing.
    trap 'status=$?; [ $status -eq 0 ] || stop_all; exit $status' EXIT
    start_all
    ;;
  stop)
    stop_all
    rm -f "$state/servers.env"
    ;;
  *)
    echo "usage: $0 start|stop STATE_DIR" >&2
    exit 2
    ;;
esac
