#include <windows.h>
// The security headers need windows.h first.
#include <aclapi.h>
#include <sddl.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>

#include "common/files/temp_directory_parts.hpp"
#include "platform/win/dacl_readers.hpp"
#include "platform/win/folder_itself.hpp"
#include "platform/win/process_account.hpp"
#include "platform/win/system_message.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"

namespace varto {
namespace {

std::wstring SidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) return {};
  const win::UniqueLocalMemory owner(text);
  return text;
}

// A protected DACL for the account alone, inherited by everything inside.
win::UniqueLocalMemory PrivateRights(PSID user) {
  const std::wstring sddl = L"D:P(A;OICI;FA;;;" + SidText(user) + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
    return win::UniqueLocalMemory();
  }
  return win::UniqueLocalMemory(descriptor);
}

// Creates the directory with the private rights. The last error tells why
// it failed.
bool CreatePrivateDirectory(const std::wstring& path, PSID user) {
  const win::UniqueLocalMemory descriptor = PrivateRights(user);
  if (!descriptor) return false;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.Get(), FALSE};
  return ::CreateDirectoryW(path.c_str(), &attributes) != FALSE;
}

// Gives an existing directory of ours the private rights in place of a list
// that lets others in; empty when done, else why not.
std::string ReplaceRights(HANDLE directory, PSID user, const std::string& others) {
  const win::UniqueLocalMemory descriptor = PrivateRights(user);
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (!descriptor || !::GetSecurityDescriptorDacl(descriptor.Get(), &present, &dacl, &defaulted)) {
    return "its access list lets in " + others +
           " and no other can be made: " + win::SystemErrorText(::GetLastError());
  }
  const DWORD status = ::SetSecurityInfo(
      directory, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
      nullptr, nullptr, dacl, nullptr);
  if (status != ERROR_SUCCESS) {
    return "its access list lets in " + others +
           " and cannot be replaced: " + win::SystemErrorText(status);
  }
  return {};
}

}  // namespace

std::string UsualTempDirectory() {
  wchar_t base[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
  if (length == 0 || length > MAX_PATH) {
    const DWORD code = ::GetLastError();
    throw std::runtime_error("Cannot find the temporary directory: " + win::SystemErrorText(code));
  }
  std::wstring directory = base;
  if (directory.back() != L'\\') directory += L'\\';
  return win::ToUtf8(directory + L"FTPVarto");
}

std::string ClaimPrivateDirectory(const std::string& path) {
  const std::wstring directory = win::ToWide(path);
  win::ProcessAccount account;
  if (!account.Known()) return "cannot read the account of the process";
  if (!CreatePrivateDirectory(directory, account.User()) &&
      ::GetLastError() != ERROR_ALREADY_EXISTS) {
    return win::SystemErrorText(::GetLastError());
  }
  // It may have been there before us: it must be our own real directory.
  // What it is, its owner and its rights are read and changed through a
  // handle of the directory itself, never of what a link there points to.
  const win::OpenedFolder folder = win::OpenFolderItself(directory, READ_CONTROL | WRITE_DAC);
  if (!folder.refusal.empty()) return folder.refusal;
  const HANDLE handle = folder.handle.Get();
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR current = nullptr;
  if (::GetSecurityInfo(handle, SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &current) != ERROR_SUCCESS) {
    return "cannot read its owner";
  }
  const win::UniqueLocalMemory currentOwner(current);
  if (!account.Owns(owner)) return "it belongs to another account";
  const std::string others = win::OtherAccess(current, win::kAnyRight);
  if (others.empty()) return {};
  return ReplaceRights(handle, account.User(), others);
}

std::string MakeFreshPrivateDirectory(const std::string& usual) {
  win::ProcessAccount account;
  if (!account.Known()) {
    throw std::runtime_error("Cannot create a directory beside " + usual +
                             ": cannot read the account of the process");
  }
  // A name someone holds already fails to be created: another one is tried.
  // Made here and now, the directory is ours with the DACL we gave it.
  std::random_device random;
  std::wstring tried;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint32_t number = random();
    std::wstring ending(9, L'-');
    for (std::size_t digit = 8; digit > 0; --digit, number >>= 4) {
      ending[digit] = L"0123456789ABCDEF"[number & 0xFU];
    }
    tried = win::ToWide(usual) + ending;
    if (CreatePrivateDirectory(tried, account.User())) return win::ToUtf8(tried);
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  const DWORD code = ::GetLastError();
  throw std::runtime_error("Cannot create a directory " + win::ToUtf8(tried) + ": " +
                           win::SystemErrorText(code));
}

std::uint32_t CurrentProcessId() { return ::GetCurrentProcessId(); }

bool ProcessIsAlive(std::uint32_t id) {
  win::UniqueKernelObject process(
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, id));
  // One we may not open runs all the same.
  if (!process) return ::GetLastError() == ERROR_ACCESS_DENIED;
  // An ended process whose handle someone still holds can be opened.
  return ::WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT;
}

}  // namespace varto
