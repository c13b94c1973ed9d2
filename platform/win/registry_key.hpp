#pragma once
// A key under HKEY_LOCAL_MACHINE; by default Software\Marbex\FTPVartoFile,
// the key both programs meet in: the service reads it, the setup program
// reads and writes it.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/config/config_key.hpp"

namespace varto {

inline constexpr char kConfigKeyPath[] = "Software\\Marbex\\FTPVartoFile";

class RegistryKey final : public ConfigKey {
 public:
  // The key opened without creating it: read-only, or with all access for
  // the setup program. Null when it does not exist; throws SettingsError
  // when it cannot be opened.
  static std::unique_ptr<RegistryKey> Open(bool writable, std::string_view path = kConfigKeyPath);
  // With all access, created when missing. Throws SettingsError.
  static std::unique_ptr<RegistryKey> Create(std::string_view path = kConfigKeyPath);
  // The same for a key that holds a secret ("ServicePswd"): created with
  // rights for SYSTEM and Administrators alone, nothing inherited, and an
  // existing key's rights set to those. Throws SettingsError.
  static std::unique_ptr<RegistryKey> CreateSecret(std::string_view path = kConfigKeyPath);

  ~RegistryKey() override;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  std::optional<std::string> ReadString(std::string_view name) override;
  std::optional<std::int32_t> ReadInteger(std::string_view name) override;

  // REG_SZ and REG_DWORD. Throw SettingsError "Failed to set data for
  // '<name>'".
  void WriteString(std::string_view name, std::string_view value);
  void WriteInteger(std::string_view name, std::uint32_t value);
  void WriteBinary(std::string_view name, std::span<const unsigned char> value);

  bool HasValue(std::string_view name) const;
  // A value that is not there is no error. Throws SettingsError.
  void DeleteValue(std::string_view name);

  // Who besides SYSTEM, Administrators and this process's account may read
  // the key's values: empty when nobody. Throws SettingsError.
  std::string OtherReaders() const;

 private:
  struct Handle;
  explicit RegistryKey(std::unique_ptr<Handle> handle, std::string_view path);
  // False when the value does not exist; throws when it cannot be read.
  bool Query(std::string_view name, unsigned long* type, unsigned char* data,
             unsigned long* size) const;
  void Write(std::string_view name, unsigned long type, const void* data, unsigned long size);

  std::unique_ptr<Handle> handle_;
  std::string path_;
};

// The service's configuration key, read-only. Null when the key does not
// exist.
std::unique_ptr<ConfigKey> OpenRegistryConfigKey();

}  // namespace varto
