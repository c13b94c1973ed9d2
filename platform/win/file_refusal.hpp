#pragma once
// Why a file opened under a name another account may have planted must not
// be used, and the hand-over of its handle to the C runtime; shared by the
// Windows file steps.
#include <windows.h>
// io.h and fcntl.h after windows.h.
#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/files/local_files.hpp"
#include "common/files/staged_file.hpp"
#include "platform/win/system_message.hpp"
#include "platform/win/unique_handle.hpp"

namespace varto::win {

// The reparse point itself is opened, never what it points to; Refusal
// then turns it down.
inline constexpr DWORD kNoFollow = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;

// What the system knows of an opened file; nullopt with the last error set.
inline std::optional<BY_HANDLE_FILE_INFORMATION> InformationOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(handle, &information)) return std::nullopt;
  return information;
}

// A reparse point (link, junction, mount point), anything but a file on a
// disk, or a file with another name somewhere (a hard link another account
// may have made to a file it cannot read). Empty when fine.
inline std::string Refusal(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& information) {
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return "it is a link";
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      ::GetFileType(handle) != FILE_TYPE_DISK) {
    return "it is not a regular file";
  }
  if (information.nNumberOfLinks != 1) {
    return "it has " + std::to_string(information.nNumberOfLinks) + " links";
  }
  return {};
}

// "Cannot open file <path>: <reason>": a RefusedFile when refused.
inline void RequireSingleFile(const UniqueFileHandle& handle, const std::string& path) {
  const auto information = InformationOf(handle.Get());
  if (!information) {
    const DWORD code = ::GetLastError();
    throw std::runtime_error("Cannot open file " + path + ": " + SystemErrorText(code));
  }
  if (const std::string refusal = Refusal(handle.Get(), *information); !refusal.empty()) {
    throw RefusedFile(path, refusal);
  }
}

// Hands the handle to a C runtime stream, which closes it from then on.
inline UniqueFile StreamOf(UniqueFileHandle handle, int flags, const char* mode,
                           const std::string& path) {
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle.Get()), flags);
  if (descriptor < 0) throw std::runtime_error("Cannot open file " + path);
  static_cast<void>(handle.Release());
  UniqueFile stream(_fdopen(descriptor, mode));
  if (!stream) {
    _close(descriptor);
    throw std::runtime_error("Cannot open file " + path);
  }
  return stream;
}

}  // namespace varto::win
