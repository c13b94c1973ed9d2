#include <windows.h>
// io.h, fcntl.h and the security header after windows.h.
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "common/files/local_files.hpp"
#include "platform/win/file_refusal.hpp"
#include "platform/win/process_account.hpp"
#include "platform/win/system_message.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"

namespace varto {
namespace {

using win::kNoFollow;
using win::RequireSingleFile;
using win::StreamOf;

// A log file that another account owns is refused too: we would append to
// what it controls. Ours is whatever the service account's token makes
// (its user or its default owner). A volume that keeps no owners (FAT)
// has none to check.
void RequireOurOwner(const win::UniqueFileHandle& handle, const std::string& path) {
  DWORD volumeFlags = 0;
  if (::GetVolumeInformationByHandleW(handle.Get(), nullptr, 0, nullptr, nullptr, &volumeFlags,
                                      nullptr, 0) &&
      (volumeFlags & FILE_PERSISTENT_ACLS) == 0) {
    return;
  }
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD code = ::GetSecurityInfo(handle.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                       &owner, nullptr, nullptr, nullptr, &descriptor);
  if (code != ERROR_SUCCESS) {
    throw std::runtime_error("Cannot open file " + path + ": " + win::SystemErrorText(code));
  }
  const win::UniqueLocalMemory descriptorOwner(descriptor);
  win::ProcessAccount account;
  if (!account.Known()) {
    throw std::runtime_error("Cannot open file " + path +
                             ": cannot read the account of the process");
  }
  if (!account.Owns(owner)) throw RefusedFile(path, "it belongs to another user");
}

}  // namespace

bool IsLink(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(win::ToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool IsHiddenOrSystem(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(win::ToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

UniqueFile CreateNewFile(const std::string& path) {
  // CREATE_NEW never opens what is there, and a reparse point under the name
  // makes the name taken rather than being followed.
  win::UniqueFileHandle handle(
      ::CreateFileW(win::ToWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return {};
    throw std::runtime_error("Cannot create file " + path + ": " + win::SystemErrorText(code));
  }
  // From here the C runtime owns the handle. The file we just made goes with
  // a failure, closed first.
  const int descriptor =
      _open_osfhandle(reinterpret_cast<intptr_t>(handle.Get()), _O_WRONLY | _O_BINARY);
  if (descriptor < 0) {
    handle.Reset();
    ::DeleteFileW(win::ToWide(path).c_str());
    throw std::runtime_error("Cannot create file " + path);
  }
  static_cast<void>(handle.Release());
  UniqueFile file(_fdopen(descriptor, "wb"));
  if (!file) {
    _close(descriptor);
    ::DeleteFileW(win::ToWide(path).c_str());
    throw std::runtime_error("Cannot create file " + path);
  }
  return file;
}

void SyncFile(std::FILE* file, const std::string& path) {
  if (std::fflush(file) != 0) {
    const std::string reason = std::error_code(errno, std::generic_category()).message();
    throw std::runtime_error("Cannot write file " + path + ": " + reason);
  }
  // The C runtime hands its handles out as integers.
  const auto handle =
      reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));  // NOLINT(performance-no-int-to-ptr)
  if (handle == INVALID_HANDLE_VALUE || !::FlushFileBuffers(handle)) {
    const DWORD code = ::GetLastError();
    throw std::runtime_error("Cannot write file " + path + ": " + win::SystemErrorText(code));
  }
}

void RenameOverFile(const std::string& from, const std::string& to) {
  if (!::MoveFileExW(win::ToWide(from).c_str(), win::ToWide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD code = ::GetLastError();
    throw std::runtime_error("Cannot rename file " + from + " to " + to + ": " +
                             win::SystemErrorText(code));
  }
}

UniqueFile OpenLogFile(const std::string& path) {
  const std::wstring wide = win::ToWide(path);
  // Shared as the C runtime's own opens share: a viewer may read meanwhile.
  const auto open = [&](DWORD disposition) {
    return ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition, kNoFollow,
                         nullptr);
  };
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD code = ERROR_FILE_NOT_FOUND;
  bool created = false;
  for (int attempt = 0; attempt < 2 && code == ERROR_FILE_NOT_FOUND; ++attempt) {
    handle = open(OPEN_EXISTING);
    code = handle == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
    if (code != ERROR_FILE_NOT_FOUND) break;
    // Missing: made new, unless another process takes the name meanwhile.
    handle = open(CREATE_NEW);
    created = handle != INVALID_HANDLE_VALUE;
    if (created) break;
    const DWORD createError = ::GetLastError();
    if (createError != ERROR_FILE_EXISTS && createError != ERROR_ALREADY_EXISTS) {
      throw std::runtime_error("Cannot create file " + path);
    }
  }
  // The loop holds a handle only when it ends with it.
  win::UniqueFileHandle file(handle);
  if (!file) {
    if (code == ERROR_PATH_NOT_FOUND) throw std::runtime_error("Cannot create file " + path);
    // A folder or a junction does not open as a file: what lies there tells
    // a refusal from a plain failure.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      throw RefusedFile(path, "it is a link");
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      throw RefusedFile(path, "it is not a regular file");
    }
    throw std::runtime_error("Cannot open file " + path);
  }
  RequireSingleFile(file, path);
  // A file made here and now is ours whatever owner the volume gives it.
  if (!created) RequireOurOwner(file, path);
  return StreamOf(std::move(file), _O_RDWR | _O_APPEND | _O_BINARY, "a+b", path);
}

}  // namespace varto
