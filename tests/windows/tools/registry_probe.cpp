// Prints the values of HKEY_LOCAL_MACHINE\Software\Marbex\FTPVartoFile, or
// of the key under HKEY_LOCAL_MACHINE given as the argument, one a line:
// NAME=sz:TEXT, NAME=expand_sz:TEXT, NAME=dword:NUMBER, NAME=hex:BYTES or
// NAME=type N. Exit 1 without the key. (wine reg query flattens text beyond ASCII.)
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"

int wmain(int argc, wchar_t** argv) {
  varto::win::UniqueRegistryKey key;
  const wchar_t* path = argc > 1 ? argv[1] : L"Software\\Marbex\\FTPVartoFile";
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, key.Put()) != ERROR_SUCCESS) {
    std::puts("no key");
    return 1;
  }
  for (DWORD index = 0;; ++index) {
    wchar_t name[512] = {};
    DWORD nameSize = 512;
    DWORD type = 0;
    std::vector<BYTE> data(1 << 20);
    auto dataSize = static_cast<DWORD>(data.size());
    if (::RegEnumValueW(key.Get(), index, name, &nameSize, nullptr, &type, data.data(),
                        &dataSize) != ERROR_SUCCESS) {
      break;
    }
    const std::string shownName = varto::win::ToUtf8(name);
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
      std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), dataSize / sizeof(wchar_t));
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      std::printf("%s=%s:%s\n", shownName.c_str(), type == REG_SZ ? "sz" : "expand_sz",
                  varto::win::ToUtf8(text).c_str());
    } else if (type == REG_DWORD) {
      std::printf("%s=dword:%lu\n", shownName.c_str(),
                  *reinterpret_cast<const unsigned long*>(data.data()));
    } else if (type == REG_BINARY) {
      std::printf("%s=hex:", shownName.c_str());
      for (DWORD i = 0; i < dataSize; ++i) std::printf("%02x", data[i]);
      std::printf("\n");
    } else {
      std::printf("%s=type %lu\n", shownName.c_str(), type);
    }
  }
  return 0;
}
