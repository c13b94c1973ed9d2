#!/bin/bash
# One case of the vartocrpt command as a user runs it.
# Usage: vartocrpt_command_test.sh CASE DIRECTORY COMMAND...
# COMMAND is the program, or a runner and the program (Wine for the Windows
# build). The case's files go to a new directory under DIRECTORY, so runs at
# the same time do not meet; it is removed when the case passes. Only relative
# paths are passed, which Wine reads as well as Linux does.
set -u
case_name=$1
shift
mkdir -p "$1" && directory=$(mktemp -d "$1/$case_name.XXXXXX") && cd "$directory" || exit 1
shift
program=("$@")

failures=0
fail() {
  echo "FAILED ($case_name): $*" >&2
  failures=$((failures + 1))
}

# Runs vartocrpt with its stderr in err.txt; $status is its exit code.
vartocrpt() {
  "${program[@]}" "$@" 2>err.txt
  status=$?
}

expect_success() {
  [ "$status" -eq 0 ] || fail "$1: exit $status, stderr: $(cat err.txt)"
}

# A failure: non-zero exit and a message on stderr containing $2.
expect_failure() {
  [ "$status" -ne 0 ] || fail "$1: exit 0"
  grep -qF -- "$2" err.txt || fail "$1: stderr lacks '$2': $(cat err.txt)"
}

# Neither the file nor a temporary file beside it.
expect_no_file() {
  for leftover in "$1"*; do
    [ -e "$leftover" ] && fail "left $leftover behind"
  done
}

export VARTOCRPT_KEY=test.key

case $case_name in
genkey)
  vartocrpt genkey new.key
  expect_success "genkey FILE"
  grep -qE '^[0-9a-f]{64}$' new.key || fail "new.key is not 64 hex digits: $(cat new.key)"
  [ "$(wc -l <new.key)" -eq 1 ] || fail "new.key is not one line"
  cp new.key before.key
  vartocrpt genkey new.key
  expect_failure "genkey over an existing file" "new.key"
  cmp -s new.key before.key || fail "genkey changed an existing key file"
  expect_no_file new.key.tmp
  # Without a file it writes the key the library uses.
  vartocrpt genkey
  expect_success "genkey"
  grep -qE '^[0-9a-f]{64}$' test.key || fail "test.key is not 64 hex digits"
  cmp -s test.key new.key && fail "two keys are the same"
  ;;

round_trip)
  vartocrpt genkey
  printf 'jedna\r\ndva\ntri\rctyri\r\n\r\npet' >plain.txt
  printf 'jedna\r\ndva\r\ntri\r\nctyri\r\n\r\npet\r\n' >expected.txt
  vartocrpt encrypt plain.txt cipher.txt
  expect_success "encrypt"
  [ "$(head -n 1 cipher.txt)" = $'VARTOCRPT/1\r' ] || fail "cipher.txt lacks the header line"
  grep -q 'jedna' cipher.txt && fail "cipher.txt holds the plain text"
  vartocrpt decrypt cipher.txt back.txt
  expect_success "decrypt"
  cmp -s back.txt expected.txt || fail "decrypt FILE gave $(od -c back.txt)"
  # Through standard input and output: bytes, no line end translation.
  "${program[@]}" encrypt <plain.txt 2>err.txt | "${program[@]}" decrypt >piped.txt 2>>err.txt
  cmp -s piped.txt expected.txt || fail "pipe gave $(od -c piped.txt) $(cat err.txt)"
  ;;

keyfile)
  vartocrpt genkey
  printf 'tajn\xe9 heslo=1\nnot read\n' |
    "${program[@]}" keyfile --host ftp.example.cz --port 2121 --user novak ftp.key 2>err.txt
  status=$?
  expect_success "keyfile"
  vartocrpt decrypt ftp.key lines.txt
  expect_success "decrypt the key file"
  printf 'Host=ftp.example.cz\r\nPort=2121\r\nUser=novak\r\nPswd=tajn\xe9 heslo=1\r\n' >expected.txt
  cmp -s lines.txt expected.txt || fail "key file holds $(od -c lines.txt)"
  ;;

keyfile_pins)
  vartocrpt genkey
  upper=F9:BC:A1:38:3C:D9:55:FE:7A:52:C7:65:B5:12:11:69:9E:6A:83:41:1A:F2:1E:99:FE:A5:09:D7:06:B3:79:A0
  lower=72a2fa046d9b750ab984a38622e276c31e34dc81d173558516cb77075fee31e1
  printf 'heslo\n' |
    "${program[@]}" keyfile --host h --pin "$upper" --port 990 --user u --pin "$lower" pinned.key \
      2>err.txt
  status=$?
  expect_success "keyfile with two pins"
  vartocrpt decrypt pinned.key lines.txt
  expect_success "decrypt the key file"
  printf 'Host=h\r\nPort=990\r\nUser=u\r\nPswd=heslo\r\nCertSha256=%s\r\nCertSha256=%s\r\n' \
    "$(tr -d : <<<"$upper" | tr 'A-F' 'a-f')" "$lower" >expected.txt
  cmp -s lines.txt expected.txt || fail "key file holds $(od -c lines.txt)"
  # Each bad pin is refused as a usage error and no key file is written.
  for bad in "${lower:1}" "${lower}0" "${lower:1}g" "" "$lower "; do
    printf 'heslo\n' |
      "${program[@]}" keyfile --host h --port 990 --user u --pin "$bad" bad.key 2>err.txt
    status=$?
    [ "$status" -eq 2 ] || fail "--pin '$bad': exit $status"
    grep -qF -- "--pin needs 64 hexadecimal digits" err.txt || fail "--pin '$bad': $(cat err.txt)"
    expect_no_file bad.key
  done
  printf 'heslo\n' | "${program[@]}" keyfile --host h --port 990 --user u bad.key --pin 2>err.txt
  status=$?
  expect_failure "--pin without a value" "--pin needs a value"
  expect_no_file bad.key
  ;;

