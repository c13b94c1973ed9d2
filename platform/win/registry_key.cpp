/*
 * Reads, writes and protects the values of one open registry key under HKEY_LOCAL_MACHINE. Open,
 * Create and CreateSecret produce the object, which owns the handle until it is destroyed. Reads
 * go through Query, first for type and size and then for the data, and writes go through Write.
 * Errors leave as SettingsError, while an absent value is an ordinary result for reads and
 * deletion.
 */
#include "platform/win/registry_key.hpp"

#include <aclapi.h>
#include <windows.h>

#include <string>
#include <utility>

#include "platform/win/admin_only_security.hpp"
#include "platform/win/dacl_readers.hpp"
#include "platform/win/system_message.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"

namespace varto {
namespace {

// Used for error texts alone; the API calls take the root and the path separately.
std::string FullName(std::string_view path) { return "HKEY_LOCAL_MACHINE\\" + std::string(path); }

[[noreturn]] void CannotOpen(std::string_view path, LSTATUS status) {
  throw SettingsError("Cannot open registry key " + FullName(path) + ": " +
                      win::SystemErrorText(static_cast<unsigned long>(status)));
}

}  // namespace

// Defined here so that the header needs no Windows types.
struct RegistryKey::Handle {
  win::UniqueRegistryKey key;
};

RegistryKey::RegistryKey(std::unique_ptr<Handle> handle, std::string_view path)
    : handle_(std::move(handle)), path_(path) {}

// Defaulted here because destroying the unique_ptr needs the complete Handle, which the header
// merely declares.
RegistryKey::~RegistryKey() = default;

// Just a missing key gives null. Denied access throws, so a caller can tell "not installed" from
// "not allowed".
std::unique_ptr<RegistryKey> RegistryKey::Open(bool writable, std::string_view path) {
  auto handle = std::make_unique<Handle>();
  const LSTATUS status = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, win::ToWide(path).c_str(), 0,
                                         writable ? KEY_ALL_ACCESS : KEY_READ, handle->key.Put());
  if (status == ERROR_FILE_NOT_FOUND) return nullptr;
  if (status != ERROR_SUCCESS) CannotOpen(path, status);
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<RegistryKey>(new RegistryKey(std::move(handle), path));
}

// An existing key is opened with its values and rights unchanged; the caller is not told which of
// the two happened.
std::unique_ptr<RegistryKey> RegistryKey::Create(std::string_view path) {
  auto handle = std::make_unique<Handle>();
  const LSTATUS status = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, win::ToWide(path).c_str(), 0,
                                           nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                           nullptr, handle->key.Put(), nullptr);
  if (status != ERROR_SUCCESS) CannotOpen(path, status);
  return std::unique_ptr<RegistryKey>(new RegistryKey(std::move(handle), path));
}

// Protects the key in two steps. The descriptor given at creation covers a new key from its first
// moment, but Windows ignores it for a key that exists already, so the same DACL is then set on
// the open handle. If that fails, the function throws and no RegistryKey is returned.
std::unique_ptr<RegistryKey> RegistryKey::CreateSecret(std::string_view path) {
  win::AdminOnlySecurity security(win::AdminOnlySecurity::Object::RegistryKey);
  auto handle = std::make_unique<Handle>();
  const LSTATUS status = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, win::ToWide(path).c_str(), 0,
                                           nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                           security.Attributes(), handle->key.Put(), nullptr);
  if (status != ERROR_SUCCESS) CannotOpen(path, status);
  {
    // A key made by hand or by a .reg file has its parent's rights, which let
    // every user read; and Wine drops the rights given at creation.
    const DWORD result =
        ::SetSecurityInfo(handle->key.Get(), SE_REGISTRY_KEY,
                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                          nullptr, security.Dacl(), nullptr);
    // SetSecurityInfo returns its error code directly, so GetLastError has no part here.
    if (result != ERROR_SUCCESS) {
      throw SettingsError("Cannot set the rights of registry key " + FullName(path) + ": " +
                          win::SystemErrorText(result));
    }
  }
  return std::unique_ptr<RegistryKey>(new RegistryKey(std::move(handle), path));
}

