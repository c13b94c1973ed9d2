// Base64 both ways, and the strict decoding that cipher texts rely on; long
// texts reach the processor's wide path as well as the one group at a time.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "crypt/base64.hpp"
#include "crypt/base64_groups.hpp"

namespace {

using varto::crypt::Base64Decode;
using varto::crypt::Base64Encode;
using varto::crypt::DecodeBase64Groups;

std::string SomeBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 167 + 13) & 0xFF);
  return bytes;
}

TEST(Base64, KnownAnswersBothWays) {
  const struct {
    std::string_view bytes, text;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"},
               {"\xFB\xFF\xBF", "+/+/"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.bytes), c.text);
    EXPECT_EQ(Base64Decode(c.text), std::string(c.bytes)) << c.text;
  }
}

TEST(Base64, EverySizeComesBack) {
  for (std::size_t size = 0; size < 400; ++size) {
    const std::string bytes = SomeBytes(size);
    ASSERT_EQ(Base64Decode(Base64Encode(bytes)), bytes) << size;
  }
}

TEST(Base64, RefusesWrongLengthsAndMisplacedPadding) {
  for (const std::string_view text :
       {"Zg=", "Zm9", "Zg==Zg==", "Z===", "====", "Zh==", "Zm9=", "=m9v", "Zm=v", "Zm9v="}) {
    EXPECT_FALSE(Base64Decode(text).has_value()) << text;
  }
}

// Each byte outside the alphabet, at each place of a text long enough for
// several wide steps and a tail, is refused.
TEST(Base64, RefusesEveryForeignCharacterWherever) {
  const std::string text = Base64Encode(SomeBytes(3 * 40));
  const std::size_t groups = text.size() / 4;
  std::string bytes(groups * 3, '\0');
  ASSERT_TRUE(DecodeBase64Groups(text.data(), groups, bytes.data()));
  ASSERT_EQ(bytes, SomeBytes(3 * 40));
  for (int c = 0; c < 256; ++c) {
    if (varto::crypt::kBase64Alphabet.find(static_cast<char>(c)) != std::string_view::npos) {
      continue;
    }
    for (std::size_t at = 0; at < text.size(); ++at) {
      std::string foreign = text;
      foreign[at] = static_cast<char>(c);
      ASSERT_FALSE(DecodeBase64Groups(foreign.data(), groups, bytes.data()))
          << "character " << c << " at " << at;
    }
  }
}

}  // namespace
