// Rule 2 against the servers whose certificates the test CA signed, with the
// CA trusted through SSL_CERT_FILE as for curl; and the rights of what the
// state folder gets.
#include <stdlib.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/integration/trust_fixture.hpp"

namespace varto {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

class ServerTrustChainServersTest : public test::TrustFixture {
 protected:
  void SetUp() override { setenv("SSL_CERT_FILE", servers_.at("CA_PEM").c_str(), 1); }
  void TearDown() override { unsetenv("SSL_CERT_FILE"); }

  mode_t Mode(const std::string& path) const {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }
};

// Valid for the host: accepted under both, nothing remembered, nothing said.
TEST_F(ServerTrustChainServersTest, CertificateThatNamesTheHostIsValidForIt) {
  for (const char* check : {"tofu", "strict"}) {
    SCOPED_TRACE(check);
    EXPECT_EQ(Connect(Port("PORT_CHAIN"), {std::string("CertificateCheck=") + check}), "");
  }
  EXPECT_FALSE(std::filesystem::exists(stateDir_));
  EXPECT_THAT(sink_.Warnings(), IsEmpty());
}

TEST_F(ServerTrustChainServersTest, CertificateForAnotherHostIsTrustedOnFirstUseOrRefused) {
  const std::string port = Port("PORT_OTHERHOST");
  const std::string sha = test::Fingerprint("OTHERHOST_SHA256");
  EXPECT_EQ(Connect(port, {"CertificateCheck=strict"}),
            "Server certificate of 127.0.0.1:" + port +
                " is not trusted: the certificate does not name 127.0.0.1; SHA-256 " + sha);
  EXPECT_FALSE(std::filesystem::exists(stateDir_));
  EXPECT_EQ(Connect(port), "");
  EXPECT_THAT(sink_.Warnings(), ElementsAre("FTPVarto DOWN: " + FirstUse(port, sha)));
  // Made owner-only, as the key files.
  EXPECT_EQ(Mode(stateDir_), 0700U);
  EXPECT_EQ(Mode(KnownServersPath()), 0600U);
  EXPECT_EQ(KnownServers(), "127.0.0.1:" + port + " " + sha + " 5.3.2024\n");
}

// A state folder others can write to decides nothing.
TEST_F(ServerTrustChainServersTest, StateFolderOthersCanWriteIsRefused) {
  std::filesystem::create_directories(stateDir_);
  chmod(stateDir_.c_str(), 0777);
  EXPECT_THAT(Connect(Port(FTPVARTO_TEST_SERVER)),
              HasSubstr("Cannot use state folder " + stateDir_ + ": others can write to it"));
  EXPECT_FALSE(std::filesystem::exists(KnownServersPath()));
}

}  // namespace
}  // namespace varto
