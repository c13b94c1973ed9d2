/*
 * Backs ConfigStore with a file of Name=Value lines in a scratch directory and supplies the
 * factory that creates it. Each setter adds a line and rewrites the file; the opener parses the
 * file only when it is called, so it also sees settings made after Opener() returned.
 */
#include <fstream>
#include <vector>

#include "platform/posix/config_file_key.hpp"
#include "tests/unit/config_store.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto::test {
namespace {

class ConfigFileStore final : public ConfigStore {
 public:
  ConfigFileStore() : path_(MakeScratchDirectory() + "/ftpvarto.conf") {}

  void SetString(const std::string& name, const std::string& value) override {
    Add(name + "=" + value);
  }
  void SetExpandString(const std::string& name, const std::string& value) override {
    Add(name + "=" + value);
  }
  void SetInteger(const std::string& name, std::int32_t value) override {
    Add(name + "=" + std::to_string(value));
  }
  void SetWrongType(const std::string& name) override { Add(name + "=12abc"); }

  ConfigKeyOpener Opener() override {
    // The path is captured by copy, so the opener does not depend on the store's lifetime.
    return [path = path_] { return OpenConfigFileKey(path); };
  }

 private:
  // Lines are never replaced: setting one name twice writes it twice, which OpenConfigFileKey
  // refuses.
  void Add(const std::string& line) {
    lines_.push_back(line);
    std::ofstream file(path_, std::ios::binary | std::ios::trunc);
    file << "# written by the test\n\n";
    for (const std::string& each : lines_) file << each << '\n';
  }

  std::string path_;
  std::vector<std::string> lines_;
};

}  // namespace

std::unique_ptr<ConfigStore> ConfigStore::Create() { return std::make_unique<ConfigFileStore>(); }

}  // namespace varto::test
