#pragma once
// A new file for a secret, readable only by its owner's side from the moment
// it exists: mode 0600 on Linux; on Windows SYSTEM and Administrators alone,
// no entry inherited from the folder. Defined by crypt/private_file_*.cpp.
// Throws std::runtime_error naming the path.
#include <memory>
#include <string>
#include <string_view>

namespace varto::crypt {

class PrivateFile {
 public:
  // Created where no file and no link is; a taken name is refused.
  explicit PrivateFile(const std::string& path);
  ~PrivateFile();
  PrivateFile(const PrivateFile&) = delete;
  PrivateFile& operator=(const PrivateFile&) = delete;

  void Write(std::string_view bytes);
  // Closes it, reporting the failure a last write may carry.
  void Close();

 private:
  struct Handle;
  std::string path_;
  std::unique_ptr<Handle> handle_;
};

}  // namespace varto::crypt
