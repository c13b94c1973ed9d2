// A text past 4 GiB through the file streams, enciphered and deciphered in
// one pass without ever being held: sizes and counters must not wrap at 32
// bits. Too slow under the sanitizers, where it is skipped.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "crypt/cipher_stream.hpp"

namespace {

using varto::crypt::FileDecryptor;
using varto::crypt::FileEncryptor;
using varto::crypt::Key;
using varto::crypt::Nonce;

TEST(CipherStreamLarge, ATextPastFourGibibytesComesBackWhole) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "minutes under AddressSanitizer";
#endif
  // Lines already in the whole-text form, so what comes back is what went in.
  const std::string line = "<row>FTPVarto large text, 64 bytes a line, CR LF ends it</row>\r\n";
  ASSERT_EQ(line.size(), 64U);
  std::string piece;
  while (piece.size() < (1U << 20)) piece += line;
  const std::uint64_t size = (std::uint64_t{4} << 30) + piece.size() + 5 * line.size();

  Key key{};
  key[0] = 7;
  Nonce nonce{};
  nonce[11] = 1;
  FileEncryptor encryptor(key, nonce);
  FileDecryptor decryptor(key);
  std::string cipherText;
  std::string plain;
  std::uint64_t sent = 0;
  std::uint64_t received = 0;
  bool same = true;
  // Every line of the result must be the line that went in at its place.
  const std::string expected = piece + piece + piece;
  const auto check = [&] {
    const auto phase = static_cast<std::size_t>(received % line.size());
    same = same && plain.size() <= expected.size() - phase &&
           expected.compare(phase, plain.size(), plain) == 0;
    received += plain.size();
    plain.clear();
  };
  while (sent < size) {
    const std::uint64_t left = size - sent;
    const std::size_t taken = left < piece.size() ? static_cast<std::size_t>(left) : piece.size();
    cipherText.clear();
    encryptor.Update(std::string_view(piece).substr(0, taken), cipherText);
    sent += taken;
    decryptor.Update(cipherText, plain);
    check();
  }
  cipherText.clear();
  encryptor.Finish(cipherText);
  decryptor.Update(cipherText, plain);
  decryptor.Finish(plain);
  check();
  EXPECT_EQ(received, size);
  EXPECT_TRUE(same);
}

}  // namespace
