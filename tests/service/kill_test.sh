#!/bin/bash
# The kill test: ftpvarto-service --once killed with SIGKILL at random
# moments, each kill followed by a clean pass. Every file made here must then
# be accounted for: an UP file at its source, or whole in the archive and on
# the server; a DOWN file on the server, or whole in its target folder;
# nothing cut short under a .xml or .txt name; after the clean pass, no file
# of ours left behind and nothing archived twice.
# Usage: kill_test.sh kill|planted DIRECTORY BIN_DIR KILL_RUNNER
#   kill     FTPVARTO_KILL_SEED (default 7411) chooses names, sizes and kill
#            moments; FTPVARTO_KILL_COUNT (default 30) is the number of kills;
#            FTPVARTO_KILL_TRANSFERS (default 1) the connections each way.
#   planted  no kills: one pass, then faults planted by hand, each of which
#            the same checks must report, and nothing else.
# The run's files go to a new directory under DIRECTORY, removed when it
# passes. FTPVARTO_SERVERS_ENV names the servers' description: UP goes to
# those servers, DOWN to one more vsftpd like them started here with an FTP
# directory of its own, which holds nothing but DOWN files. Runs as root: the
# archive is a tmpfs mounted here, another file system than the source's.
set -euo pipefail

[ $# -eq 4 ] || { echo "usage: $0 kill|planted DIRECTORY BIN_DIR KILL_RUNNER" >&2; exit 2; }
mode=$1
scratch=$(realpath -m "$2")
bin=$(realpath "$3")
runner=$(realpath "$4")
case $mode in kill | planted) ;; *) echo "kill_test: no mode $mode" >&2; exit 2 ;; esac
seed=${FTPVARTO_KILL_SEED:-7411}
kills_wanted=${FTPVARTO_KILL_COUNT:-30}
transfers=${FTPVARTO_KILL_TRANSFERS:-1}
[ "$mode" = kill ] || kills_wanted=0
umask 022

die() {
  echo "kill_test: $*" >&2
  exit 1
}
[ "$(id -u)" = 0 ] || die "must run as root (it mounts a tmpfs)"
# shellcheck disable=SC1090
source "$FTPVARTO_SERVERS_ENV"

# Only the last failed run is kept for a look: each holds hundreds of MiB.
mkdir -p "$scratch"
rm -rf "${scratch:?}/$mode".??????
work=$(mktemp -d "$scratch/$mode.XXXXXX")
root=$work/root
archive=$work/archive
target=$work/target
messages=$work/messages
logs=$work/logs
tmp=$work/tmp
originals=$work/originals
config=$work/ftpvarto.conf
up_root=$FTP_ROOT
# Beside the fixture's FTP directory: its parent's ACLs let the FTP user in.
down_root=$(dirname "$FTP_ROOT")/kill-test-down
servers_state=$(dirname "$FTPVARTO_SERVERS_ENV")
down_server=
subs=(Orders Notes)

