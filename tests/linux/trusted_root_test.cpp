// A chain that leads to a root the system trusts is valid. OpenSSL takes the
// system's CA bundle from SSL_CERT_FILE, so the test trusts its CA that way.
#include <stdlib.h>

#include <gtest/gtest.h>

#include "common/ftp/ftps_client.hpp"
#include "common/tls/certificate_judge.hpp"
#include "tests/integration/chain_recorder.hpp"
#include "tests/integration/scripted_server.hpp"

namespace varto {
namespace {

TEST(FtpsTrustedRootServersTest, ChainToATrustedRootIsValid) {
  const auto servers = test::ReadServersEnv();
  const auto connector = MakeTlsConnector();
  const auto judge = MakeCertificateJudge();
  test::ChainRecorder recorder;
  {
    FtpsClient client(*connector, recorder);
    client.Open("127.0.0.1", static_cast<std::uint16_t>(std::stoi(servers.at("PORT_CHAIN"))));
  }
  ASSERT_FALSE(recorder.chain.empty());
  EXPECT_EQ(judge->JudgeChain(recorder.chain), CertificateVerdict::Invalid);
  setenv("SSL_CERT_FILE", servers.at("CA_PEM").c_str(), 1);
  EXPECT_EQ(judge->JudgeChain(recorder.chain), CertificateVerdict::Valid);
  unsetenv("SSL_CERT_FILE");
}

}  // namespace
}  // namespace varto
