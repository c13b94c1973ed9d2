/*
 * Converts between a key and its hexadecimal file text, and finds and loads the key file.
 * LoadCipherKey takes the path from KeyFilePath, reads the whole file and passes it to
 * ParseKeyText, which throws rather than return a partly filled key. FormatKeyText writes text
 * that ParseKeyText accepts.
 */
#include "crypt/cipher_key.hpp"
#include "crypt/key_location.hpp"

#include <fstream>
#include <iterator>

#include "common/base/secure_wipe.hpp"
#include "common/base/utf8_path.hpp"
#include "crypt/cipher_error.hpp"

namespace varto::crypt {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Key ParseKeyText(std::string_view text, const std::string& path) {
  // Without a line end, find_first_of gives npos and the whole text is the line; later lines are
  // ignored.
  std::string_view line = text.substr(0, text.find_first_of("\r\n"));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  const auto bad = [&] {
    return CipherError("cipher key file " + path +
                       " is bad: its first line must be 64 hexadecimal digits");
  };
  if (line.size() != 2 * kKeySize) throw bad();
  Key key{};
  for (std::size_t i = 0; i < kKeySize; ++i) {
    const int high = HexValue(line[2 * i]);
    const int low = HexValue(line[2 * i + 1]);
    if (high < 0 || low < 0) throw bad();
    // The first digit is the high half: "a7" gives 10 * 16 + 7 = 167.
    key[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return key;
}

std::string FormatKeyText(const Key& key) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t byte : key) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  text += '\n';
  return text;
}

std::string KeyFilePath() {
  std::string path = KeyPathFromEnvironment();
  // The name is joined without a separator, so LibraryDirectory() must end in one.
  return path.empty() ? LibraryDirectory() + "VartoCrpt.key" : path;
}

Key LoadCipherKey() {
  const std::string path = KeyFilePath();
  std::ifstream file(Utf8Path(path), std::ios::binary);
  if (!file) {
    throw CipherError("cannot read cipher key file " + path +
                      " (make one with 'vartocrpt genkey', name it in "
                      "VARTOCRPT_KEY or put it beside the library)");
  }
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // Declared after text, so it is destroyed first, while text still exists, even when ParseKeyText
  // throws.
  const WipeAtExit wipeText(text);
  return ParseKeyText(text, path);
}

}  // namespace varto::crypt
