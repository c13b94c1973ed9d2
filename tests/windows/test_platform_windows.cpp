/*
 * Gives the tests their Windows versions of environment changes, scratch directories and file
 * helpers. Text comes in and goes out as UTF-8 and is widened for the system calls. The functions
 * share the process environment: GetTempPathW looks at TMP first, so a scratch directory made
 * after SetEnvironmentValue has changed TMP lands under the new value. Directories made here are
 * not removed here.
 */
#include <windows.h>

#include <stdexcept>

#include "platform/win/wide_text.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto::test {

void SetEnvironmentValue(const std::string& name, const std::string& value) {
  ::SetEnvironmentVariableW(win::ToWide(name).c_str(), win::ToWide(value).c_str());
}

std::string MakeScratchDirectory() {
  wchar_t base[MAX_PATH + 1] = {};
  ::GetTempPathW(MAX_PATH + 1, base);
  for (unsigned attempt = 0;; ++attempt) {
    const std::wstring path = std::wstring(base) + L"ftpvarto-test-" +
                              std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(::GetTickCount() + attempt);
    // A taken name moves on to the next number: if tick 5000 exists, attempt 1 tries 5001,
    // provided the tick count has not moved.
    if (::CreateDirectoryW(path.c_str(), nullptr)) return win::ToUtf8(path);
    // Other errors must end the endless loop, as a new name would not cure a missing parent
    // directory.
    if (::GetLastError() != ERROR_ALREADY_EXISTS)
      throw std::runtime_error("CreateDirectory failed");
  }
}

std::string HostPath(const std::string& linuxPath) { return "Z:" + linuxPath; }

std::string MakeScratchDirectoryElsewhere() {
  // The host's /dev/shm, a memory file system, through drive Z:.
  static int count = 0;
  const std::string path = HostPath("/dev/shm") + "\\ftpvarto-test-" +
                           std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++count);
  // An empty string tells the caller that the directory could not be made; nothing is thrown.
  return ::CreateDirectoryW(win::ToWide(path).c_str(), nullptr) ? path : std::string();
}

std::string TestProgramPath() {
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
  return win::ToUtf8(std::wstring(path, length));
}

int ConnectionRefusedCode() { return WSAECONNREFUSED; }

void MarkHidden(const std::string& path) {
  const std::wstring wide = win::ToWide(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  // The hidden flag is added to the attributes read before, so a read-only file stays read-only.
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      !::SetFileAttributesW(wide.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN)) {
    throw std::runtime_error("cannot hide " + path);
  }
}

}  // namespace varto::test
