#pragma once
// A scratch directory of real files for the local file steps, removed after
// each case, and the plain reads and writes the cases check them with.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "common/base/path_helpers.hpp"
#include "common/base/utf8_path.hpp"
#include "common/files/held_directory.hpp"
#include "common/files/local_files.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto::test {

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream file(Utf8Path(path), std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  ASSERT_TRUE(file) << "cannot write " << path;
}

// Read with the C++ library, not with the code under test.
inline std::string ReadBytes(const std::string& path) {
  std::ifstream file(Utf8Path(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

inline bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(Utf8Path(path), error);
}

// Bytes that any re-encoding or a single short read would change.
inline std::string AwkwardBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

// The file as HeldDirectory::OpenFile of its folder opens it, read whole.
inline std::string ReadJoined(const std::string& path) {
  const std::size_t cut = path.find_last_of(kPathSeparator);
  const HeldDirectory folder = HeldDirectory::Open(path.substr(0, cut));
  const UniqueFile file = folder.OpenFile(path.substr(cut + 1));
  std::string joined;
  std::string piece(kFilePieceSize, '\0');
  for (std::size_t got = kFilePieceSize; got == kFilePieceSize;) {
    got = std::fread(piece.data(), 1, piece.size(), file.get());
    joined.append(piece, 0, got);
  }
  return joined;
}

// The message of what `step` throws; fails the case when it throws nothing.
template <typename Step>
std::string ErrorOf(Step step) {
  try {
    step();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  ADD_FAILURE() << "no error";
  return {};
}

class LocalFilesTest : public testing::Test {
 protected:
  void TearDown() override {
    std::error_code error;
    std::filesystem::remove_all(Utf8Path(directory_), error);
  }

  [[nodiscard]] std::string PathOf(const std::string& name) const {
    return directory_ + kPathSeparator + name;
  }

  const std::string directory_ = MakeScratchDirectory();
};

// A second directory on another file system, for moves that must copy.
class LocalFilesAcrossVolumes : public LocalFilesTest {
 protected:
  void SetUp() override {
    if (other_.empty()) GTEST_SKIP() << "no second file system reachable without mounting";
  }
  void TearDown() override {
    std::error_code error;
    if (!other_.empty()) std::filesystem::remove_all(Utf8Path(other_), error);
    LocalFilesTest::TearDown();
  }

  [[nodiscard]] std::string OtherPathOf(const std::string& name) const {
    return other_ + kPathSeparator + name;
  }

  const std::string other_ = MakeScratchDirectoryElsewhere();
};

}  // namespace varto::test
