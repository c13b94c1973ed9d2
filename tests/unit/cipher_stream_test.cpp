// The cipher in pieces must give exactly what it gives for the whole text,
// wherever the pieces are cut: the known answers, the texts the whole-text
// path accepts and the errors it gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/base/text_lines.hpp"
#include "common/cipher/cipher.hpp"
#include "common/cipher/whole_text.hpp"
#include "crypt/aes_gcm.hpp"
#include "crypt/base64.hpp"
#include "crypt/cipher_error.hpp"
#include "crypt/cipher_key.hpp"
#include "crypt/cipher_stream.hpp"
#include "crypt/cipher_text.hpp"
#include "crypt/ghash.hpp"
#include "crypt/vartocrpt.h"
#include "crypt/whole_text_stream.hpp"
#include "tests/unit/aes_gcm_whole.hpp"
#include "tests/unit/cipher_vectors.hpp"
#include "tests/unit/ghash_methods.hpp"

namespace {

using varto::crypt::AesGcmDecryptor;
using varto::crypt::AesGcmEncryptor;
using varto::crypt::CipherError;
using varto::crypt::FileDecryptor;
using varto::crypt::FileEncryptor;
using varto::crypt::Ghash;
using varto::crypt::Key;
using varto::crypt::Nonce;
using varto::crypt::Tag;
using varto::crypt::TextDecryptor;
using varto::crypt::TextEncryptor;
using varto::crypt::WholeTextStream;
using varto::test::ArrayFromHex;
using varto::test::FromHex;
using varto::test::LoadVectors;
using varto::test::PlainOf;
using varto::test::Vector;

// Key bytes 00 to 1f and nonce bytes a0 to ab are fixed so that encryption is repeatable: the same
// text always gives the same cipher bytes, and a stream can be compared byte for byte with the
// one-shot call.
const Key kKey =
    ArrayFromHex<Key>("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const Nonce kNonce = ArrayFromHex<Nonce>("a0a1a2a3a4a5a6a7a8a9aaab");

// Ways to cut a text: at one place into two pieces, or into pieces of one size.
struct Cut {
  std::size_t at = 0;     // the first piece's size
  std::size_t piece = 0;  // the size of the following pieces, 0 for the rest
};

// Cuts "abcde" with {1, 2} into "a", "bc", "de", and "abc" with {0, 0} into "" and "abc". The
// first piece is put in even when it is empty, so the list has at least one entry and an empty
// Update gets tested too.
std::vector<std::string> Pieces(std::string_view text, Cut cut) {
  std::vector<std::string> pieces{std::string(text.substr(0, cut.at))};
  // A cut may lie beyond the text, as when one cut list serves two texts of different sizes. The
  // first piece is then the whole text, and the clamp keeps this loop from running.
  for (std::size_t at = std::min(cut.at, text.size()); at < text.size();) {
    const std::size_t size = cut.piece == 0 ? text.size() - at : cut.piece;
    pieces.emplace_back(text.substr(at, size));
    // The step is what substr really gave, not the size asked for, so a shorter last piece ends
    // the loop exactly at the end of the text.
    at += pieces.back().size();
  }
  return pieces;
}

// Every single cut and one byte at a time for a small text; for any text,
// sizes around a GCM block, a base64 group and a cipher line.
std::vector<Cut> CutsFor(std::size_t size) {
  std::vector<Cut> cuts;
  // Trying every cut costs time that grows with the square of the size, so long texts get three
  // cuts only. The last one starts with an empty piece.
  if (size > 4096) return {{1, 17}, {3, 4097}, {0, 65536}};
  // Both ends are included: 0 gives an empty piece before the text, and size gives the whole text
  // in one piece. An empty text still gets one cut here.
  for (std::size_t at = 0; at <= size; ++at) cuts.push_back({at, 0});
  for (const std::size_t piece : {1U, 2U, 3U, 4U, 5U, 15U, 16U, 17U, 76U, 78U}) {
    // The one-byte first piece shifts all later boundaries. With pieces of 16 they fall at 1, 17,
    // 33 and so on, so a block is split each time; pieces of 15 reach a block end at 16 and then
    // drift away from it.
    cuts.push_back({1, piece});
  }
  return cuts;
}

// The bytes a stream gives, or the text of its CipherError.
struct Outcome {
  // When this is false, bytes holds the error text instead of output, so comparing two outcomes
  // also compares the reasons for failure.
  bool opened = false;
  std::string bytes;
  friend bool operator==(const Outcome&, const Outcome&) = default;
  // GoogleTest finds this friend by argument lookup when an assertion fails. PrintToString escapes
  // unprintable bytes, and the cut at 200 keeps large texts out of the log.
  friend void PrintTo(const Outcome& outcome, std::ostream* os) {
    *os << (outcome.opened ? "opened: " : "failed: ")
        << testing::PrintToString(outcome.bytes.substr(0, 200));
  }
};

// Feeds the pieces in order and then finishes, with all output appended to one string. Only
// CipherError becomes an outcome; another exception leaves the function and fails the test.
template <typename Stream>
Outcome RunStream(Stream& stream, const std::vector<std::string>& pieces) {
  Outcome outcome;
  try {
    for (const std::string& piece : pieces) stream.Update(piece, outcome.bytes);
    stream.Finish(outcome.bytes);
    outcome.opened = true;
  } catch (const CipherError& error) {
    // Overwrites whatever the stream had given before it failed. The whole-text call gives no
    // bytes on failure, so only the reason can be compared.
    outcome.bytes = error.what();
  }
  return outcome;
}

// The counterpart of RunStream for a single call: the same two results in the same form, so the
// two can be compared with ==.
template <typename Operation>
Outcome RunWhole(Operation operation) {
  try {
    return {true, operation()};
  } catch (const CipherError& error) {
    return {false, error.what()};
  }
}

std::string Describe(Cut cut) {
  return "first piece " + std::to_string(cut.at) + ", then pieces of " +
         (cut.piece == 0 ? std::string("the rest") : std::to_string(cut.piece));
}

// Asks only that the stream and DecryptText agree, whether they open the text or refuse it. A test
// that needs a certain result has to check that itself. The ASSERT leaves this helper at the first
// differing cut, but the caller goes on with its next text.
void ExpectOpensAsWhole(const Key& key, const std::string& cipherText) {
  const Outcome whole = RunWhole([&] { return varto::crypt::DecryptText(key, cipherText); });
  for (const Cut cut : CutsFor(cipherText.size())) {
    // A stream carries state from piece to piece up to Finish, so each cut needs a new one.
    TextDecryptor decryptor(key);
    ASSERT_EQ(RunStream(decryptor, Pieces(cipherText, cut)), whole) << Describe(cut);
  }
}

// The forms of a cipher text that the whole-text path accepts as well.
std::vector<std::string> AcceptedForms(const std::string& cipherText) {
  // Scans the original and builds a new string, so replaced text is not searched again. That lets
  // "\r\n" become " \t\r\n" without looping. The pattern must not be empty, or the scan would
  // never advance.
  auto replaced = [&](std::string_view from, std::string_view to) {
    std::string text;
    for (std::size_t at = 0; at < cipherText.size();) {
      if (cipherText.compare(at, from.size(), from) == 0) {
        text += to;
        at += from.size();
      } else {
        text += cipherText[at++];
      }
    }
    return text;
  };
  // Long texts get just two forms, since each form is deciphered again for every cut.
  if (cipherText.size() > 4096) return {cipherText, replaced("\r\n", "\n")};
  // All line ends go first, then one is put back after the header, because header and base64 would
  // otherwise run together. The result has the whole body on a single line.
  std::string oneLine = replaced("\r\n", "");
  oneLine.insert(varto::crypt::kCipherHeader.size(), "\n");
  return {cipherText, replaced("\r\n", "\n"),  replaced("\r\n", "\r"), replaced("\r\n", " \t\r\n"),
          oneLine,    cipherText + "\r\n \r\n"};
}

TEST(CipherStreamVectors, EncryptInPiecesGivesEveryKnownAnswer) {
  for (const Vector& vector : LoadVectors()) {
    if (vector.Field("kind") != "encrypt") continue;
    SCOPED_TRACE(vector.name);
    const auto key = ArrayFromHex<Key>(vector.Field("key"));
    const auto nonce = ArrayFromHex<Nonce>(vector.Field("nonce"));
    const std::string plain = PlainOf(vector);
    const std::string expected = varto::crypt::EncryptText(key, nonce, plain);
    // A vector with this field is not compared with a stored cipher text; for it the whole-text
    // result is the only reference for the pieces.
    if (!vector.fields.contains("cipher-size")) {
      ASSERT_EQ(expected, vector.cipherText);
    }
    for (const Cut cut : CutsFor(plain.size())) {
      TextEncryptor encryptor(key, nonce);
      // The extra parentheses around Outcome are needed: the preprocessor would take the comma
      // inside the braces as a separator between macro arguments.
      ASSERT_EQ(RunStream(encryptor, Pieces(plain, cut)), (Outcome{true, expected}))
          << Describe(cut);
    }
  }
}

TEST(CipherStreamVectors, OpenInPiecesTakesEveryKnownAnswerInEveryForm) {
  for (const Vector& vector : LoadVectors()) {
    const std::string& kind = vector.Field("kind");
    if (kind == "raw") continue;
    SCOPED_TRACE(vector.name);
    const auto key = ArrayFromHex<Key>(vector.Field("key"));
    // Where the vector stores no cipher text, one is made from its key, nonce and plain text, so
    // that these vectors are opened too.
    const std::string cipherText =
        vector.cipherText.empty()
            ? varto::crypt::EncryptText(key, ArrayFromHex<Nonce>(vector.Field("nonce")),
                                        PlainOf(vector))
            : vector.cipherText;
    for (const std::string& form : AcceptedForms(cipherText)) {
      SCOPED_TRACE(form.substr(0, 100));
      // Checked first because ExpectOpensAsWhole would also pass if both paths refused the form
      // with the same error.
      ASSERT_EQ(varto::crypt::DecryptText(key, form), PlainOf(vector));
      ExpectOpensAsWhole(key, form);
    }
  }
}

TEST(CipherStreamVectors, GcmInPiecesGivesTheRawAnswers) {
  for (const Vector& vector : LoadVectors()) {
    if (vector.Field("kind") != "raw") continue;
    SCOPED_TRACE(vector.name);
    const auto key = ArrayFromHex<Key>(vector.Field("key"));
    const auto nonce = ArrayFromHex<Nonce>(vector.Field("nonce"));
    const std::string aad = FromHex(vector.Field("aad"));
    const std::string plain = FromHex(vector.Field("plain"));
    const std::string encrypted = FromHex(vector.Field("encrypted"));
    // GCM cipher text is as long as the plain text and the tag follows it, so plain.size() is
    // where the one ends and the other begins.
    const std::string body = encrypted.substr(0, plain.size());
    Tag tag;
    // The last argument of string::copy is the start position: the tag's bytes are taken from just
    // after the body.
    encrypted.copy(reinterpret_cast<char*>(tag.data()), tag.size(), plain.size());
    for (const Cut cut : CutsFor(plain.size())) {
      SCOPED_TRACE(Describe(cut));
      // The AAD goes in at construction because GCM hashes it ahead of the text; the pieces passed
      // to Update are text only.
      AesGcmEncryptor encryptor(key, nonce, aad);
      std::string out;
      for (const std::string& piece : Pieces(plain, cut)) encryptor.Update(piece, out);
      encryptor.Finish(out);
      EXPECT_EQ(out, encrypted);
      AesGcmDecryptor decryptor(key, nonce, aad);
      out.clear();
      for (const std::string& piece : Pieces(body, cut)) decryptor.Update(piece, out);
      // A tag mismatch at this level is a false result from Finish, not an exception as with the
      // text streams.
      EXPECT_TRUE(decryptor.Finish(tag, out));
      EXPECT_EQ(out, plain);
      AesGcmDecryptor altered(key, nonce, aad);
      out.clear();
      altered.Update(body, out);
      Tag wrongTag = tag;
      // One bit in the last byte is changed, so a comparison that stopped before the end of the
      // tag would be noticed here.
      wrongTag[15] ^= 0x01;
      EXPECT_FALSE(altered.Finish(wrongTag, out));
    }
  }
}

// Bytes that differ from block to block and between texts of one size.
std::string Pattern(std::size_t size, unsigned seed) {
  // The values repeat after 253 bytes, which is no multiple of 16, and neighbouring blocks differ
  // by 112 modulo 253. A block that was swapped, repeated or skipped therefore shows in the
  // result. Seed 1 starts 1, 8, 15 and seed 2 starts 2, 9, 16.
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed) % 253);
  return bytes;
}

