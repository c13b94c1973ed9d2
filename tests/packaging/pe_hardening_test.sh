#!/usr/bin/env bash
# The Windows programs and the DLL as built: each PE header asks for ASLR
# (DYNAMIC_BASE, with a .reloc section so the loader can move the image),
# data execution prevention (NX_COMPAT) and, on x64, 64-bit ASLR
# (HIGH_ENTROPY_VA).
# Usage: pe_hardening_test.sh OBJDUMP "FLAG..." FILE...
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: $0 OBJDUMP \"FLAG...\" FILE..." >&2; exit 2; }
objdump=$1
read -r -a wanted <<<"$2"
shift 2

failures=0
for file in "$@"; do
  headers=$("$objdump" -p -h "$file") || { echo "FAILED: $objdump cannot read $file" >&2; exit 1; }
  # "DllCharacteristics	00000160" and then one flag name a line.
  flags=$(sed -n '/^DllCharacteristics/,/^SizeOfStackReserve/p' <<<"$headers" | sed -n 's/^[[:space:]]\+\([A-Z_]\+\)$/\1/p')
  for flag in "${wanted[@]}"; do
    if ! grep -qx "$flag" <<<"$flags"; then
      echo "FAILED: $(basename "$file") lacks $flag (it has: $(tr '\n' ' ' <<<"$flags"))" >&2
      failures=$((failures + 1))
    fi
  done
  if ! grep -qE '^ +[0-9]+ \.reloc ' <<<"$headers"; then
    echo "FAILED: $(basename "$file") has no .reloc section: it cannot be moved" >&2
    failures=$((failures + 1))
  fi
  echo "$(basename "$file"): $(tr '\n' ' ' <<<"$flags")"
done
[ "$failures" -eq 0 ] && echo "passed"
[ "$failures" -eq 0 ]
