// Prints the access list of a file or of a key under HKEY_LOCAL_MACHINE:
// "protected" or "inherits", then one line an entry, "allow SID" or
// "deny SID" ("other TYPE" for the rest). Exit 1 when it cannot be read.
// Usage: ftpvarto_rights_probe file PATH | key PATH
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"

namespace {

// Gives "?" for a SID that cannot be converted, so its entry still gets a line. The system
// allocates the text, and owned holds it until the UTF-8 copy is made.
std::string SidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) return "?";
  const varto::win::UniqueLocalMemory owned(text);
  return varto::win::ToUtf8(text);
}

}  // namespace

// Both kinds fill the same status and descriptor, and the printing below is shared. Exit codes are
// 2 for wrong usage, 1 for a failed read and 0 otherwise.
int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::puts("usage: ftpvarto_rights_probe file PATH | key PATH");
    return 2;
  }
  const std::wstring kind = argv[1];
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // Stays in place when the kind is neither "file" nor "key", so an unknown word ends in the
  // "cannot read" branch with error 87.
  DWORD status = ERROR_INVALID_PARAMETER;
  if (kind == L"file") {
    status = ::GetNamedSecurityInfoW(argv[2], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                     nullptr, nullptr, nullptr, &descriptor);
  } else if (kind == L"key") {
    varto::win::UniqueRegistryKey key;
    // READ_CONTROL is enough to read the access list; the key's values are not touched.
    status = static_cast<DWORD>(
        ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, argv[2], 0, READ_CONTROL, key.Put()));
    if (status == ERROR_SUCCESS) {
      status = ::GetSecurityInfo(key.Get(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr,
                                 nullptr, nullptr, nullptr, &descriptor);
    }
  }
  if (status != ERROR_SUCCESS) {
    std::printf("cannot read: error %lu\n", status);
    return 1;
  }
  // The list and its entries point into this one block of memory, so it has to stay owned until
  // the loop is done.
  const varto::win::UniqueLocalMemory owned(descriptor);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  // The protected flag means that entries of the parent are not inherited.
  std::puts((control & SE_DACL_PROTECTED) != 0 ? "protected" : "inherits");
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  // A missing or null list puts no limit on access, whereas an empty one grants nothing. The empty
  // one passes this check and prints no entry lines.
  if (!present || dacl == nullptr) {
    std::puts("no list");
    return 0;
  }
  for (DWORD index = 0; index < dacl->AceCount; ++index) {
    void* entry = nullptr;
    if (!::GetAce(dacl, index, &entry)) continue;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    // In the plain allow and deny entries the SID is stored inline from SidStart on, so that
    // field's address serves as the SID pointer. Other types may be laid out differently, so just
    // their type number is printed.
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
      std::printf("allow %s\n",
                  SidText(&static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart).c_str());
    } else if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
      std::printf("deny %s\n", SidText(&static_cast<ACCESS_DENIED_ACE*>(entry)->SidStart).c_str());
    } else {
      std::printf("other %u\n", static_cast<unsigned>(header->AceType));
    }
  }
  return 0;
}