// Works on a key opened read-only as well, since KEY_READ includes the right to read the
// descriptor.
std::string RegistryKey::OtherReaders() const {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD status =
      ::GetSecurityInfo(handle_->key.Get(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, nullptr, nullptr, &descriptor);
  if (status != ERROR_SUCCESS) {
    throw SettingsError("Cannot read the rights of registry key " + FullName(path_) + ": " +
                        win::SystemErrorText(status));
  }
  // GetSecurityInfo allocates the descriptor with LocalAlloc. This owner frees it after the result
  // has been built from it.
  const win::UniqueLocalMemory owned(descriptor);
  return win::OtherReaders(descriptor, KEY_QUERY_VALUE);
}

// REG_EXPAND_SZ text comes back as stored, with its %NAME% parts not expanded.
std::optional<std::string> RegistryKey::ReadString(std::string_view name) {
  DWORD type = 0;
  DWORD size = 0;
  if (!Query(name, &type, nullptr, &size)) return std::nullopt;
  if (type != REG_SZ && type != REG_EXPAND_SZ) throw SettingsError(InvalidDataType(name));
  // Sizes are in bytes, and stored text may lack its terminator, hence one spare character. "ab"
  // with its terminator is 6 bytes: the buffer gets 6 / 2 + 1 = 4 characters, the second query
  // reports 6 bytes again, 3 characters remain, and trimming the zero leaves 2.
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  // The value existed a moment ago, so its absence now is an error and not std::nullopt.
  if (!Query(name, &type, reinterpret_cast<BYTE*>(value.data()), &size)) {
    throw SettingsError(FailedToGetData(name));
  }
  value.resize(size / sizeof(wchar_t));
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  return win::ToUtf8(value);
}

// The 32 bits are kept and read as signed: 0xFFFFFFFF written by WriteInteger comes back as -1.
std::optional<std::int32_t> RegistryKey::ReadInteger(std::string_view name) {
  DWORD type = 0;
  DWORD size = 0;
  if (!Query(name, &type, nullptr, &size)) return std::nullopt;
  if (type != REG_DWORD || size != sizeof(DWORD)) throw SettingsError(InvalidDataType(name));
  DWORD value = 0;
  if (!Query(name, &type, reinterpret_cast<BYTE*>(&value), &size)) {
    throw SettingsError(FailedToGetData(name));
  }
  return static_cast<std::int32_t>(value);
}

void RegistryKey::WriteString(std::string_view name, std::string_view value) {
  const std::wstring text = win::ToWide(value);
  // The size counts the terminator, as REG_SZ requires: "ab" is written as (2 + 1) * 2 = 6 bytes.
  Write(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void RegistryKey::WriteInteger(std::string_view name, std::uint32_t value) {
  const DWORD data = value;
  Write(name, REG_DWORD, &data, sizeof data);
}

void RegistryKey::WriteBinary(std::string_view name, std::span<const unsigned char> value) {
  Write(name, REG_BINARY, value.data(), static_cast<DWORD>(value.size()));
}

// A value of another type counts too, even one that ReadString and ReadInteger would reject.
bool RegistryKey::HasValue(std::string_view name) const {
  DWORD type = 0;
  DWORD size = 0;
  return Query(name, &type, nullptr, &size);
}

void RegistryKey::DeleteValue(std::string_view name) {
  const LSTATUS status = ::RegDeleteValueW(handle_->key.Get(), win::ToWide(name).c_str());
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
    throw SettingsError("Failed to delete '" + std::string(name) +
                        "': " + win::SystemErrorText(static_cast<unsigned long>(status)));
  }
}

// With null data Windows fills in type and size alone. With a buffer, size goes in as its capacity
// and comes out as the bytes used; a value that has outgrown the buffer ends in SettingsError.
bool RegistryKey::Query(std::string_view name, unsigned long* type, unsigned char* data,
                        unsigned long* size) const {
  const LSTATUS status =
      ::RegQueryValueExW(handle_->key.Get(), win::ToWide(name).c_str(), nullptr, type, data, size);
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS) throw SettingsError(FailedToGetData(name));
  return true;
}

// size is in bytes, whatever the type.
void RegistryKey::Write(std::string_view name, unsigned long type, const void* data,
                        unsigned long size) {
  const LSTATUS status = ::RegSetValueExW(handle_->key.Get(), win::ToWide(name).c_str(), 0, type,
                                          static_cast<const BYTE*>(data), size);
  if (status != ERROR_SUCCESS) throw SettingsError(FailedToSetData(name));
}

std::unique_ptr<ConfigKey> OpenRegistryConfigKey() { return RegistryKey::Open(false); }

}  // namespace varto
