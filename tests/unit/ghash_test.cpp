// GHASH by each method this processor has: the values NIST's GCM test cases
// give, wherever the input is cut, and the two methods against each other
// for keys and data that reach every bit of the reduction.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crypt/ghash.hpp"
#include "tests/unit/cipher_vectors.hpp"
#include "tests/unit/ghash_methods.hpp"

namespace {

using varto::crypt::Block;
using varto::crypt::FastestGhashMethod;
using varto::crypt::Ghash;
using varto::crypt::GhashMethod;
using varto::test::ArrayFromHex;
using varto::test::FromHex;
using varto::test::GhashMethodName;
using varto::test::GhashMethodsHere;

// GHASH(H; A, C) as GCM takes it: A and C padded, then their lengths in bits.
Block HashInPieces(const Block& h, GhashMethod method, const std::string& aad,
                   const std::string& text, std::size_t first, std::size_t piece) {
  Ghash ghash(h, method);
  for (const std::string* part : {&aad, &text}) {
    ghash.Update(std::string_view(*part).substr(0, first));
    for (std::size_t at = std::min(first, part->size()); at < part->size(); at += piece) {
      ghash.Update(std::string_view(*part).substr(at, piece));
    }
    ghash.Pad();
  }
  std::string lengths(16, '\0');
  for (std::size_t i = 0; i < 8; ++i) {
    lengths[7 - i] = static_cast<char>(std::uint64_t{aad.size()} * 8 >> (8 * i));
    lengths[15 - i] = static_cast<char>(std::uint64_t{text.size()} * 8 >> (8 * i));
  }
  ghash.Update(lengths);
  return ghash.Digest();
}

TEST(Ghash, EveryMethodGivesNistsValuesWhereverCut) {
  // McGrew and Viega's GCM test cases 2, 3, 4, 14, 15 and 16: H, A, C and
  // GHASH(H, A, C).
  struct Case {
    const char* name;
    const char* h;
    const char* aad;
    const char* text;
    const char* hash;
  };
  const Case cases[] = {
      {"2", "66e94bd4ef8a2c3b884cfa59ca342b2e", "", "0388dace60b6a392f328c2b971b2fe78",
       "f38cbb1ad69223dcc3457ae5b6b0f885"},
      {"3", "b83b533708bf535d0aa6e52980d53b78", "",
       "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac8"
       "4aa051ba30b396a0aac973d58e091473f5985",
       "7f1b32b81b820d02614f8895ac1d4eac"},
      {"4", "b83b533708bf535d0aa6e52980d53b78", "feedfacedeadbeeffeedfacedeadbeefabaddad2",
       "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac8"
       "4aa051ba30b396a0aac973d58e091",
       "698e57f70e6ecc7fd9463b7260a9ae5f"},
      {"14", "dc95c078a2408989ad48a21492842087", "", "cea7403d4d606b6e074ec5d3baf39d18",
       "83de425c5edc5d498f382c441041ca92"},
      {"15", "acbef20579b4b8ebce889bac8732dad7", "",
       "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b10568"
       "28838c5f61e6393ba7a0abcc9f662898015ad",
       "4db870d37cb75fcb46097c36230d1612"},
      {"16", "acbef20579b4b8ebce889bac8732dad7", "feedfacedeadbeeffeedfacedeadbeefabaddad2",
       "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b10568"
       "28838c5f61e6393ba7a0abcc9f662",
       "8bd0c4d8aacd391e67cca447e8c38f65"},
  };
  for (const GhashMethod method : GhashMethodsHere()) {
    SCOPED_TRACE(GhashMethodName(method));
    for (const Case& test : cases) {
      SCOPED_TRACE(std::string("test case ") + test.name);
      const auto h = ArrayFromHex<Block>(test.h);
      const std::string aad = FromHex(test.aad);
      const std::string text = FromHex(test.text);
      const auto expected = ArrayFromHex<Block>(test.hash);
      for (std::size_t first = 0; first <= text.size(); ++first) {
        for (std::size_t piece = 1; piece <= 33; ++piece) {
          ASSERT_EQ(HashInPieces(h, method, aad, text, first, piece), expected)
              << "first " << first << ", then " << piece;
        }
      }
    }
  }
}

// The same bytes each time: a 64-bit xorshift.
class Bytes {
 public:
  explicit Bytes(std::uint64_t seed) : state_(seed) {}
  std::uint8_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::uint8_t>(state_ >> 32);
  }

 private:
  std::uint64_t state_;
};

TEST(Ghash, PortableAndCarrylessAgree) {
  if (FastestGhashMethod() != GhashMethod::kCarryless) {
    GTEST_SKIP() << "this processor has no carry-less multiplication";
  }
  // H of one bit at either end, all bits and many drawn ones; data of all
  // ones, whose products carry most, and drawn data of every block count.
  std::vector<Block> keys = {ArrayFromHex<Block>("80000000000000000000000000000000"),
                             ArrayFromHex<Block>("00000000000000000000000000000001"),
                             ArrayFromHex<Block>("ffffffffffffffffffffffffffffffff")};
  Bytes bytes(0x9E3779B97F4A7C15);
  for (int i = 0; i < 200; ++i) {
    Block h;
    for (std::uint8_t& byte : h) byte = bytes.Next();
    keys.push_back(h);
  }
  std::vector<std::string> texts = {std::string(64, '\xFF')};
  for (std::size_t size = 0; size <= 80; ++size) {
    std::string text(size, '\0');
    for (char& c : text) c = static_cast<char>(bytes.Next());
    texts.push_back(text);
  }
  for (const Block& h : keys) {
    for (const std::string& text : texts) {
      Ghash portable(h, GhashMethod::kPortable);
      Ghash carryless(h, GhashMethod::kCarryless);
      portable.Update(text);
      carryless.Update(text);
      ASSERT_EQ(portable.Digest(), carryless.Digest()) << "text of " << text.size() << " bytes";
    }
  }
}

}  // namespace
