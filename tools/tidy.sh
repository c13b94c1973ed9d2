#!/usr/bin/env bash
# clang-tidy over our Linux sources, using the linux preset's compile database.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/linux/compile_commands.json ] || cmake --preset linux >/dev/null
files=$(git ls-files 'common/*.cpp' 'crypt/*.cpp' 'platform/posix/*.cpp' \
  | grep -vE '_(win|cng)\.cpp$')
status=0
for file in $files; do
  clang-tidy --quiet -p build/linux "$file" 2>/dev/null || status=1
done
exit $status