# shellcheck disable=SC2317  # called by the trap
clean_up() {
  local status=$?
  if mountpoint -q "$archive"; then
    [ "$status" -eq 0 ] || find "$archive" -type f -printf '%s %P\n' >"$work/archive-at-end.txt"
    umount "$archive" || echo "kill_test: cannot unmount $archive" >&2
  fi
  if [ -n "$down_server" ]; then
    kill -TERM "$down_server" 2>/dev/null || true
    wait "$down_server" 2>/dev/null || true
  fi
  rm -rf "${up_root:?}"/* "$down_root"
  if [ "$status" -eq 0 ]; then
    rm -rf "$work"
  else
    echo "kill_test: the run's files are in $work" >&2
  fi
}
trap clean_up EXIT

mkdir -p "$root" "$archive" "$target" "$messages" "$logs/up" "$logs/down" "$tmp" "$originals"
mount -t tmpfs -o size=768m,mode=755 ftpvarto-kill-archive "$archive" || die "cannot mount a tmpfs"
[ "$(stat -c %d "$root")" != "$(stat -c %d "$archive")" ] || die "the archive is on the source's file system"
rm -rf "${up_root:?}"/*
for sub in "${subs[@]}"; do
  # The archive subdirectories exist before the first move: kill_runner watches them.
  mkdir -p "$root/$sub" "$archive/$sub" "$up_root/${sub,,}"
done

# The DOWN server: the fixture's "reuse" vsftpd with another port and FTP
# directory. Its config in the fixture's directory lets the fixture's stop
# end it too, should this script be killed.
[ -f "$servers_state/reuse.conf" ] || die "no $servers_state/reuse.conf"
rm -rf "$down_root"
mkdir "$down_root"
for attempt in 1 2 3 4 5; do
  down_port=$(python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])')
  sed -e "s|^listen_port=.*|listen_port=$down_port|" -e "s|^local_root=.*|local_root=$down_root|" \
    -e "s|^vsftpd_log_file=.*|vsftpd_log_file=$work/down-vsftpd.log|" \
    "$servers_state/reuse.conf" >"$servers_state/kill-test-down.conf"
  setsid vsftpd "$servers_state/kill-test-down.conf" </dev/null >>"$work/down-vsftpd.out" 2>&1 &
  down_server=$!
  for _ in $(seq 100); do
    kill -0 "$down_server" 2>/dev/null || break
    timeout 2 bash -c "exec 3<>/dev/tcp/127.0.0.1/$down_port" 2>/dev/null && break 2
    sleep 0.1
  done
  kill -KILL "$down_server" 2>/dev/null || true
  wait "$down_server" 2>/dev/null || true
  down_server=
  echo "kill_test: the DOWN vsftpd did not listen on $down_port (try $attempt)" >&2
done
[ -n "$down_server" ] || die "the DOWN vsftpd does not start: $(tail -n 5 "$work/down-vsftpd.out")"

export VARTOCRPT_KEY=$work/VartoCrpt.key
"$bin/vartocrpt" genkey "$VARTOCRPT_KEY" 2>/dev/null || die "genkey"
printf '%s\n' "$FTP_PASSWORD" |
  "$bin/vartocrpt" keyfile --host 127.0.0.1 --port "$PORT_REUSE" --user "$FTP_USER" "$work/up.key"
printf '%s\n' "$FTP_PASSWORD" |
  "$bin/vartocrpt" keyfile --host 127.0.0.1 --port "$down_port" --user "$FTP_USER" "$work/down.key"
cat >"$config" <<CONF
RootDirUp=$root
ArchivDirUp=$archive
LogDirUp=$logs/up
LogDirDown=$logs/down
IntervalDown=0
IntervalUp=0
KeyFileUp=$work/up.key
KeyFileDown=$work/down.key
TargetDir=$target
MessageDir=$messages
LogSizeUp=50000000
LogSizeDown=50000000
LogFileNotFoundDown=1
LogFileNotFoundUp=1
Service=$bin/ftpvarto-service
StateDir=$work/state
TransfersUp=$transfers
TransfersDown=$transfers
CONF

# bash's generator, seeded: names, sizes and kill moments follow the seed.
RANDOM=$seed
rand() {  # N -> r in 0..N-1
  r=$(((RANDOM << 15 | RANDOM) % $1))
}

# What was made: UP name -> subdirectory, DOWN names; the current batch.
declare -A up_sub=()
declare -A down_known=()
up_names=()
down_names=()
batch_up=()
batch_down=()

# Text with CR LF after every line, the last included: deciphered, it comes
# back byte for byte.
make_text() {  # SIZE FILE
  {
    printf 'Příliš žluťoučký kůň úpěl ďábelské ódy: %s\r\n' "${2##*/}"
    head -c "$(($1 * 3 / 4))" /dev/urandom | base64 -w 76 | sed 's/$/\r/'
  } >"$2"
}

pick_size() {  # tiny|small|large|any -> size
  local class=$1
  if [ "$class" = any ]; then
    rand 10
    if [ "$r" -lt 4 ]; then class=tiny; elif [ "$r" -lt 8 ]; then class=small; else class=large; fi
  fi
  case $class in
    tiny) rand 200 && size=$r ;;
    small) rand 65536 && size=$((r + 1024)) ;;
    large) rand $((2 * 1048576)) && size=$((r + 1048576 + 1)) ;;
  esac
}

pick_extension() {
  rand 10
  if [ "$r" -lt 7 ]; then ext=xml; else ext=txt; fi
}

