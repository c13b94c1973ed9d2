#include <windows.h>
// The security headers need windows.h first.
#include <aclapi.h>
#include <sddl.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/temp_directory.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"

namespace varto {
namespace {

[[noreturn]] void Fail(const std::wstring& directory, const std::string& reason) {
  throw std::runtime_error("Cannot use temporary directory " + win::ToUtf8(directory) + ": " +
                           reason);
}

std::string LastErrorText() { return "Windows error " + std::to_string(::GetLastError()); }

// The SID that the process token names as its user (TokenUser) or as the
// default owner of what it creates (TokenOwner).
std::vector<BYTE> TokenSid(TOKEN_INFORMATION_CLASS kind) {
  win::UniqueKernelObject token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Put())) return {};
  DWORD size = 0;
  ::GetTokenInformation(token.Get(), kind, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !::GetTokenInformation(token.Get(), kind, buffer.data(), size, &size)) {
    return {};
  }
  const PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                     : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
  const auto* first = static_cast<const BYTE*>(sid);
  return {first, first + ::GetLengthSid(sid)};
}

std::wstring SidText(std::vector<BYTE>& sid) {
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(sid.data(), &text)) return {};
  const win::UniqueLocalMemory owner(text);
  return text;
}

}  // namespace

std::string GetTempDirectory() {
  wchar_t base[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
  if (length == 0 || length > MAX_PATH) Fail(L"%TEMP%", LastErrorText());
  std::wstring directory = base;
  if (directory.back() != L'\\') directory += L'\\';
  directory += L"FTPVarto";

  std::vector<BYTE> user = TokenSid(TokenUser);
  if (user.empty()) Fail(directory, "cannot read the account of the process");
  // LocalSystem and elevated administrators create objects owned by their
  // token's default owner (often BUILTIN\Administrators), not by the user.
  std::vector<BYTE> defaultOwner = TokenSid(TokenOwner);
  // Protected DACL: the account alone, inherited by everything inside.
  const std::wstring sddl = L"D:P(A;OICI;FA;;;" + SidText(user) + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
    Fail(directory, LastErrorText());
  }
  const win::UniqueLocalMemory descriptorOwner(descriptor);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  if (!::CreateDirectoryW(directory.c_str(), &attributes) &&
      ::GetLastError() != ERROR_ALREADY_EXISTS) {
    Fail(directory, LastErrorText());
  }
  // It may have been there before us: it must be our own real directory.
  const DWORD kind = ::GetFileAttributesW(directory.c_str());
  if (kind == INVALID_FILE_ATTRIBUTES) Fail(directory, LastErrorText());
  if ((kind & FILE_ATTRIBUTE_DIRECTORY) == 0 || (kind & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    Fail(directory, "it is not a directory");
  }
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR current = nullptr;
  if (::GetNamedSecurityInfoW(directory.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &current) != ERROR_SUCCESS) {
    Fail(directory, "cannot read its owner");
  }
  const win::UniqueLocalMemory currentOwner(current);
  const bool ours =
      owner != nullptr && (::EqualSid(owner, user.data()) ||
                           (!defaultOwner.empty() && ::EqualSid(owner, defaultOwner.data())));
  if (!ours) {
    Fail(directory, "it belongs to another account");
  }
  return win::ToUtf8(directory) + "\\";
}

}  // namespace varto
