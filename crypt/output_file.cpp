#include "output_file.hpp"

#include <array>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "../common/utf8_path.hpp"
#include "aes_gcm.hpp"

namespace varto::crypt {
namespace {

std::string RandomSuffix() {
  std::array<std::uint8_t, 8> bytes{};
  RandomBytes(bytes);
  std::string suffix = ".tmp";
  for (const std::uint8_t byte : bytes) {
    suffix += "0123456789abcdef"[byte >> 4];
    suffix += "0123456789abcdef"[byte & 0x0F];
  }
  return suffix;
}

}  // namespace

void WriteOutputFile(const std::string& path, std::string_view bytes, bool replace) {
  namespace fs = std::filesystem;
  const fs::path target = Utf8Path(path);
  std::error_code error;
  if (!replace && fs::exists(target, error)) {
    throw std::runtime_error(path + " already exists; it is not overwritten");
  }
  const fs::path temporary = Utf8Path(path + RandomSuffix());
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) throw std::runtime_error("cannot create " + Utf8Text(temporary));
    fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace, error);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
      fs::remove(temporary, error);
      throw std::runtime_error("cannot write " + Utf8Text(temporary));
    }
  }
  // A link is made only where no file is, so a file that appeared meanwhile
  // is refused too; a rename replaces.
  if (replace) {
    fs::rename(temporary, target, error);
  } else {
    fs::create_hard_link(temporary, target, error);
    std::error_code ignored;
    fs::remove(temporary, ignored);
  }
  if (error) {
    const std::string reason = error.message();
    fs::remove(temporary, error);
    throw std::runtime_error("cannot write " + path + ": " + reason);
  }
}

}  // namespace varto::crypt