// Pieces whose sizes go round the list: uneven against blocks and batches.
std::vector<std::string> UnevenPieces(std::string_view text,
                                      const std::vector<std::size_t>& sizes) {
  // Ten bytes with sizes {1, 4} give pieces of 1, 4, 1 and 4. The list needs at least one size
  // above zero, or the loop would not end. An empty text gives no pieces at all, unlike Pieces,
  // which gives one empty piece.
  std::vector<std::string> pieces;
  for (std::size_t at = 0, next = 0; at < text.size(); next = (next + 1) % sizes.size()) {
    pieces.emplace_back(text.substr(at, sizes[next]));
    at += pieces.back().size();
  }
  return pieces;
}

// The result is the cipher text with the tag at its end, the same layout as the one-shot call,
// since Finish appends the tag.
std::string Encrypted(AesGcmEncryptor& encryptor, const std::vector<std::string>& pieces) {
  std::string out;
  for (const std::string& piece : pieces) encryptor.Update(piece, out);
  encryptor.Finish(out);
  return out;
}

// The plain bytes given, or nullopt when the tag does not match.
std::optional<std::string> Opened(AesGcmDecryptor& decryptor,
                                  const std::vector<std::string>& pieces, const Tag& tag) {
  std::string out;
  for (const std::string& piece : pieces) decryptor.Update(piece, out);
  // Bytes already collected are dropped on a mismatch, so a caller sees either the full plain text
  // of a matching tag or nothing.
  if (!decryptor.Finish(tag, out)) return std::nullopt;
  return out;
}

