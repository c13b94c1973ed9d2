// Rule 2 against the servers whose certificates the test CA signed, with the
// CA trusted as the system's own roots are: valid for the host it names,
// trusted on first use or refused for another.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ftp/ftps_client.hpp"
#include "tests/integration/chain_recorder.hpp"
#include "tests/integration/trust_fixture.hpp"

namespace varto {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class TrustedRootServersTest : public test::TrustFixture {
 protected:
  void SetUp() override { authority_.emplace(servers_); }
  void TearDown() override { authority_.reset(); }

  std::optional<test::TrustedTestAuthority> authority_;
};

// The names a certificate gives its host: an address is matched with the
// IP address entries, a name with the DNS entries; nothing else passes.
TEST_F(TrustedRootServersTest, ACertificateNamesTheAddressesAndNamesOfItsEntries) {
  test::ChainRecorder recorder;
  {
    FtpsClient client(*connector_, recorder);
    client.Open("127.0.0.1", static_cast<std::uint16_t>(std::stoi(Port("PORT_CHAIN"))));
  }
  ASSERT_FALSE(recorder.chain.empty());
  struct Case {
    const char* host;
    bool named;
  };
  for (const Case& c :
       {Case{"127.0.0.1", true}, Case{"localhost", true}, Case{"127.0.0.2", false},
        Case{"::1", false}, Case{"other.example", false}, Case{"127.0.0.1.example", false}}) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(judge_->WhyNotValidForHost(recorder.chain, c.host),
              c.named ? "" : std::string("the certificate does not name ") + c.host);
  }
}

// Valid for the host: accepted under both, nothing remembered, nothing said.
TEST_F(TrustedRootServersTest, CertificateThatNamesTheHostIsValidForIt) {
  for (const char* check : {"tofu", "strict"}) {
    SCOPED_TRACE(check);
    EXPECT_EQ(Connect(Port("PORT_CHAIN"), {std::string("CertificateCheck=") + check}), "");
  }
  EXPECT_FALSE(std::filesystem::exists(Utf8Path(stateDir_)));
  EXPECT_THAT(sink_.Warnings(), IsEmpty());
}

TEST_F(TrustedRootServersTest, CertificateForAnotherHostIsTrustedOnFirstUseOrRefused) {
  const std::string port = Port("PORT_OTHERHOST");
  const std::string sha = test::Fingerprint("OTHERHOST_SHA256");
  EXPECT_EQ(Connect(port, {"CertificateCheck=strict"}),
            "Server certificate of 127.0.0.1:" + port +
                " is not trusted: the certificate does not name 127.0.0.1; SHA-256 " + sha);
  EXPECT_FALSE(std::filesystem::exists(Utf8Path(stateDir_)));
  EXPECT_EQ(Connect(port), "");
  EXPECT_THAT(sink_.Warnings(), ElementsAre("FTPVarto DOWN: " + FirstUse(port, sha)));
  EXPECT_EQ(KnownServers(), "127.0.0.1:" + port + " " + sha + " 5.3.2024\n");
}

}  // namespace
}  // namespace varto
