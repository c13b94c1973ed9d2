// The platform's certificate checks on certificate files: both platforms
// must give the same verdicts.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/base/utf8_path.hpp"
#include "common/tls/certificate_judge.hpp"
#include "common/tls/tls_stream.hpp"

namespace varto {
namespace {

// Throws when the file is absent. Otherwise an empty certificate would reach the judge, and the
// rows that expect Invalid could pass for the wrong reason.
Certificate CertificateFile(const std::string& name) {
  std::ifstream file(Utf8Path(std::string(FTPVARTO_CERTIFICATES) + "/" + name), std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + name);
  return {std::string(std::istreambuf_iterator<char>(file), {})};
}

// The rows put an issuer before the certificate it issued, as in ca.der, leaf.der. The name
// becomes part of the test's name, so it may hold only letters and digits.
struct JudgeCase {
  const char* name;
  std::vector<const char*> chain;
  CertificateVerdict expected;
};

class ChainJudgeTest : public testing::TestWithParam<JudgeCase> {};

TEST_P(ChainJudgeTest, JudgesTheChain) {
  std::vector<Certificate> chain;
  for (const char* file : GetParam().chain) chain.push_back(CertificateFile(file));
  // A new judge for each call, so no row depends on what another one judged. No host name is
  // passed either: the verdict concerns the certificates alone.
  EXPECT_EQ(MakeCertificateJudge()->JudgeChain(chain), GetParam().expected);
}

// A chain that ends in a root the platform does not trust is SelfSigned, while a leaf whose issuer
// is absent or wrong is Invalid. expired.der is its own issuer too, yet its dates decide and make
// it Invalid.
INSTANTIATE_TEST_SUITE_P(
    Certificates, ChainJudgeTest,
    testing::Values(
        JudgeCase{"Empty", {}, CertificateVerdict::CannotBeJudged},
        JudgeCase{"SelfSigned", {"self_signed.der"}, CertificateVerdict::SelfSigned},
        JudgeCase{"Expired", {"expired.der"}, CertificateVerdict::Invalid},
        JudgeCase{"UntrustedCaAndLeaf", {"ca.der", "leaf.der"}, CertificateVerdict::SelfSigned},
        JudgeCase{"LeafWithoutIssuer", {"leaf.der"}, CertificateVerdict::Invalid},
        JudgeCase{"WrongIssuer", {"self_signed.der", "leaf.der"}, CertificateVerdict::Invalid}),
    [](const testing::TestParamInfo<JudgeCase>& param) { return std::string(param.param.name); });

// seen holds the certificates met earlier, which may vouch for the one under judgement; empty
// means that nothing was seen.
struct SeenCase {
  const char* name;
  const char* certificate;
  std::vector<const char*> seen;
  CertificateVerdict expected;
};

class SeenJudgeTest : public testing::TestWithParam<SeenCase> {};

TEST_P(SeenJudgeTest, JudgesAgainstTheSeen) {
  std::vector<Certificate> seen;
  for (const char* file : GetParam().seen) seen.push_back(CertificateFile(file));
  EXPECT_EQ(MakeCertificateJudge()->JudgeAgainstSeen(CertificateFile(GetParam().certificate), seen),
            GetParam().expected);
}

// Having been seen makes the leaf Valid, and so does having seen its issuer, even after an
// unrelated certificate in the list. It changes nothing for a self-signed certificate, which stays
// SelfSigned, or for an expired one, which stays Invalid.
INSTANTIATE_TEST_SUITE_P(
    Certificates, SeenJudgeTest,
    testing::Values(
        SeenCase{"SelfSigned", "self_signed.der", {}, CertificateVerdict::SelfSigned},
        SeenCase{"SelfSignedSeenBefore",
                 "self_signed.der",
                 {"self_signed.der"},
                 CertificateVerdict::SelfSigned},
        SeenCase{"Expired", "expired.der", {}, CertificateVerdict::Invalid},
        SeenCase{"ExpiredSeenBefore", "expired.der", {"expired.der"}, CertificateVerdict::Invalid},
        SeenCase{"LeafSeenBefore", "leaf.der", {"leaf.der"}, CertificateVerdict::Valid},
        SeenCase{"LeafWithItsIssuer",
                 "leaf.der",
                 {"self_signed.der", "ca.der"},
                 CertificateVerdict::Valid},
        SeenCase{"LeafAlone", "leaf.der", {}, CertificateVerdict::Invalid},
        SeenCase{
            "LeafWithAnotherIssuer", "leaf.der", {"self_signed.der"}, CertificateVerdict::Invalid}),
    [](const testing::TestParamInfo<SeenCase>& param) { return std::string(param.param.name); });

// One unreadable entry is Invalid, unlike the chain with no entries at all, which is
// CannotBeJudged.
TEST(CertificateJudgeTest, BytesThatAreNoCertificateAreInvalid) {
  const Certificate garbage{"not a certificate"};
  EXPECT_EQ(MakeCertificateJudge()->JudgeChain({garbage}), CertificateVerdict::Invalid);
  EXPECT_EQ(MakeCertificateJudge()->JudgeAgainstSeen(garbage, {}), CertificateVerdict::Invalid);
}

}  // namespace
}  // namespace varto
