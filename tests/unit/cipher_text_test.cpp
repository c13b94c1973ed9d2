// The cipher text format as stored in files, the reasons given for texts that
// do not open, and the key file text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/base/path_helpers.hpp"
#include "common/base/text_lines.hpp"
#include "common/base/utf8_path.hpp"
#include "common/cipher/whole_text.hpp"
#include "crypt/base64.hpp"
#include "crypt/cipher_error.hpp"
#include "crypt/cipher_key.hpp"
#include "crypt/cipher_text.hpp"
#include "tests/unit/key_file_override.hpp"
#include "tests/unit/test_platform.hpp"

namespace {

using testing::HasSubstr;
using varto::crypt::CipherError;
using varto::crypt::DecryptText;
using varto::crypt::EncryptText;
using varto::crypt::Key;
using varto::crypt::Nonce;

// Byte i is first plus i: 0x00 gives 00 to 1f and 0xe0 gives e0 to ff. The sum is an int, and the
// cast would wrap it past 255.
Key MakeKey(std::uint8_t first) {
  Key key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(first + i);
  return key;
}

const Key kKey = MakeKey(0x00);
const Nonce kNonce = {0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xab};

// Several lines of body, the last one short.
const std::string kPlain =
    "Host=ftp.example.cz\r\nPort=21\r\nUser=nov\xe1k\r\nPswd="
    "\x9e\x6c\x75\x9d\x6f\x75\xe8\x6b\xfd\r\n"
    "Remote=/data/p\xf8\xed\x6c\x6f\x68y\r\nLocal=C:\\Data\\P\xf8\xed\x6c\x6f\x68y\r\nMode=binary"
    "\r\nNote=P\xf8\xed\x6c\x69\x9a \x9e\x6c\x75\x9d\x6f\x75\xe8\x6b\xfd \x6b\xf9\xf2 "
    "\xfa\x70\xec\x6c \xef\xe1\x62\x65\x6c\x73\x6b\xe9 \xf3\x64\x79\r\n";

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Drops the header line, joins the body lines and decodes them. The optional is dereferenced
// unchecked, so the input has to be a well-formed text with CR LF line ends, as EncryptText gives.
std::string Payload(const std::string& text) {
  return *varto::crypt::Base64Decode(
      ReplaceAll(text.substr(text.find('\n') + 1), "\r\n", std::string()));
}

// A text in our format around any payload; one long body line is allowed.
std::string TextOf(const std::string& payload) {
  return std::string(varto::crypt::kCipherHeader) + "\r\n" + varto::crypt::Base64Encode(payload) +
         "\r\n";
}

// Changes the lowest bit of one byte in its own copy; the position must lie inside the string.
std::string FlipByte(std::string bytes, std::size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
  return bytes;
}

// Sends the bytes through a real file. Binary mode on both sides keeps the platform from
// translating line ends, which would change the form under test.
std::string SaveAndLoad(const std::string& bytes) {
  const std::string path =
      varto::test::MakeScratchDirectory() + varto::kPathSeparator + "cipher.txt";
  // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
  // closed before it is read.
  std::ofstream(varto::Utf8Path(path), std::ios::binary) << bytes;
  std::ifstream file(varto::Utf8Path(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(CipherText, OpensAfterItsLinesWereSavedInAnotherForm) {
  const std::string text = EncryptText(kKey, kNonce, kPlain);
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> save;
  };
  const std::vector<Case> cases = {
      {"CR LF as written", [](const std::string& t) { return t; }},
      {"LF only", [](const std::string& t) { return ReplaceAll(t, "\r\n", "\n"); }},
      {"CR only", [](const std::string& t) { return ReplaceAll(t, "\r\n", "\r"); }},
      {"no line end after the last line",
       [](const std::string& t) { return t.substr(0, t.size() - 2); }},
      {"trailing spaces and tabs on every line",
       [](const std::string& t) { return ReplaceAll(t, "\r\n", "  \t \r\n"); }},
      {"blank lines between and after",
       [](const std::string& t) { return ReplaceAll(t, "\r\n", "\r\n\r\n"); }},
      {"indented body lines",
       [](const std::string& t) { return ReplaceAll(t, "\r\n", "\r\n\t  "); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string loaded = SaveAndLoad(c.save(text));
    EXPECT_EQ(DecryptText(kKey, loaded), kPlain);
    // Callers may apply the whole-text rule to a loaded file first; the changed line ends must not
    // affect the result.
    EXPECT_EQ(DecryptText(kKey, varto::WholeText(loaded)), kPlain);
  }
}

TEST(CipherText, RefusesDamagedOrForeignTextsSayingWhy) {
  const std::string text = EncryptText(kKey, kNonce, kPlain);
  const std::string payload = Payload(text);
  const std::string header = text.substr(0, text.find('\n') + 1);
  const std::string body = text.substr(header.size());
  // A full body line with its CR LF, the unit for cutting between lines and for reaching into the
  // second one.
  const std::size_t line = varto::crypt::kCipherLineLength + 2;
  ASSERT_GT(body.size(), 3 * line);  // the cases below cut inside the body

  std::string flippedCharacter = text;
  char& inLine2 = flippedCharacter[header.size() + line + 10];
  // The new character always differs and is still valid base64, so the change gets past the
  // decoder and only the tag can reveal it.
  inLine2 = inLine2 == 'A' ? 'B' : 'A';

  struct Case {
    const char* name;
    std::string text;
    Key key;
    const char* reason;
  };
  // The cases are built to stop at different checks. Two whole lines still decode, so the tag
  // fails; 36 characters are 27 bytes, one fewer than nonce and tag need. An empty text has a
  // payload of just 28 bytes, so byte 20 lies in its tag. Payload changes are encoded afresh by
  // TextOf to keep the base64 good.
  const std::vector<Case> cases = {
      {"cut in half", text.substr(0, text.size() / 2), kKey, "damaged"},
      {"cut after whole lines", header + body.substr(0, 2 * line), kKey, "authentication"},
      {"shorter than nonce and tag", header + body.substr(0, 36), kKey, "cut short"},
      {"empty body", header, kKey, "cut short"},
      {"header without line end", header.substr(0, header.size() - 2), kKey, "cut short"},
      {"one base64 character changed", flippedCharacter, kKey, "authentication"},
      {"a character outside base64", header + ReplaceAll(body, "\r\n", "*\r\n"), kKey,
       "not valid base64"},
      {"nonce byte flipped", TextOf(FlipByte(payload, 3)), kKey, "authentication"},
      {"cipher byte flipped", TextOf(FlipByte(payload, varto::crypt::kNonceSize + 5)), kKey,
       "authentication"},
      {"tag byte flipped", TextOf(FlipByte(payload, payload.size() - 1)), kKey, "authentication"},
      // Nothing but the tag guards the empty text.
      {"tag byte of the empty text flipped",
       TextOf(FlipByte(Payload(EncryptText(kKey, kNonce, "")), 20)), kKey, "authentication"},
      // "IR==" would read as "IQ==" if the bits that padding leaves unused
      // were not checked.
      {"unused bits before padding set",
       "VARTOCRPT/1\r\noKGio6SlpqeoqaqrUOFaR5UThOoWjUDJd0YuIR==\r\n", kKey, "damaged"},
      {"wrong key", text, MakeKey(0x01), "authentication"},
      {"no header line", body, kKey, "not a VartoCrpt"},
      {"empty text", "", kKey, "not a VartoCrpt"},
      {"other header", "VARTOCRYPT/1\r\n" + body, kKey, "not a VartoCrpt"},
      {"other version", "VARTOCRPT/2\r\n" + body, kKey, "version 2 is not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const std::string plain = DecryptText(c.key, c.text);
      ADD_FAILURE() << "opened, giving " << plain.size() << " bytes";
    } catch (const CipherError& error) {
      // Only a telling part of the message is compared, so its wording can grow around that part.
      EXPECT_THAT(error.what(), HasSubstr(c.reason));
    }
  }
}

TEST(CipherKeyFile, ReadsSixtyFourHexDigitsOnTheFirstLine) {
  const Key key = MakeKey(0xe0);  // digits a-f appear, to tell the case apart
  // Cuts off what FormatKeyText writes after the digits, so that each case can add its own line
  // end.
  const std::string digits = varto::crypt::FormatKeyText(key).substr(0, 64);
  std::string upper = digits;
  // toupper is undefined for negative values, which a plain char can hold, hence the cast.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string nonHex = digits;
  nonHex[17] = 'g';
  struct Case {
    const char* name;
    std::string text;
    bool good;
  };
  // Only the first line counts, and blanks may follow the digits but not precede them. The wrong
  // lengths miss by a single digit each way, and a good key on the second line does not make up
  // for an empty first one.
  const std::vector<Case> cases = {
      {"as written by FormatKeyText", varto::crypt::FormatKeyText(key), true},
      {"CR LF", digits + "\r\n", true},
      {"upper case", upper + "\r\n", true},
      {"no line end", digits, true},
      {"trailing blanks", digits + " \t\n", true},
      {"more lines after it", digits + "\nanything else\n", true},
      {"63 digits", digits.substr(1) + "\n", false},
      {"65 digits", digits + "0\n", false},
      {"a non-hex digit", nonHex + "\n", false},
      {"leading blank", " " + digits + "\n", false},
      {"empty file", "", false},
      {"empty first line", "\n" + digits + "\n", false},
  };
  const std::string directory = varto::test::MakeScratchDirectory();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name becomes the file name, so a new case needs a unique name that is allowed in a
    // path.
    const std::string path = directory + varto::kPathSeparator + c.name + ".key";
    std::ofstream(varto::Utf8Path(path), std::ios::binary) << c.text;
    // A named object, so that it lasts until LoadCipherKey has run; an unnamed one would be gone
    // at the end of this line.
    const varto::test::KeyFileOverride useIt(path);
    if (c.good) {
      EXPECT_EQ(varto::crypt::LoadCipherKey(), key);
      continue;
    }
    try {
      varto::crypt::LoadCipherKey();
      ADD_FAILURE() << "accepted";
    } catch (const CipherError& error) {
      // The message has to name the file and the form expected in it, so that a user can tell
      // which file to correct and how.
      EXPECT_THAT(error.what(), HasSubstr(path));
      EXPECT_THAT(error.what(), HasSubstr("64 hexadecimal digits"));
    }
  }
}

}  // namespace
