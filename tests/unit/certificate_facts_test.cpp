// What the platform reads from certificate files: both platforms must give
// what `openssl x509 -inform der -noout -subject -issuer -dates -fingerprint
// -sha256` gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "common/base/utf8_path.hpp"
#include "common/tls/certificate_facts.hpp"
#include "common/tls/tls_stream.hpp"

namespace varto {
namespace {

using namespace std::chrono_literals;
using std::chrono::sys_days;

// Binary mode keeps the DER bytes as they are on Windows too. A file that cannot be opened throws,
// so it is not mistaken for an empty certificate.
Certificate CertificateFile(const std::string& name) {
  std::ifstream file(Utf8Path(std::string(FTPVARTO_CERTIFICATES) + "/" + name), std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + name);
  return {std::string(std::istreambuf_iterator<char>(file), {})};
}

struct FactsCase {
  const char* file;
  const char* subject;
  const char* issuer;
  std::chrono::sys_seconds notBefore;
  std::chrono::sys_seconds notAfter;
  const char* sha256;
};

// One instance for each row of the table below; the row is the whole input, so a new certificate
// file needs only a new row.
class CertificateFactsTest : public testing::TestWithParam<FactsCase> {};

TEST_P(CertificateFactsTest, ReadsNamesDatesAndFingerprint) {
  const FactsCase& expected = GetParam();
  const CertificateFacts facts = DescribeCertificate(CertificateFile(expected.file));
  EXPECT_EQ(facts.subject, expected.subject);
  EXPECT_EQ(facts.issuer, expected.issuer);
  EXPECT_EQ(facts.notBefore, expected.notBefore);
  EXPECT_EQ(facts.notAfter, expected.notAfter);
  EXPECT_EQ(facts.sha256, expected.sha256);
}

// notBefore=Dec 13 20:31:57 2026 GMT, notAfter=Nov 19 20:31:57 2126 GMT
constexpr auto kMadeAt = sys_days{2026y / 12 / 13} + 20h + 31min + 57s;
// This is 36500 days after kMadeAt: the hundred years between hold 24 leap days, 2100 having none,
// and the date falls 24 days short of the anniversary.
constexpr auto kEndsAt = sys_days{2126y / 11 / 19} + 20h + 31min + 57s;

// Only leaf.der has an issuer that differs from its subject, so it is the row that would show the
// two names being swapped.
INSTANTIATE_TEST_SUITE_P(
    Certificates, CertificateFactsTest,
    testing::Values(
        FactsCase{"self_signed.der", "CN=FTPVarto self-signed", "CN=FTPVarto self-signed", kMadeAt,
                  kEndsAt, "67f0937443d7322a8a1028c078b9095bb97ad0d5ba0e714463608afba504696c"},
        FactsCase{"expired.der", "CN=FTPVarto expired", "CN=FTPVarto expired",
                  sys_days{2000y / 1 / 1}, sys_days{2001y / 1 / 1},
                  "18b76184c13c4dd1aa367a7a57e3097a27514e6ebd8ec75cb86c92dbcda02c1a"},
        FactsCase{"ca.der", "CN=FTPVarto test CA", "CN=FTPVarto test CA", kMadeAt, kEndsAt,
                  "f9bca1383cd955fe7a52c765b51211699e6a83411af21e99fea509d706b379a0"},
        FactsCase{"leaf.der", "CN=ftpvarto.test", "CN=FTPVarto test CA", kMadeAt, kEndsAt,
                  "72a2fa046d9b750ab984a38622e276c31e34dc81d173558516cb77075fee31e1"}),
    [](const testing::TestParamInfo<FactsCase>& param) {
      // Test names may not hold a dot, and underscores are reserved by GoogleTest, so
      // "self_signed.der" becomes "selfsigned". The names must stay distinct after this.
      std::string name = param.param.file;
      name.resize(name.find('.'));
      name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
      return name;
    });

TEST(CertificateFactsBadInputTest, RefusesWhatIsNoCertificate) {
  // Nothing at all, plain text, and the first 200 bytes of a real certificate, which starts
  // properly and then breaks off. The list is built before the loop body runs, so an exception
  // from CertificateFile fails the test and cannot pass for the expected one.
  for (const std::string& bytes : {std::string(), std::string("not a certificate"),
                                   CertificateFile("leaf.der").der.substr(0, 200)}) {
    EXPECT_THROW(DescribeCertificate({bytes}), std::runtime_error) << bytes.size() << " bytes";
  }
}

}  // namespace
}  // namespace varto
