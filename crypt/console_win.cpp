#include <windows.h>
// shellapi.h needs windows.h first.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "crypt/console.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"

namespace varto::crypt {

void UseBinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

// argv holds the ANSI code page's text; the wide command line holds all of it.
std::vector<std::string> Utf8Arguments(int /*argc*/, char** /*argv*/) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  const win::UniqueLocalMemory owner(wide);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(win::ToUtf8(wide[i]));
  return arguments;
}

}  // namespace varto::crypt
