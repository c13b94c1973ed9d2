#!/usr/bin/env bash
# Builds all four presets and runs the tests of linux, linux-asan and
# windows-x64 (under Wine). Ends with one line "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

passed=0
failed=0
count_ctest() {  # adds what a ctest run printed to the totals
  local summary
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1)
  if [ -z "$summary" ]; then
    failed=$((failed + 1))
    return
  fi
  local bad total
  bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
  total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$summary")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
}

echo "== format"
if ! git ls-files '*.cpp' '*.hpp' '*.h' | xargs clang-format --dry-run -Werror; then
  echo "clang-format: files differ from .clang-format"
  failed=$((failed + 1))
fi

echo "== include graph"
if ! python3 tools/include-graph.py; then
  echo "include graph: a cycle, or an include that the libraries' links do not allow"
  failed=$((failed + 1))
fi

# Every core the machine has; the presets' own count suits a small one.
jobs=$(nproc)
for preset in linux linux-asan windows-x64 windows-x86; do
  echo "== build $preset"
  if ! { cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j "$jobs"; } \
      >"build-$preset.log" 2>&1; then
    tail -n 40 "build-$preset.log"
    echo "build of $preset failed"
    failed=$((failed + 1))
    continue
  fi
  [ "$preset" = windows-x86 ] && continue
  echo "== test $preset"
  ctest --preset "$preset" 2>&1 | tee "test-$preset.log" | grep -vE '^ *([0-9]+/[0-9]+ Test +#|Start +[0-9]+:)'
  count_ctest "test-$preset.log"
  if [ "$preset" = linux ]; then
    # The kill test's counts reach only ctest's own log.
    grep -hE '^kill test( planted)?: ' build/linux/Testing/Temporary/LastTest.log ||
      echo "kill test: no counts in build/linux/Testing/Temporary/LastTest.log"
  fi
done

echo "== fuzz (reply parser, 30 s)"
if tools/fuzz.sh 30 >fuzz.log 2>&1; then
  grep -E 'stat::number_of_executed_units' fuzz.log
  passed=$((passed + 1))
else
  tail -n 30 fuzz.log
  failed=$((failed + 1))
fi

echo "== tidy"
if ! tools/tidy.sh >tidy.log 2>&1; then
  tail -n 40 tidy.log
  failed=$((failed + 1))
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
