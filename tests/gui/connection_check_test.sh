#!/bin/bash
# "Test připojení" of the setup program against the test vsftpd instances,
# through the real window: the boxes it shows for each key file.
# SESSION_DIR is wine_desktop_session.sh's; FTPVARTO_SERVERS_ENV names the
# servers' description (ftps_servers.sh).
# Usage: connection_check_test.sh connection SESSION_DIR BIN_DIR VERSION SHOTS_DIR
set -u
program_folder='C:\FTPVarto Test'
# shellcheck source=setup_test_session.sh
source "$(dirname "$0")/setup_test_session.sh"
# Named for the Windows tests, through Wine's drive Z:.
# shellcheck disable=SC1090
source "${FTPVARTO_SERVERS_ENV#Z:}" || exit 1

fresh_program_folder
cp "$bin/vartocrpt.exe" "$program_dir/"
keyfile() {  # NAME PORT PASSWORD [--pin SHA256]...
  printf '%s\n' "$3" | wine "$win_program\\vartocrpt.exe" keyfile --host 127.0.0.1 --port "$2" \
    --user "$FTP_USER" "${@:4}" "$win_program\\$1.key" >/dev/null 2>&1 || fail "keyfile $1"
}
keyfile good "$PORT_NOREUSE" "$FTP_PASSWORD"
# Pinned as openssl prints the fingerprint, and to another certificate.
keyfile pinned "$PORT_NOREUSE" "$FTP_PASSWORD" --pin "$CHAIN_SHA256" --pin "$SELF_SIGNED_SHA256"
keyfile pinned_elsewhere "$PORT_NOREUSE" "$FTP_PASSWORD" --pin "$CHAIN_SHA256"
self_sha256=$(tr -d : <<<"$SELF_SIGNED_SHA256" | tr A-F a-f)
keyfile wrong "$PORT_NOREUSE" "not-the-password"
keyfile expired "$PORT_EXPIRED" "$FTP_PASSWORD"
# Another certificate remembered for this host and port than the server shows.
keyfile changed "$PORT_REUSE" "$FTP_PASSWORD"
old_sha256=$(printf '%064d' 5)
mkdir -p "$program_dir/state"
printf '127.0.0.1:%s %s 1.1.2025\n' "$PORT_REUSE" "$old_sha256" >"$program_dir/state/known-servers"
# A port where nothing listens.
keyfile closed 9 "$FTP_PASSWORD"
printf 'Host=127.0.0.1\r\n' >"$program_dir/plain.key"

set_registry "$(printf '%s\r\n' '"TargetDir"="C:\\t"' '"MessageDir"="C:\\m"' '"LogDirDown"="C:\\l"' \
  '"StateDir"="C:\\FTPVarto Test\\state"')"
start_setup
read_window

# Runs the test on the key file and answers its boxes; prints each box as
# TITLE: TEXT.
run_test() {  # KEY-PATH
  local box kind
  driver settext "$title" kEdKey "$1" 10 >/dev/null
  driver command "$title" kMiConnectTest 10 >/dev/null
  for _ in 1 2 3 4 5 6; do
    for kind in Chyba Informace FTPVartoDnSetup; do
      box=$(driver press "$kind" OK 1) || continue
      echo "$kind: $(grep -v '^OK$' <<<"$box" | paste -sd' ')"
      [ "$kind" = Informace ] && grep -q "^Připojení" <<<"$box" && return 0
      [ "$kind" = FTPVartoDnSetup ] && return 0
      break
    done
  done
}

# key file|the boxes, in order
while IFS='|' read -r key expected; do
  path="$win_program\\$key"
  [ -n "$key" ] || path=
  shown=$(run_test "$path" | paste -sd'|')
  # The path as a pattern: its backslashes stand for themselves.
  pattern=${path//\\/\\\\}
  expected=${expected//PATH/"$pattern"}
  expected=${expected//SELF_SHA256/"$self_sha256"}
  expected=${expected//OLD_SHA256/"$old_sha256"}
  expected=${expected//REUSE_PORT/"$PORT_REUSE"}
  # shellcheck disable=SC2053  # the expected boxes may hold a *
  [[ $shown == $expected ]] || fail "$key: $shown"$'\n'"      not $expected"
done <<'TABLE'
good.key|Informace: Připojení proběhlo úspěšně
wrong.key|Chyba: Unaccepted server reply (error code is 530)|Informace: Připojení se nezdařilo
expired.key|Informace: Warning: certificate is not valid!*|Informace: Připojení proběhlo úspěšně
changed.key|Chyba: Server certificate of 127.0.0.1:REUSE_PORT changed: SELF_SHA256; trusted since 1.1.2025: OLD_SHA256|Informace: Připojení se nezdařilo
closed.key|Chyba: Connection failed (error code is 10061)|Informace: Připojení se nezdařilo
pinned.key|Informace: Připojení proběhlo úspěšně
pinned_elsewhere.key|Chyba: Server certificate does not match the pinned fingerprint: SELF_SHA256|Informace: Připojení se nezdařilo
|Chyba: Soubor  neexistuje|Informace: Připojení se nezdařilo
none.key|Chyba: Soubor PATH neexistuje|Informace: Připojení se nezdařilo
plain.key|FTPVartoDnSetup: *
good.key|Informace: Připojení proběhlo úspěšně
TABLE
# The window with the answer, for a look.
driver settext "$title" kEdKey "$win_program\\good.key" 10 >/dev/null
driver command "$title" kMiConnectTest 10 >/dev/null
driver list Informace 30 >/dev/null || fail "no answer to look at"
screenshot connection-test
driver press Informace OK 10 >/dev/null
close_setup

report_and_end
