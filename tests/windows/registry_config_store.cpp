/*
 * Keeps the tests' configuration in the real registry, under one fixed key of the local machine.
 * The setters write values of different registry types, and the opener then reads them back
 * through the program's own registry code. The key is removed when a store is made and when it
 * goes, so two stores must not live at the same time, and whatever the key held before is lost.
 */
#include <windows.h>

#include "platform/win/registry_key.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"
#include "tests/unit/config_store.hpp"

namespace varto::test {
namespace {

constexpr wchar_t kKeyPath[] = L"Software\\Marbex\\FTPVartoFile";

class RegistryConfigStore final : public ConfigStore {
 public:
  // No key exists until the first value is set, so an untouched store stands for a missing
  // configuration.
  RegistryConfigStore() { ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKeyPath); }
  ~RegistryConfigStore() override { ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKeyPath); }

  void SetString(const std::string& name, const std::string& value) override {
    SetText(name, value, REG_SZ);
  }
  void SetExpandString(const std::string& name, const std::string& value) override {
    SetText(name, value, REG_EXPAND_SZ);
  }
  void SetInteger(const std::string& name, std::int32_t value) override {
    const auto data = static_cast<DWORD>(value);
    Set(name, REG_DWORD, &data, sizeof data);
  }
  void SetWrongType(const std::string& name) override {
    // Binary data is neither text nor a DWORD, the two kinds the other setters write.
    const BYTE data[3] = {1, 2, 3};
    Set(name, REG_BINARY, data, sizeof data);
  }

  ConfigKeyOpener Opener() override {
    return [] { return OpenRegistryConfigKey(); };
  }

 private:
  void SetText(const std::string& name, const std::string& value, DWORD type) {
    const std::wstring wide = win::ToWide(value);
    // The size is in bytes and includes the closing zero: "ab" gives (2 + 1) * 2 = 6.
    Set(name, type, wide.c_str(), static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
  }

  void Set(const std::string& name, DWORD type, const void* data, DWORD size) {
    win::UniqueRegistryKey key;
    ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKeyPath, 0, nullptr, 0, KEY_WRITE, nullptr, key.Put(),
                      nullptr);
    ::RegSetValueExW(key.Get(), win::ToWide(name).c_str(), 0, type, static_cast<const BYTE*>(data),
                     size);
  }
};

}  // namespace

std::unique_ptr<ConfigStore> ConfigStore::Create() {
  return std::make_unique<RegistryConfigStore>();
}

}  // namespace varto::test
