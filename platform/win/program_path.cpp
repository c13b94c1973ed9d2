#include "platform/win/program_path.hpp"

#include <windows.h>

namespace varto::win {

std::wstring ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const auto size = static_cast<DWORD>(path.size());
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), size);
    if (length < size) {
      path.resize(length);
      return path;
    }
    // Cut short: try again with room for a long path.
    path.resize(path.size() * 2);
  }
}

}  // namespace varto::win
