/*
 * Turns a path into a C stream by handing one open file from owner to owner: the Win32 handle, a
 * CRT descriptor over it, then a FILE over that. The link check asks the opened handle, not the
 * path, so a name swapped meanwhile cannot change what was checked. Each failure throws
 * std::runtime_error naming the path.
 */
#include <windows.h>
// io.h and fcntl.h after windows.h.
#include <fcntl.h>
#include <io.h>

#include <stdexcept>

#include "common/files/staged_file.hpp"
#include "platform/win/system_message.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"

namespace varto {

UniqueFile OpenStagedFile(const std::string& path, StagedAccess access) {
  const bool write = access == StagedAccess::Write;
  // The reparse point itself is opened, never what it points to; it is
  // refused below.
  win::UniqueFileHandle handle(
      ::CreateFileW(win::ToWide(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                    FILE_SHARE_READ, nullptr, write ? CREATE_ALWAYS : OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) {
    // Read before the message is built, since other calls in between could change the last error.
    const DWORD code = ::GetLastError();
    throw std::runtime_error("Cannot open file " + path + ": " + win::SystemErrorText(code));
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(handle.Get(), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    throw std::runtime_error("Cannot open file " + path + ": it is a link");
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle.Get()),
                                         write ? _O_WRONLY | _O_BINARY : _O_RDONLY | _O_BINARY);
  // On this throw the handle still belongs to its guard, which closes it.
  if (descriptor < 0) throw std::runtime_error("Cannot open file " + path);
  // The descriptor owns the handle now.
  static_cast<void>(handle.Release());
  UniqueFile file(_fdopen(descriptor, write ? "wb" : "rb"));
  if (!file) {
    // No stream took the descriptor, so it is closed by hand; that closes the handle too.
    _close(descriptor);
    throw std::runtime_error("Cannot open file " + path);
  }
  return file;
}

}  // namespace varto
