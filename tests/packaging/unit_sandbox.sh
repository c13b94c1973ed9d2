#!/usr/bin/env bash
# Runs COMMAND with the file system that ProtectSystem=strict, ProtectHome=yes
# and PrivateTmp=yes give a unit, for machines where systemd cannot start
# units: a mount namespace of its own, every file system read-only but the
# kernel's and the WRITABLE folders, an empty /tmp, the home folders closed.
# Usage (as root): unit_sandbox.sh WRITABLE_DIR... -- COMMAND [ARG...]
set -euo pipefail
# A folder below another writable one is no mount of its own, as systemd
# drops it: a rename between the two stays on one mount.
writable=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  writable+=("${1%/}")
  shift
done
[ $# -gt 1 ] || { echo "usage: $0 WRITABLE_DIR... -- COMMAND [ARG...]" >&2; exit 2; }
shift
mounts=()
for dir in "${writable[@]}"; do
  nested=
  for other in "${writable[@]}"; do
    if [[ $dir == "$other"/* ]]; then nested=yes; fi
  done
  [ -n "$nested" ] || mounts+=("$dir")
done

# shellcheck disable=SC2016
exec unshare --mount --propagation private bash -c '
set -euo pipefail
count=$1
shift
writable=("${@:1:count}")
shift "$count"
# Own mounts first, so that the read-only pass below can leave them writable.
for dir in "${writable[@]}"; do mount --bind "$dir" "$dir"; done
mount -t tmpfs -o mode=1777 tmpfs /tmp
for home in /home /root /run/user; do
  if [ -d "$home" ]; then mount -t tmpfs -o mode=000 tmpfs "$home"; fi
done
while read -r _ _ _ _ point _; do
  case $point in
    # Mounts below /tmp are hidden by the fresh one (left by a test, say).
    /proc | /proc/* | /sys | /sys/* | /dev | /dev/* | /tmp/*) ;;
    *) mount -o remount,bind,ro "$point" ;;
  esac
done < <(sort -u -k5,5 /proc/self/mountinfo)
for dir in "${writable[@]}" /tmp; do mount -o remount,bind,rw "$dir"; done
exec "$@"
' unit_sandbox "${#mounts[@]}" "${mounts[@]}" "$@"
