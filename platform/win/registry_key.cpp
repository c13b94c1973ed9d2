#include "registry_key.hpp"

#include <windows.h>

#include <string>
#include <utility>

#include "system_message.hpp"
#include "unique_handle.hpp"
#include "wide_text.hpp"

namespace varto {
namespace {

constexpr wchar_t kKeyPath[] = L"Software\\Marbex\\FTPVartoFile";

class RegistryConfigKey final : public ConfigKey {
 public:
  explicit RegistryConfigKey(win::UniqueRegistryKey key) : key_(std::move(key)) {}

  std::optional<std::string> ReadString(std::string_view name) override {
    const std::wstring wideName = win::ToWide(name);
    DWORD type = 0;
    DWORD size = 0;
    if (!Query(name, wideName, &type, nullptr, &size)) return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ) throw SettingsError(InvalidDataType(name));
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (!Query(name, wideName, &type, reinterpret_cast<BYTE*>(value.data()), &size)) {
      throw SettingsError(FailedToGetData(name));
    }
    value.resize(size / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.pop_back();
    return win::ToUtf8(value);
  }

  std::optional<std::int32_t> ReadInteger(std::string_view name) override {
    const std::wstring wideName = win::ToWide(name);
    DWORD type = 0;
    DWORD size = 0;
    if (!Query(name, wideName, &type, nullptr, &size)) return std::nullopt;
    if (type != REG_DWORD || size != sizeof(DWORD)) throw SettingsError(InvalidDataType(name));
    DWORD value = 0;
    if (!Query(name, wideName, &type, reinterpret_cast<BYTE*>(&value), &size)) {
      throw SettingsError(FailedToGetData(name));
    }
    return static_cast<std::int32_t>(value);
  }

 private:
  // False when the value does not exist; throws when it cannot be read.
  bool Query(std::string_view name, const std::wstring& wideName, DWORD* type, BYTE* data,
             DWORD* size) const {
    const LSTATUS status =
        ::RegQueryValueExW(key_.Get(), wideName.c_str(), nullptr, type, data, size);
    if (status == ERROR_FILE_NOT_FOUND) return false;
    if (status != ERROR_SUCCESS) throw SettingsError(FailedToGetData(name));
    return true;
  }

  win::UniqueRegistryKey key_;
};

}  // namespace

std::unique_ptr<ConfigKey> OpenRegistryConfigKey() {
  win::UniqueRegistryKey key;
  const LSTATUS status = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeyPath, 0, KEY_READ, key.Put());
  if (status == ERROR_FILE_NOT_FOUND) return nullptr;
  if (status != ERROR_SUCCESS) {
    throw SettingsError(
        R"(Cannot open registry key HKEY_LOCAL_MACHINE\Software\Marbex\FTPVartoFile: )" +
        win::SystemErrorText(static_cast<unsigned long>(status)));
  }
  return std::make_unique<RegistryConfigKey>(std::move(key));
}

}  // namespace varto