// Takes the last 16 bytes: from 80 bytes of output, those from position 64 on. The input must be
// at least as long as a tag; with less, the subtraction wraps round and substr throws.
Tag TagOf(std::string_view encrypted) {
  Tag tag;
  encrypted.substr(encrypted.size() - tag.size())
      .copy(reinterpret_cast<char*>(tag.data()), tag.size());
  return tag;
}

// NIST's GCM test case 15 (AES-256, no AAD, whole blocks); 13, 14 and 16
// are among the known answers.
TEST(CipherStreamVectors, GcmInPiecesGivesTheNistAnswers) {
  struct Case {
    const char* name;
    const char* key;
    const char* nonce;
    const char* aad;
    const char* plain;
    const char* encrypted;
  };
  const Case cases[] = {
      {"gcm-test-case-15", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
       "cafebabefacedbaddecaf888", "",
       "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
       "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
       "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
       "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad"
       "b094dac5d93471bdec1a502270e3cc6c"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto key = ArrayFromHex<Key>(test.key);
    const auto nonce = ArrayFromHex<Nonce>(test.nonce);
    const std::string aad = FromHex(test.aad);
    const std::string plain = FromHex(test.plain);
    const std::string encrypted = FromHex(test.encrypted);
    // The one-shot helpers are held to the published answer before the streams are, so a failure
    // shows which of the two is off.
    ASSERT_EQ(varto::test::AesGcmEncrypt(key, nonce, aad, plain), encrypted);
    ASSERT_EQ(varto::test::AesGcmOpen(key, nonce, aad, encrypted), plain);
    for (const Cut cut : CutsFor(plain.size())) {
      SCOPED_TRACE(Describe(cut));
      AesGcmEncryptor encryptor(key, nonce, aad);
      EXPECT_EQ(Encrypted(encryptor, Pieces(plain, cut)), encrypted);
      AesGcmDecryptor decryptor(key, nonce, aad);
      // The decryptor gets the text without its tag; the tag is passed separately at the end.
      EXPECT_EQ(Opened(decryptor, Pieces(encrypted.substr(0, plain.size()), cut), TagOf(encrypted)),
                plain);
    }
  }
}

// Texts of sizes that end inside a block, given a byte at a time or in
// uneven pieces, and long ones across many batches of key stream: the same
// bytes as the one-shot calls, and a tag that no change gets past.
TEST(CipherStreamGcm, PiecesGiveTheOneShotBytes) {
  using Sizes = std::vector<std::size_t>;
  const Sizes single = {1};
  // Sizes just beside multiples of 16 and of 65536 alternate with tiny ones, so boundaries fall at
  // changing offsets in a block and some pieces span more than one stretch of 65536 bytes.
  const Sizes mixed = {1, 4097, 65535, 3, 70001, 16, 131073};
  const Sizes across = {65537, 17};
  // substr clamps npos to what is left, so this gives the whole text as one piece.
  const Sizes whole = {std::string::npos};
  struct Case {
    std::size_t aadSize;
    std::size_t textSize;
    std::vector<Sizes> pieces;  // none: every cut and one byte at a time
  };
  const Case cases[] = {
      {0, 0, {}},
      {0, 1, {}},
      {1, 15, {}},
      {16, 16, {}},
      {17, 17, {}},
      {15, 31, {}},
      {20, 33, {}},
      {0, 47, {}},
      {33, 100, {}},
      {11, 65535, {single, mixed, whole}},
      {0, 65536, {single, across, whole}},
      {5, 65537, {single, mixed, across}},
      {11, 200003, {mixed, across, whole}},
      {64, 1048576 + 5, {mixed, across, whole}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE("aad " + std::to_string(test.aadSize) + ", text " + std::to_string(test.textSize));
    const std::string aad = Pattern(test.aadSize, 1);
    const std::string plain = Pattern(test.textSize, 2);
    const std::string encrypted = varto::test::AesGcmEncrypt(kKey, kNonce, aad, plain);
    const std::string body = encrypted.substr(0, plain.size());
    const Tag tag = TagOf(encrypted);
    // Each entry pairs the cuts of the plain text with those of the cipher text. Both have the
    // same length, so the two lists break at the same places.
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cuts;
    for (const Sizes& sizes : test.pieces) {
      cuts.emplace_back(UnevenPieces(plain, sizes), UnevenPieces(body, sizes));
    }
    if (test.pieces.empty()) {
      for (const Cut cut : CutsFor(plain.size())) {
        cuts.emplace_back(Pieces(plain, cut), Pieces(body, cut));
      }
    }
    for (const auto& [plainPieces, bodyPieces] : cuts) {
      // front() needs a piece to be there: the cases that list their sizes have text, and Pieces
      // gives at least one piece even for none.
      SCOPED_TRACE("first piece " + std::to_string(plainPieces.front().size()) + " of " +
                   std::to_string(plainPieces.size()));
      AesGcmEncryptor encryptor(kKey, kNonce, aad);
      ASSERT_EQ(Encrypted(encryptor, plainPieces), encrypted);
      AesGcmDecryptor decryptor(kKey, kNonce, aad);
      ASSERT_EQ(Opened(decryptor, bodyPieces, tag), plain);
    }

    // Any change to the text, the AAD, the nonce or the tag fails the tag.
    struct Change {
      const char* what;
      std::string aad;
      Nonce nonce;
      std::string body;
      Tag tag;
    };
    std::vector<Change> changes;
    // Works on its own copy, so the original stays intact for the next change. The position must
    // exist, which is why the calls below are guarded against an empty AAD or body.
    auto flipped = [](std::string bytes, std::size_t at) {
      bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
      return bytes;
    };
    Tag otherTag = tag;
    otherTag[15] ^= 0x80;
    Nonce otherNonce = kNonce;
    otherNonce[11] ^= 0x01;
    changes.push_back({"tag", aad, kNonce, body, otherTag});
    changes.push_back({"nonce", aad, otherNonce, body, tag});
    // GHASH fills the AAD with zeros to a whole block, so 15 bytes and the same 15 plus a zero
    // hash as the same block. Only the length block at the end tells them apart, and this change
    // checks that it counts.
    changes.push_back({"aad longer", aad + '\0', kNonce, body, tag});
    if (!aad.empty()) changes.push_back({"aad", flipped(aad, aad.size() - 1), kNonce, body, tag});
    if (!body.empty()) {
      changes.push_back({"first byte", aad, kNonce, flipped(body, 0), tag});
      changes.push_back({"last byte", aad, kNonce, flipped(body, body.size() - 1), tag});
      // A text of one byte becomes empty here. There are then no pieces, and Finish has to refuse
      // the tag without any Update before it.
      changes.push_back({"cut short", aad, kNonce, body.substr(0, body.size() - 1), tag});
    }
    // The same length check for the cipher text: after 31 bytes the added zero equals the padding,
    // so just the bit count differs.
    changes.push_back({"zero appended", aad, kNonce, body + '\0', tag});
    for (const Change& change : changes) {
      SCOPED_TRACE(change.what);
      AesGcmDecryptor decryptor(kKey, change.nonce, change.aad);
      EXPECT_FALSE(
          Opened(decryptor, UnevenPieces(change.body, {7, 65539}), change.tag).has_value());
    }
  }
}

// GHASH by each method against the platform's GCM. With no AAD and no text the tag is
// E(K, J0), the hash of the zero length block being zero; so every tag is
// that xor GHASH(H; A, C). H = E(K, 0^128) as NIST's test cases give it.
TEST(CipherStreamGcm, GhashGivesThePlatformsTags) {
  struct Case {
    const char* key;
    const char* h;
  };
  const Case cases[] = {
      {"0000000000000000000000000000000000000000000000000000000000000000",
       "dc95c078a2408989ad48a21492842087"},
      {"feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
       "acbef20579b4b8ebce889bac8732dad7"},
  };
  // Pairs of AAD and text size: each side empty once, then one byte short of a block, exactly one
  // block, one byte over, and several blocks.
  const std::pair<std::size_t, std::size_t> sizes[] = {{0, 1},   {1, 0},   {15, 16}, {16, 17},
                                                       {17, 31}, {32, 32}, {3, 300}};
  const Nonce nonce = ArrayFromHex<Nonce>("cafebabefacedbaddecaf888");
  for (const Case& test : cases) {
    SCOPED_TRACE(test.key);
    const auto key = ArrayFromHex<Key>(test.key);
    // With nothing to hash, the tag is the encrypted counter block alone. It depends on key and
    // nonce only, so one mask serves all sizes below.
    const Tag mask = TagOf(varto::test::AesGcmEncrypt(key, nonce, "", ""));
    for (const auto& [aadSize, textSize] : sizes) {
      SCOPED_TRACE("aad " + std::to_string(aadSize) + ", text " + std::to_string(textSize));
      const std::string aad = Pattern(aadSize, 3);
      const std::string encrypted =
          varto::test::AesGcmEncrypt(key, nonce, aad, Pattern(textSize, 4));
      const std::string body = encrypted.substr(0, textSize);
      // len(A) || len(C) in bits, 64-bit big-endian each.
      std::string lengths(16, '\0');
      for (std::size_t i = 0; i < 8; ++i) {
        // The size in bits is written lowest byte last. For 300 bytes of text that is 2400, or
        // 0x0960, so byte 15 gets 0x60 and byte 14 gets 0x09; 3 bytes of AAD put 0x18 in byte 7.
        lengths[7 - i] = static_cast<char>(std::uint64_t{aadSize} * 8 >> (8 * i));
        lengths[15 - i] = static_cast<char>(std::uint64_t{textSize} * 8 >> (8 * i));
      }
      for (const varto::crypt::GhashMethod method : varto::test::GhashMethodsHere()) {
        SCOPED_TRACE(varto::test::GhashMethodName(method));
        // One list is made for the longer of the two; Pieces clamps a first piece that is too long
        // for the shorter.
        for (const Cut cut : CutsFor(std::max(aadSize, textSize))) {
          Ghash ghash(ArrayFromHex<varto::crypt::Block>(test.h), method);
          for (const std::string& piece : Pieces(aad, cut)) ghash.Update(piece);
          // Fills a started block with zeros so that the text begins a block of its own; without
          // it the first text bytes would join the last AAD block. After an empty AAD or whole
          // blocks it must add nothing, which the sizes 0, 16 and 32 check.
          ghash.Pad();
          for (const std::string& piece : Pieces(body, cut)) ghash.Update(piece);
          ghash.Pad();
          // The length block goes in last, after both parts are padded, because the order of
          // blocks decides the hash.
          ghash.Update(lengths);
          const varto::crypt::Block hash = ghash.Digest();
          Tag tag;
          for (std::size_t i = 0; i < tag.size(); ++i) {
            tag[i] = static_cast<std::uint8_t>(hash[i] ^ mask[i]);
          }
          ASSERT_EQ(tag, TagOf(encrypted)) << Describe(cut);
        }
      }
    }
  }
}

// Every text cut short, every byte flipped and a few that are not ours: the
// stream gives the same plain text or the same error as the whole path.
TEST(CipherStreamErrors, DamagedTextsFailAsTheWholeTextDoes) {
  // The header and its line end take 13 bytes, so position 13 is the first base64 character, the
  // one that a NUL replaces in the last entry below.
  const std::string good = varto::crypt::EncryptText(kKey, kNonce, "price list\r\n");
  // Covers missing, changed and indented headers, another version, and base64 with too much
  // padding, padding in the middle or a foreign character. "AB==" has the right shape, but B sets
  // a bit that the padding leaves unused. The later entries have too few bytes, extra data after a
  // complete text, and a NUL in the body.
  std::vector<std::string> texts = {
      "",
      "hello",
      "VARTOCRPT/1",
      "VARTOCRPT/1\r\n",
      "VARTOCRPT/1  \t",
      "VARTOCRPT/2\r\nAAAA\r\n",
      "VARTOCRPT/\r\n",
      " VARTOCRPT/1\r\n",
      "VARTOCRPT/1\r\nAAAA====\r\n",
      "VARTOCRPT/1\r\nAA==AAAA\r\n",
      "VARTOCRPT/1\r\nAB==\r\n",
      "VARTOCRPT/1\r\nA*AA\r\n",
      "VARTOCRPT/1\r\nAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\r\n",
      good + "AAAA\r\n",
      good.substr(0, 13) + std::string(1, '\0') + good.substr(14),
  };
  for (std::size_t size = 0; size < good.size(); ++size) texts.push_back(good.substr(0, size));
  for (std::size_t at = 0; at < good.size(); ++at) {
    std::string flipped = good;
    // A flip need not make the text unreadable, for instance in a line end, so nothing here
    // demands a failure, only the same outcome on both paths.
    flipped[at] = static_cast<char>(flipped[at] ^ 0x01);
    texts.push_back(flipped);
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    ExpectOpensAsWhole(kKey, text);
  }
  // The table reaches every kind of error.
  std::set<std::string> errors;
  // The comparisons above are relative and would still pass if the table lost a kind of error.
  // Collecting the distinct reasons shows that each expected one really occurs.
  for (const std::string& text : texts) {
    const Outcome whole = RunWhole([&] { return varto::crypt::DecryptText(kKey, text); });
    if (!whole.opened) errors.insert(whole.bytes);
  }
  for (const std::string expected :
       {"not a VartoCrpt cipher text (header line missing)",
        "cipher text version 2 is not supported", varto::crypt::kNotBase64, varto::crypt::kCutShort,
        varto::crypt::kNotAuthentic}) {
    EXPECT_TRUE(errors.contains(expected)) << expected;
  }
}

TEST(CipherStreamErrors, WrongKeyFailsAuthentication) {
  Key other = kKey;
  // A single differing key bit is enough: the result must match what DecryptText gives under that
  // same other key.
  other[0] ^= 0x80;
  ExpectOpensAsWhole(other, varto::crypt::EncryptText(kKey, kNonce, "a\r\n"));
}

// The whole-text rule in pieces against the whole-text function.
TEST(WholeTextStream, GivesTheWholeTextWhereverCut) {
  // Strings with a NUL are given their length, since the plain constructor would stop at it. A CR
  // is the hard case for pieces: at the end of one it may be a line end alone or the first half of
  // a CR LF, and the stream has to carry that over to the next piece.
  std::vector<std::string> texts = {
      "",
      "a",
      "a\r\n",
      "a\r",
      "a\n",
      "\r\n",
      "\n\r",
      "\r\r",
      "a\r\nb",
      "a\nb\rc\r\n",
      std::string("ab\0cd\r\n", 7),
      "\r\n\r\n\n",
      "end\r",
      std::string("\0x", 2),
      std::string("a\r\0\n", 4),
  };
  // Line ends and a NUL at each place around the 32-byte blocks that are
  // scanned whole.
  for (std::size_t at = 0; at < 70; ++at) {
    for (const std::string_view mark : {std::string_view("\r\n"), std::string_view("\r"),
                                        std::string_view("\n"), std::string_view("\0", 1)}) {
      texts.push_back(std::string(70, 'x').insert(at, mark));
    }
    // The line end put in front moves the tested one by four bytes and gives the stream an earlier
    // line end to have dealt with.
    texts.push_back(std::string(70, 'x').insert(at, "\r\n").insert(0, "ab\r\n"));
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::string expected = varto::WholeText(std::string_view(text));
    for (const Cut cut : CutsFor(text.size())) {
      WholeTextStream stream;
      WholeTextStream inPlace;
      std::string out;
      // Text already in the string before the piece. The in-place form must leave it alone, so it
      // has to be there unchanged at the end.
      std::string placed = "kept";
      for (const std::string& piece : Pieces(text, cut)) {
        stream.Update(piece, out);
        // Taken before the piece is appended, so it marks where the new bytes begin. It is read
        // afresh each time because the rewrite may change the string's length.
        const std::size_t from = placed.size();
        placed += piece;
        inPlace.UpdateInPlace(placed, from);
      }
      stream.Finish(out);
      inPlace.Finish(placed);
      ASSERT_EQ(out, expected) << Describe(cut);
      ASSERT_EQ(placed, "kept" + expected) << Describe(cut);
    }
  }
}

// Files go through the whole-text rule both ways, as they do through the
// whole-text calls.
TEST(FileCipherStream, GivesWhatTheWholeTextCallsGive) {
  const std::vector<std::string> files = {
      "",
      "\r\n",
      "Host=a\r\nPort=21",
      "line\r",
      "one\ntwo\rthree\r\n",
      std::string("cut\0here", 8),
      std::string(300, 'x') + "\r",
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(file.substr(0, 40));
    // The file stream applies the whole-text rule itself; here it is applied by hand before the
    // one-shot call to get the same cipher text.
    const std::string cipherText =
        varto::crypt::EncryptText(kKey, kNonce, varto::WholeText(std::string_view(file)));
    const std::string plain = varto::WholeText(
        std::string_view(varto::crypt::DecryptText(kKey, varto::WholeText(cipherText))));
    for (const Cut cut : CutsFor(file.size())) {
      FileEncryptor encryptor(kKey, kNonce);
      ASSERT_EQ(RunStream(encryptor, Pieces(file, cut)), (Outcome{true, cipherText}))
          << Describe(cut);
    }
    for (const std::string& form : AcceptedForms(cipherText)) {
      // A NUL ends the stored text; what follows is not read.
      const std::string stored = form + std::string("\0AAAA", 5);
      for (const std::string& text : {form, stored}) {
        for (const Cut cut : CutsFor(text.size())) {
          FileDecryptor decryptor(kKey);
          ASSERT_EQ(RunStream(decryptor, Pieces(text, cut)), (Outcome{true, plain}))
              << Describe(cut);
        }
      }
    }
  }
}

// Texts that other callers enciphered with their own line ends come out
// under the whole-text rule, wherever the cipher text is cut.
TEST(FileCipherStream, DeciphersOtherLineEndsToTheWholeText) {
  std::vector<std::string> plains = {"one\ntwo\rthree", "x\r", "\n\r\n",
                                     std::string("a\0b\r\n", 5)};
  // Places beside the 32-byte boundaries, where a line end is the last byte of one block or the
  // first of the next.
  for (const std::size_t at : {0U, 30U, 31U, 32U, 33U, 63U, 64U}) {
    plains.push_back(std::string(80, 'y').insert(at, "\n"));
    plains.push_back(std::string(80, 'y').insert(at, "\r"));
  }
  for (const std::string& plain : plains) {
    SCOPED_TRACE(plain);
    // EncryptText takes the text as it is, so the odd line ends are inside the cipher text and
    // only the decryptor can change them.
    const std::string cipherText = varto::crypt::EncryptText(kKey, kNonce, plain);
    const std::string expected = varto::WholeText(std::string_view(plain));
    for (const Cut cut : CutsFor(cipherText.size())) {
      FileDecryptor decryptor(kKey);
      ASSERT_EQ(RunStream(decryptor, Pieces(cipherText, cut)), (Outcome{true, expected}))
          << Describe(cut);
    }
  }
}

// The exported streams, under the key file's key.
struct StreamFree {
  // unique_ptr does not call its deleter for null, so a stream that could not be created reaches
  // the ASSERT in the tests without a call to free it.
  void operator()(VartoCrptStream* stream) const { VartoCrptStreamFree(stream); }
};
using LibraryStream = std::unique_ptr<VartoCrptStream, StreamFree>;

// Gives the exported functions the same kind of result as RunStream. Null means failure and the
// reason is read at once; a call with nothing to give yet has to return a pointer that is not
// null, with size 0.
Outcome RunLibrary(VartoCrptStream* stream, const std::vector<std::string>& pieces) {
  Outcome outcome;
  std::size_t size = 0;
  for (const std::string& piece : pieces) {
    const char* out = VartoCrptStreamUpdate(stream, piece.data(), piece.size(), &size);
    if (out == nullptr) return {false, VartoCrptLastError()};
    // The size is passed because output may contain a NUL, and the bytes are copied before the
    // next call on the stream.
    outcome.bytes.append(out, size);
  }
  const char* out = VartoCrptStreamFinish(stream, &size);
  if (out == nullptr) return {false, VartoCrptLastError()};
  outcome.bytes.append(out, size);
  outcome.opened = true;
  return outcome;
}

// The nonce leads the payload: the first 16 base64 characters after the header.
Nonce NonceOf(const std::string& cipherText) {
  // Sixteen base64 characters are exactly 12 bytes, so this part decodes by itself without
  // padding. The 2 skips the CR LF after the header.
  const auto payload =
      varto::crypt::Base64Decode(cipherText.substr(varto::crypt::kCipherHeader.size() + 2, 16));
  if (!payload) throw std::runtime_error("no nonce in " + cipherText);
  Nonce nonce;
  payload->copy(reinterpret_cast<char*>(nonce.data()), nonce.size());
  return nonce;
}

TEST(CipherStreamLibrary, EncryptStreamGivesWhatEncryptStringPasGives) {
  const Key key = varto::crypt::LoadCipherKey();
  const std::string file = "Name=value\nnext line\r\nlast\r" + std::string(300, 'z');
  const std::string text = varto::WholeText(std::string_view(file));
  // A few cuts suffice here: everything after an empty piece, byte by byte, one break inside the
  // text, and pieces of 76 after a single byte. The long run of z makes the cipher text span
  // several lines.
  for (const Cut cut : {Cut{0, 0}, Cut{0, 1}, Cut{17, 0}, Cut{1, 76}}) {
    LibraryStream stream(VartoCrptEncryptStream());
    ASSERT_NE(stream, nullptr) << VartoCrptLastError();
    const Outcome outcome = RunLibrary(stream.get(), Pieces(file, cut));
    ASSERT_TRUE(outcome.opened) << outcome.bytes;
    // The exported call takes no nonce, so its output cannot be known beforehand. The nonce is
    // read back from the result, and enciphering again with it must give the same bytes.
    EXPECT_EQ(outcome.bytes, varto::crypt::EncryptText(key, NonceOf(outcome.bytes), text));
    EXPECT_EQ(varto::DecryptStringPas(outcome.bytes), text);
  }
}

TEST(CipherStreamLibrary, DecryptStreamTakesWhatEncryptStringPasGives) {
  const std::string text = "Host=example\r\nPort=990\r\n";
  const std::string cipherText = varto::EncryptStringPas(text);
  for (const Cut cut : CutsFor(cipherText.size())) {
    LibraryStream stream(VartoCrptDecryptStream());
    ASSERT_NE(stream, nullptr) << VartoCrptLastError();
    ASSERT_EQ(RunLibrary(stream.get(), Pieces(cipherText, cut)), (Outcome{true, text}))
        << Describe(cut);
  }
}

TEST(CipherStreamLibrary, AFailedStreamFailsEveryFurtherCall) {
  std::string cipherText = varto::EncryptStringPas("a\r\n");
  // Position 20 is the eighth base64 character, inside the nonce. The swap always changes it and
  // keeps it valid base64, so the tag has to catch it and not the decoder.
  cipherText[20] = cipherText[20] == 'A' ? 'B' : 'A';
  LibraryStream stream(VartoCrptDecryptStream());
  ASSERT_NE(stream, nullptr) << VartoCrptLastError();
  EXPECT_EQ(RunLibrary(stream.get(), {cipherText}), (Outcome{false, varto::crypt::kNotAuthentic}));
  // Starts at 1 so that the zero checked below must have been written by the failing call.
  std::size_t size = 1;
  EXPECT_EQ(VartoCrptStreamUpdate(stream.get(), "x", 1, &size), nullptr);
  EXPECT_EQ(size, 0U);
  // The later call reports the first failure again, not a new reason of its own.
  EXPECT_STREQ(VartoCrptLastError(), varto::crypt::kNotAuthentic);
  EXPECT_EQ(VartoCrptStreamFinish(stream.get(), &size), nullptr);
}

// The core's binding: the same bytes, and the library's reason on failure.
TEST(CipherStreamLibrary, BindingGivesTheStreamAndItsFailures) {
  const std::string file = "one\ntwo\r";
  std::string cipherText;
  varto::CipherStream encrypt = varto::CipherStream::Encrypt();
  // One byte per call, so the CR at the end of the text is also the last thing the stream sees
  // before Finish.
  for (const char c : file) cipherText += encrypt.Update(std::string_view(&c, 1));
  cipherText += encrypt.Finish();
  EXPECT_EQ(varto::DecryptStringPas(cipherText), "one\r\ntwo\r\n");

  varto::CipherStream decrypt = varto::CipherStream::Decrypt();
  std::string plain(decrypt.Update(cipherText));
  plain += decrypt.Finish();
  EXPECT_EQ(plain, "one\r\ntwo\r\n");

  varto::CipherStream cut = varto::CipherStream::Decrypt();
  // Half of the 67 bytes is 33: the header line and 20 base64 characters. They decode cleanly to
  // 15 bytes, fewer than the 28 of nonce and tag, so the reason is a short text and not bad
  // base64.
  cut.Update(std::string_view(cipherText).substr(0, cipherText.size() / 2));
  try {
    cut.Finish();
    ADD_FAILURE() << "a cut text opened";
  } catch (const CipherError& error) {
    EXPECT_STREQ(error.what(), varto::crypt::kCutShort);
  }
}

}  // namespace