damaged)
  vartocrpt genkey
  printf 'first line\r\nsecond line\r\n%.0s' $(seq 1 20) >plain.txt
  vartocrpt encrypt plain.txt cipher.txt
  expect_success "encrypt"
  # One base64 character of the second line changed to another one.
  awk 'NR == 2 { c = substr($0, 11, 1); $0 = substr($0, 1, 10) (c == "A" ? "B" : "A") substr($0, 12) }
       { print }' cipher.txt >altered.txt
  head -c 100 cipher.txt >cut.txt
  for damaged in altered.txt cut.txt; do
    vartocrpt decrypt "$damaged" out.txt
    expect_failure "decrypt $damaged" "vartocrpt: cipher text"
    expect_no_file out.txt
  done
  # An output file already there stays as it was.
  printf 'keep me\n' >kept.txt
  vartocrpt decrypt altered.txt kept.txt
  expect_failure "decrypt over kept.txt" "authentication"
  [ "$(cat kept.txt)" = "keep me" ] || fail "a failed decrypt changed kept.txt"
  ;;

private_files)
  # Whatever the umask lets through, and with no mode change allowed: the
  # rights are the files' from their creation.
  umask 000
  vartocrpt genkey
  printf 'heslo\n' | "${program[@]}" keyfile --host h --port 990 --user u down.key 2>err.txt
  status=$?
  expect_success "keyfile"
  printf 'text\r\n' >plain.txt
  vartocrpt encrypt plain.txt cipher.txt
  vartocrpt decrypt cipher.txt back.txt
  expect_success "decrypt"
  for file in test.key down.key cipher.txt back.txt; do
    [ "$(stat -c %a "$file")" = 600 ] || fail "$file has mode $(stat -c %a "$file")"
  done
  # A link planted at the name: genkey refuses it, live or dangling, and
  # writes nothing through it; keyfile replaces the link itself.
  printf 'victim\n' >victim.txt
  ln -s victim.txt planted.key
  ln -s absent.txt dangling.key
  for link in planted.key dangling.key; do
    vartocrpt genkey "$link"
    expect_failure "genkey over the link $link" "$link"
    [ -L "$link" ] || fail "$link is no longer a link"
  done
  [ ! -e absent.txt ] || fail "genkey wrote through the dangling link"
  ln -s victim.txt planted_down.key
  printf 'heslo\n' | "${program[@]}" keyfile --host h --port 990 --user u planted_down.key 2>err.txt
  status=$?
  expect_success "keyfile over a link"
  [ ! -L planted_down.key ] && [ "$(stat -c %a planted_down.key)" = 600 ] ||
    fail "planted_down.key: $(stat -c '%F %a' planted_down.key)"
  [ "$(cat victim.txt)" = victim ] || fail "a write went through a link into victim.txt"
  ;;

admin_only_files)
  # Read back through our probe. Wine keeps no file's access list: it shows
  # SYSTEM and the owner, adds Everyone where the Unix mode lets others
  # read, and derives that mode from the list given at creation. So: no
  # entry for Everyone (S-1-1-0), Users (S-1-5-32-545) or Authenticated
  # Users (S-1-5-11), and no Unix rights for others. The protected list of
  # SYSTEM and Administrators alone only Windows shows.
  runner=("${program[@]:0:${#program[@]}-1}")
  vartocrpt genkey
  printf 'heslo\r\n' | "${program[@]}" keyfile --host h --port 990 --user u down.key 2>err.txt
  status=$?
  expect_success "keyfile"
  printf 'text\r\n' >plain.txt
  vartocrpt encrypt plain.txt cipher.txt
  vartocrpt decrypt cipher.txt back.txt
  expect_success "decrypt"
  for file in test.key down.key back.txt; do
    rights=$("${runner[@]}" "$FTPVARTO_RIGHTS_PROBE" file "$file" 2>&1 | tr -d '\r')
    grep -q '^allow S-1-5-18$' <<<"$rights" || fail "$file: no entry for SYSTEM: $rights"
    if grep -qE '^allow (S-1-1-0|S-1-5-32-545|S-1-5-11)$' <<<"$rights"; then
      fail "$file has the rights: $rights"
    fi
    [ "$(stat -c %a "$file" | cut -c3)" = 0 ] || fail "$file has mode $(stat -c %a "$file")"
  done
  ;;

missing_key)
  printf 'text\r\n' >plain.txt
  VARTOCRPT_KEY=none.key vartocrpt encrypt plain.txt cipher.txt
  expect_failure "encrypt without a key" "none.key"
  expect_no_file cipher.txt
  printf 'not a key\n' >bad.key
  VARTOCRPT_KEY=bad.key vartocrpt encrypt plain.txt cipher.txt
  expect_failure "encrypt with a bad key" "bad.key"
  expect_no_file cipher.txt
  ;;

*)
  fail "unknown case"
  ;;
esac

[ "$failures" -eq 0 ] || exit 1
cd .. && rm -rf "$directory"
