/*
 * Gives the first two numbers of a file's version resource as text. A missing path, a folder, a
 * file without version data or a failed query gives an empty string.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "common/base/file_version.hpp"
#include "platform/win/wide_text.hpp"

namespace varto {

std::string GetFileVersionStr(const std::string& path) {
  const std::wstring widePath = win::ToWide(path);
  const DWORD attributes = ::GetFileAttributesW(widePath.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return "";
  }
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(widePath.c_str(), &ignored);
  if (size == 0) return "";
  std::vector<char> buffer(size);
  VS_FIXEDFILEINFO* info = nullptr;
  UINT infoSize = 0;
  if (!::GetFileVersionInfoW(widePath.c_str(), 0, size, buffer.data()) ||
      !::VerQueryValueW(buffer.data(), L"\\", reinterpret_cast<void**>(&info), &infoSize) ||
      info == nullptr || infoSize < sizeof(VS_FIXEDFILEINFO)) {
    return "";
  }
  // Each 16-bit half holds one number: 0x0002000A gives "2.10", which is no decimal fraction, so
  // compare the parts as numbers.
  return std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
         std::to_string(LOWORD(info->dwFileVersionMS));
}

}  // namespace varto
