#pragma once
// A program's path as Windows runs it from a command line or a Run value.
#include <string>

namespace varto::win {

// In double quotes when it has a blank, so that no program planted at the
// blank's place (C:\Program.exe for C:\Program Files\...) runs instead.
inline std::wstring QuotedWhenBlank(const std::wstring& path) {
  if (path.find(L' ') == std::wstring::npos) return path;
  return L"\"" + path + L"\"";
}

}  // namespace varto::win
