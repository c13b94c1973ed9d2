// Pin lines as administrators write them.
#include "common/config/certificate_pins.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/config/config_key.hpp"

namespace varto {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// 64 lowercase digits without colons: the form in which accepted pins come back, whatever way they
// were written.
const std::string kLower = "67f0937443d7322a8a1028c078b9095bb97ad0d5ba0e714463608afba504696c";

// A pin of nullopt means that the text must be refused.
struct PinCase {
  const char* name;
  std::string text;
  std::optional<std::string> pin;
};

class PinnedFingerprintTest : public testing::TestWithParam<PinCase> {};

TEST_P(PinnedFingerprintTest, ReadsOrRefusesTheText) {
  EXPECT_EQ(PinnedFingerprint(GetParam().text), GetParam().pin);
}

// Colons are dropped wherever they stand, and what remains must be exactly 64 hexadecimal digits.
// NotHex and NonAscii cut as many bytes as they add, so they keep 64 bytes and can fail only for
// the characters.
INSTANTIATE_TEST_SUITE_P(
    Texts, PinnedFingerprintTest,
    testing::Values(
        PinCase{"Plain", kLower, kLower},
        PinCase{"OpensslStyle",
                "67:F0:93:74:43:D7:32:2A:8A:10:28:C0:78:B9:09:5B:B9:7A:D0:D5:BA:0E:71:44:63:60:8A:"
                "FB:A5:04:69:6C",
                kLower},
        PinCase{"ColonsAnywhere",
                ":67f0:937443d7322a8a1028c078b9095bb97ad0d5ba0e714463608afba504696c:", kLower},
        PinCase{"Empty", "", std::nullopt}, PinCase{"OnlyColons", ":::", std::nullopt},
        PinCase{"Shorter", kLower.substr(1), std::nullopt},
        PinCase{"Longer", kLower + "0", std::nullopt},
        PinCase{"NotHex", kLower.substr(1) + "g", std::nullopt},
        PinCase{"Blank", kLower + " ", std::nullopt},
        PinCase{"Sha1Length", kLower.substr(0, 40), std::nullopt},
        PinCase{"NonAscii", kLower.substr(2) + "\xc3\xa9", std::nullopt}),
    [](const testing::TestParamInfo<PinCase>& param) { return std::string(param.param.name); });

TEST(CertificatePinsTest, TakesEveryLineOfTheNameInAnyCase) {
  // The second key and its value are in capitals: the key must still match and the value come back
  // in lowercase, in line order. DownCertSha256 ends in the name asked for, yet must not be
  // counted with it.
  const Settings lines{"Host=h", "CertSha256=" + kLower, "CERTSHA256=" + std::string(64, 'A'),
                       "DownCertSha256=" + std::string(64, 'b')};
  EXPECT_THAT(CertificatePins(lines, "CertSha256"), ElementsAre(kLower, std::string(64, 'a')));
  EXPECT_THAT(CertificatePins(lines, "DownCertSha256"), ElementsAre(std::string(64, 'b')));
  EXPECT_THAT(CertificatePins(lines, "UpCertSha256"), IsEmpty());
}

TEST(CertificatePinsTest, OneMalformedLineIsAnError) {
  for (const std::string& value : {std::string(), std::string("x"), kLower + "00"}) {
    // A good line stands first, so the bad one must not be skipped in favour of it.
    const Settings lines{"CertSha256=" + kLower, "CertSha256=" + value};
    // Caught by hand because the message is checked as well as the type; it names the key but does
    // not repeat the value.
    try {
      CertificatePins(lines, "CertSha256");
      ADD_FAILURE() << "no error for '" << value << "'";
    } catch (const SettingsError& error) {
      EXPECT_STREQ(error.what(), "Invalid CertSha256 line: not 64 hexadecimal digits");
    }
  }
}

}  // namespace
}  // namespace varto
