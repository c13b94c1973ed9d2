// The service runs for years: a CA the administrator adds to the system's
// bundle counts from the next judgement, without a restart, though the
// bundle is read once and kept.
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "common/tls/certificate_judge.hpp"
#include "common/tls/tls_stream.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto {
namespace {

Certificate CertificateFile(const std::string& name) {
  std::ifstream file(std::string(FTPVARTO_CERTIFICATES) + "/" + name, std::ios::binary);
  return {std::string(std::istreambuf_iterator<char>(file), {})};
}

// A PEM bundle of the DER certificates named.
void WriteBundle(const std::string& path, const std::vector<const char*>& names) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  for (const char* name : names) {
    const Certificate certificate = CertificateFile(name);
    const auto* bytes = reinterpret_cast<const unsigned char*>(certificate.der.data());
    const std::unique_ptr<X509, decltype(&X509_free)> parsed(
        d2i_X509(nullptr, &bytes, static_cast<long>(certificate.der.size())), X509_free);
    ASSERT_TRUE(parsed) << name;
    ASSERT_EQ(PEM_write_X509(file, parsed.get()), 1);
  }
  ASSERT_EQ(std::fclose(file), 0);
}

TEST(RootBundle, ACaAddedToTheBundleCountsAtTheNextJudgement) {
  const std::string bundle = test::MakeScratchDirectory() + "/roots.pem";
  WriteBundle(bundle, {"self_signed.der"});
  setenv("SSL_CERT_FILE", bundle.c_str(), 1);
  const auto judge = MakeCertificateJudge();
  const std::vector<Certificate> chain = {CertificateFile("leaf.der")};
  EXPECT_EQ(judge->JudgeChain(chain), CertificateVerdict::Invalid);
  EXPECT_EQ(judge->JudgeChain(chain), CertificateVerdict::Invalid);
  WriteBundle(bundle, {"self_signed.der", "ca.der"});
  EXPECT_EQ(judge->JudgeChain(chain), CertificateVerdict::Valid);
  // And taken away again.
  WriteBundle(bundle, {"self_signed.der"});
  EXPECT_EQ(judge->JudgeChain(chain), CertificateVerdict::Invalid);
  unsetenv("SSL_CERT_FILE");
}

// A CA only in the folder, under its hashed name, as c_rehash leaves it.
TEST(RootBundle, ACaInTheHashedFolderCounts) {
  const std::string folder = test::MakeScratchDirectory();
  const Certificate ca = CertificateFile("ca.der");
  const auto* bytes = reinterpret_cast<const unsigned char*>(ca.der.data());
  const std::unique_ptr<X509, decltype(&X509_free)> parsed(
      d2i_X509(nullptr, &bytes, static_cast<long>(ca.der.size())), X509_free);
  ASSERT_TRUE(parsed);
  char hash[16];
  std::snprintf(hash, sizeof hash, "%08lx", X509_subject_name_hash(parsed.get()));
  WriteBundle(folder + "/" + hash + ".0", {"ca.der"});
  setenv("SSL_CERT_FILE", (folder + "/no-bundle.pem").c_str(), 1);
  setenv("SSL_CERT_DIR", folder.c_str(), 1);
  const auto judge = MakeCertificateJudge();
  EXPECT_EQ(judge->JudgeChain({CertificateFile("leaf.der")}), CertificateVerdict::Valid);
  unsetenv("SSL_CERT_DIR");
  unsetenv("SSL_CERT_FILE");
}

}  // namespace
}  // namespace varto