# Three files each way; the first of each large enough that a kill lands
# mid-transfer and mid-cipher. With "large", all UP files are. The UP files
# of a batch share a subdirectory: each one with files costs the pass a
# login.
make_batch() {  # ROUND normal|large
  local tag i name sub
  printf -v tag '%02d' "$1"
  batch_up=()
  batch_down=()
  rand "${#subs[@]}"
  sub=${subs[$r]}
  for i in 1 2 3; do
    pick_extension
    name=up-$tag-$i.$ext
    if [ "$2" = large ] || [ "$i" = 1 ]; then pick_size large; else pick_size any; fi
    make_text "$size" "$originals/$name"
    up_sub[$name]=$sub
    cp "$originals/$name" "$root/$sub/$name"
    up_names+=("$name")
    batch_up+=("$name")

    pick_extension
    name=dn-$tag-$i.$ext
    if [ "$i" = 1 ]; then pick_size large; else pick_size any; fi
    make_text "$size" "$originals/$name"
    "$bin/vartocrpt" encrypt "$originals/$name" "$originals/$name.enc"
    cp "$originals/$name.enc" "$down_root/$name"
    # vartocrpt writes owner-only files; the FTP user reads them.
    chmod 644 "$down_root/$name"
    down_names+=("$name")
    down_known[$name]=1
    batch_down+=("$name")
  done
}

# Faults, each reported once: kind|place -> why.
declare -A faults=()
declare -A counts=([lost]=0 [partial]=0 [duplicate]=0 [debris]=0 [unsent]=0 [failed]=0)
round=0
fault() {  # KIND PLACE WHY
  local key="$1|$2"
  [ -z "${faults[$key]+set}" ] || return 0
  faults[$key]=$3
  counts[$1]=$((counts[$1] + 1))
  echo "FAULT $1: $2: $3 (round $round, seed $seed)"
}

# Every file in the places the daemon touches, with its size, modification
# time and inode: one find a check, not one a file.
declare -A sig=()
snapshot() {
  local path rest
  sig=()
  while IFS=$'\t' read -r -d '' path rest; do
    sig[$path]=$rest
  done < <(find "$root" "$archive" "$up_root" "$down_root" "$target" "$messages" "$tmp" \
    -mindepth 1 -not -type d -printf '%p\t%s %T@ %i\0')
}
there() { [ -n "${sig[$1]+set}" ]; }
size_of() {
  if there "$1"; then echo "${sig[$1]%% *} bytes"; else echo "no file"; fi
}

# True when PATH holds the ORIGINAL's bytes, deciphered first with
# "deciphered". A file proven whole is read again only once it has changed.
declare -A verified=()
whole() {  # PATH ORIGINAL [deciphered]
  there "$1" || return 1
  [ "${verified[$1]:-}" != "${sig[$1]}" ] || return 0
  if [ "${3:-}" = deciphered ]; then
    "$bin/vartocrpt" decrypt "$1" 2>/dev/null | cmp -s - "$2" || return 1
  else
    cmp -s "$1" "$2" || return 1
  fi
  verified[$1]=${sig[$1]}
}

check_up() {  # NAME kill|clean
  local name=$1 stage=$2 sub=${up_sub[$1]}
  local source=$root/$sub/$name archived=$archive/$sub/$name sent=$up_root/${sub,,}/$name
  local at_source=0 in_archive=0 on_server=0 state copy
  if whole "$source" "$originals/$name"; then
    at_source=1
  elif there "$source"; then
    fault partial "$source" "the source is no longer what was put there"
  fi
  if whole "$archived" "$originals/$name"; then
    in_archive=1
  elif there "$archived"; then
    fault partial "$archived" "the archive copy has $(size_of "$archived"), not the $(stat -c %s "$originals/$name") bytes of the original, or other bytes"
  fi
  # A whole copy under "name (N).ext" is archived too, and a duplicate
  # (check_places), but not lost.
  for copy in "$archive/$sub/${name%.*} ("*").${name##*.}"; do
    if whole "$copy" "$originals/$name"; then in_archive=1; fi
  done
  # While the file is at its source, a copy cut short on the server is sent
  # again by the next pass.
  if [ "$stage" != kill ] || [ "$at_source" = 0 ]; then
    if whole "$sent" "$originals/$name" deciphered; then
      on_server=1
    elif there "$sent"; then
      fault partial "$sent" "the server copy ($(size_of "$sent")) does not decipher to the original"
    fi
  fi
  if [ "$at_source" = 0 ] && { [ "$in_archive" = 0 ] || [ "$on_server" = 0 ]; }; then
    state="archive: $(size_of "$archived"), server: $(size_of "$sent")"
    fault lost "UP $sub/$name" "not at its source, and not whole both in the archive and on the server ($state)"
  fi
  if [ "$stage" != kill ] && there "$source"; then
    fault unsent "$source" "still at its source after a clean pass"
  fi
}

