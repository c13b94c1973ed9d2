#pragma once
// The transfer cycles against the real vsftpd, with a folder outside every
// configured one where a test keeps what a neighbour must not reach.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/integration/transfer_fixture.hpp"

namespace varto::test {

class NeighbourTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    std::filesystem::create_directories(Utf8Path(elsewhere_));
  }
  // A file only root may read, in that folder.
  std::string RootOnlyFile(const std::string& name, const std::string& bytes) const {
    const std::string path = elsewhere_ + "/" + name;
    WriteFile(path, bytes);
    EXPECT_EQ(chmod(path.c_str(), 0600), 0);
    return path;
  }

  std::string elsewhere_ = scratch_ + "/elsewhere";
};

}  // namespace varto::test
