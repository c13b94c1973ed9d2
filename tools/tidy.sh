#!/usr/bin/env bash
# clang-tidy over our sources: the Linux ones with the linux preset's compile
# database, the Windows ones with windows-x64's, read by clang as MinGW code.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/linux/compile_commands.json ] || cmake --preset linux >/dev/null
[ -f build/windows-x64/compile_commands.json ] || cmake --preset windows-x64 >/dev/null

windows_file='(_win|_cng)\.cpp$|^platform/win/|^setup/'
linux_files=$(git ls-files 'common/*.cpp' 'crypt/*.cpp' 'platform/posix/*.cpp' 'service/*.cpp' |
  grep -vE "$windows_file")
windows_files=$(git ls-files 'crypt/*.cpp' 'platform/win/*.cpp' 'service/*.cpp' 'setup/*.cpp' |
  grep -E "$windows_file")

# GCC's own intrinsic headers are not for clang: its built-in ones stand in.
gcc_include=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")/include
windows_args=(--extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-nostdlibinc
  "--extra-arg=-isystem$gcc_include/c++" "--extra-arg=-isystem$gcc_include/c++/x86_64-w64-mingw32"
  --extra-arg=-isystem/usr/x86_64-w64-mingw32/include)

# One file a process, as many at once as the machine has cores.
status=0
xargs -r -P "$(nproc)" -n 1 clang-tidy --quiet -p build/linux <<<"$linux_files" 2>/dev/null ||
  status=1
xargs -r -P "$(nproc)" -n 1 clang-tidy --quiet -p build/windows-x64 "${windows_args[@]}" \
  <<<"$windows_files" 2>/dev/null || status=1
exit $status
