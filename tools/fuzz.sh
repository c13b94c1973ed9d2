#!/usr/bin/env bash
# Builds the reply parser's libFuzzer target with clang and runs it.
# Usage: tools/fuzz.sh [SECONDS]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=build/fuzz
mkdir -p "$out/corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -I. \
  tests/fuzz/ftp_reply_fuzz.cpp common/ftp/ftp_reply.cpp common/base/untrusted_text.cpp -o "$out/ftp_reply_fuzz"
"$out/ftp_reply_fuzz" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
  "$out/corpus" tests/fuzz/corpus 2>&1 | tail -n 12
