#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "crypt/private_file.hpp"

namespace varto::crypt {

// A file written in pieces under a temporary name beside its path; Commit
// puts it in place, so the path never holds half a file, and a file never
// committed is removed. With replace false an existing file or link is
// refused; with replace true a link at the path is replaced, never followed.
// Every file it writes may hold a key, a password or a deciphered text: it
// is a PrivateFile from its creation. Throws std::runtime_error.
class OutputFile {
 public:
  OutputFile(const std::string& path, bool replace);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(std::string_view bytes);
  void Commit();

 private:
  std::string path_;
  bool replace_;
  std::filesystem::path temporary_;
  std::optional<PrivateFile> file_;
  bool committed_ = false;
};

// The whole file at once.
void WriteOutputFile(const std::string& path, std::string_view bytes, bool replace);

}  // namespace varto::crypt