place_of() {  # NAME -> placed: where the DOWN file goes
  case $1 in
    *.xml) placed=$target/$1 ;;
    *) placed=$messages/$1 ;;
  esac
}

check_down() {  # NAME kill|clean
  local name=$1 stage=$2 waiting=$down_root/$1 placed on_server=0 in_place=0
  place_of "$name"
  if whole "$waiting" "$originals/$name.enc"; then
    on_server=1
  elif there "$waiting"; then
    fault partial "$waiting" "the server copy is no longer what was put there"
  fi
  if whole "$placed" "$originals/$name"; then
    in_place=1
  elif there "$placed"; then
    fault partial "$placed" "it has $(size_of "$placed"), not the $(stat -c %s "$originals/$name") bytes of the original, or other bytes"
  fi
  if [ "$on_server" = 0 ] && [ "$in_place" = 0 ]; then
    fault lost "DOWN $name" "neither on the server nor whole in ${placed%/*}"
  fi
  if [ "$stage" != kill ] && there "$waiting"; then
    fault unsent "$waiting" "still on the server after a clean pass"
  fi
}

stranger() {  # NAME -> what a file of that name out of place is
  case $1 in
    "~"*.ftpvarto-part) echo "a partial file of ours left behind" ;;
    *) echo "not a file made here" ;;
  esac
}

# Every file in the places the daemon touches must be one made here, in its
# place; anything else is a file of ours left behind, or archived twice.
check_places() {
  local path rel name sub placed
  while IFS= read -r -d '' path; do
    case $path in
      "$root"/*)
        rel=${path#"$root"/}
        name=${rel#*/}
        [ "${up_sub[$name]:-}" = "${rel%%/*}" ] || fault debris "$path" "$(stranger "$name") at the source"
        ;;
      "$archive"/*)
        rel=${path#"$archive"/}
        sub=${rel%%/*}
        name=${rel#*/}
        [ "${up_sub[$name]:-}" != "$sub" ] || continue
        if [[ $name =~ ^(.*)\ \([0-9]+\)(\.[^.]*)$ ]] &&
          [ "${up_sub[${BASH_REMATCH[1]}${BASH_REMATCH[2]}]:-}" = "$sub" ]; then
          fault duplicate "$path" "a second archive copy of ${BASH_REMATCH[1]}${BASH_REMATCH[2]} ($(size_of "$path"))"
        else
          fault debris "$path" "$(stranger "$name") in the archive"
        fi
        ;;
      "$up_root"/*)
        rel=${path#"$up_root"/}
        name=${rel#*/}
        if [ -z "${up_sub[$name]:-}" ] || [ "${up_sub[$name],,}" != "${rel%%/*}" ]; then
          fault debris "$path" "$(stranger "$name") on the UP server"
        fi
        ;;
      "$down_root"/*)
        name=${path##*/}
        if [ "$path" != "$down_root/$name" ] || [ -z "${down_known[$name]:-}" ]; then
          fault debris "$path" "$(stranger "$name") on the DOWN server"
        fi
        ;;
      "$target"/* | "$messages"/*)
        name=${path##*/}
        place_of "$name"
        if [ -z "${down_known[$name]:-}" ] || [ "$placed" != "$path" ]; then
          fault debris "$path" "$(stranger "$name") in a target folder"
        fi
        ;;
      *) fault debris "$path" "left in the daemon's temporary directory" ;;
    esac
  done < <(printf '%s\0' "${!sig[@]}" | sort -z)
}

check_batch() {  # kill|clean
  local name
  snapshot
  for name in "${batch_up[@]}"; do check_up "$name" "$1"; done
  for name in "${batch_down[@]}"; do check_down "$name" "$1"; done
  [ "$1" = kill ] || check_places
}

# All files made so far, after every pass.
check_all() {
  local name
  snapshot
  for name in "${up_names[@]}"; do check_up "$name" clean; done
  for name in "${down_names[@]}"; do check_down "$name" clean; done
  check_places
}

# One pass as the administrator runs it; it must end without an error.
clean_pass() {
  local status=0
  TMPDIR=$tmp "$bin/ftpvarto-service" --config "$config" --once 2>"$work/clean.err" || status=$?
  [ "$status" -eq 0 ] ||
    fault failed "pass of round $round" "exit $status: $(tr '\n' ' ' <"$work/clean.err")"
}

log_bytes() { cat "$logs"/*/* 2>/dev/null | wc -c; }

# The step a kill cut short: the last line the daemon logged, when it logged
# one since LOG_BYTES.
last_line() {  # LOG_BYTES
  local newest
  if [ "$(log_bytes)" = "$1" ]; then
    echo "start: no line logged yet"
    return
  fi
  newest=$(find "$logs" -type f -printf '%T@ %p\n' | sort -n | tail -n 1 | cut -d ' ' -f 2-)
  [ -n "$newest" ] || return 0
  printf '%s: ' "$(basename "$(dirname "$newest")" | tr '[:lower:]' '[:upper:]')"
  tail -n 1 "$newest" | tr -d '\r' | sed -E 's/^[0-9.: ]+ +//; s/^ +//'
}

step_of() {  # LOG LINE -> the step it begins
  case $1 in
    "start: "* | *"Verze služby"* | *"Nastavení služby"*) echo start ;;
    *"Opening connection"* | *"Connection opened"* | *Login* | *"Logged in"* | *"PROP P"* | \
      *"working directory"* | *"Working directory"*)
      echo login ;;
    *"Retrieving directory"* | *"nenalezen"*) echo listing ;;
    *"Kryptování souboru"*) echo encipher ;;
    *"zakryptován"* | *"Uploading file"*) echo upload ;;
    *"File uploaded:"* | *"Přesun souboru"* | *"přesunut"* | *"Mazání tmp"* | *"vymazán"*)
      echo "archive move" ;;
    *" uploaded") echo upload ;;
    *"Directory contents retrieved"* | *"Receiving file"*) echo download ;;
    *" received"* | *"Decryptování"*) echo decipher ;;
    *"decryptován"* | *"File downloaded"* | *"Deleting file"* | *" deleted") echo delete ;;
    *) echo other ;;
  esac
}

# Round 0: one uninterrupted pass, whose span the kill moments are drawn from.
echo "killing ftpvarto-service: seed $seed (FTPVARTO_KILL_SEED), $kills_wanted kills (FTPVARTO_KILL_COUNT), $transfers connections each way (FTPVARTO_KILL_TRANSFERS)"
make_batch 0 normal
started=$(date +%s%N)
clean_pass
span_us=$((($(date +%s%N) - started) / 1000))
check_batch clean
echo "an uninterrupted pass of one batch: $((span_us / 1000)) ms"

declare -A steps=()
landed=0
round=1
while [ "$landed" -lt "$kills_wanted" ] && [ "$round" -le $((2 * kills_wanted + 4)) ]; do
  # Most kills come at a random moment of the span. Every fourth waits for
  # the move into the archive, a few milliseconds that random moments seldom
  # hit; every fourth, from another round, for the first deciphered bytes of
  # a DOWN file, as a loaded machine spends most of the span logging in.
  case $((round % 4)) in
    0)
      make_batch "$round" large
      rand 1500
      moment="${r} µs after the first entry in the archive"
      runner_args=(--created "$archive/${subs[0]}" --created "$archive/${subs[1]}" --after-us "$r")
      ;;
    2)
      make_batch "$round" normal
      rand $((span_us / 16))
      moment="$((r / 1000)) ms after the first entry in the target folders"
      runner_args=(--created "$target" --created "$messages" --after-us "$r")
      ;;
    *)
      make_batch "$round" normal
      rand "$span_us"
      moment="at $((r / 1000)) ms"
      runner_args=(--after-us "$r")
      ;;
  esac
  bytes=$(log_bytes)
  outcome=$(TMPDIR=$tmp "$runner" "${runner_args[@]}" -- \
    "$bin/ftpvarto-service" --config "$config" --once 2>>"$work/killed.err")
  if [ "$outcome" = killed ]; then
    landed=$((landed + 1))
    line=$(last_line "$bytes")
    step=$(step_of "$line")
    steps[$step]=$((${steps[$step]:-0} + 1))
    echo "round $round: killed $moment, in $step ($line)"
  else
    echo "round $round: the pass ended before the kill $moment ($outcome)"
    # Passes run faster than the first one measured (it may have met a
    # loaded machine): later moments come earlier.
    span_us=$((span_us * 3 / 4 > 1000 ? span_us * 3 / 4 : 1000))
  fi
  check_batch kill
  clean_pass
  check_batch clean
  round=$((round + 1))
done

# Later passes must have left the earlier files as they were.
round=final
check_all

if [ "$mode" = planted ]; then
  # Each planted fault and what the checks must say of it.
  expected=()
  plant_sub=${up_sub[${batch_up[0]}]}
  half=$archive/$plant_sub/${batch_up[0]}
  truncate -s "$(($(stat -c %s "$half") / 2))" "$half"
  expected+=("partial|$half" "lost|UP $plant_sub/${batch_up[0]}")
  name=${batch_up[1]}
  twice="$archive/${up_sub[$name]}/${name%.*} (1).${name##*.}"
  cp "$archive/${up_sub[$name]}/$name" "$twice"
  expected+=("duplicate|$twice")
  name=${batch_up[2]}
  stray=$archive/${up_sub[$name]}/~$name.ftpvarto-part
  : >"$stray"
  expected+=("debris|$stray")
  cut=$up_root/${up_sub[$name],,}/$name
  truncate -s 100 "$cut"
  expected+=("partial|$cut" "lost|UP ${up_sub[$name]}/$name")
  name=${batch_down[0]}
  place_of "$name"
  stray=${placed%/*}/~$name.ftpvarto-part
  head -c 10 "$originals/$name" >"$stray"
  expected+=("debris|$stray")
  truncate -s 10 "$placed"
  expected+=("partial|$placed" "lost|DOWN $name")
  name=${batch_down[1]}
  # In the folder of a process that never ran: no pid reaches the kernel's
  # largest pid_max.
  mkdir -p "$tmp/ftpvarto-0/4194304"
  cp "$originals/$name.enc" "$tmp/ftpvarto-0/4194304/$name"
  expected+=("debris|$tmp/ftpvarto-0/4194304/$name")
  name=${batch_down[2]}
  place_of "$name"
  rm "$placed"
  expected+=("lost|DOWN $name")
  cp "$originals/${batch_up[1]}" "$root/${up_sub[${batch_up[1]}]}/${batch_up[1]}"
  expected+=("unsent|$root/${up_sub[${batch_up[1]}]}/${batch_up[1]}")

  round=planted
  check_all
  missed=0
  for key in "${expected[@]}"; do
    if [ -z "${faults[$key]+set}" ]; then
      echo "MISSED: the planted fault ${key/|/: } was not reported"
      missed=$((missed + 1))
    fi
  done
  extra=$((${#faults[@]} - ${#expected[@]} + missed))
  echo "kill test planted: ${#expected[@]} faults planted, $((${#expected[@]} - missed)) reported, $extra others"
  [ "$missed" -eq 0 ] && [ "$extra" -eq 0 ]
  exit
fi

summary=""
for step in start login listing encipher upload "archive move" download decipher delete other; do
  [ -z "${steps[$step]:-}" ] || summary+="${summary:+, }$step ${steps[$step]}"
done
echo "kills landed in: ${summary:-nothing}"
[ "$landed" -eq "$kills_wanted" ] ||
  fault failed "kills" "only $landed of $kills_wanted kills found the daemon running"
echo "kill test: seed $seed, $landed kills, ${#up_names[@]} files up, ${#down_names[@]} files down," \
  "${counts[lost]} lost, ${counts[partial]} partial, ${counts[duplicate]} duplicate," \
  "${counts[debris]} debris, ${counts[unsent]} unsent, ${counts[failed]} failed"
[ "${#faults[@]}" -eq 0 ]
