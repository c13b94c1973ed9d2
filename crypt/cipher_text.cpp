#include "crypt/cipher_text.hpp"

#include "crypt/cipher_error.hpp"
#include "crypt/cipher_stream.hpp"

namespace varto::crypt {

void CheckHeaderLine(std::string_view line) {
  if (line == kCipherHeader) return;
  if (line.starts_with("VARTOCRPT/")) {
    throw CipherError("cipher text version " + std::string(line.substr(10)) + " is not supported");
  }
  throw CipherError("not a VartoCrpt cipher text (header line missing)");
}

std::string SealText(const Key& key, const Nonce& nonce, std::string_view plain) {
  TextSealer sealer(key, nonce);
  std::string text;
  sealer.Update(plain, text);
  sealer.Finish(text);
  return text;
}

std::string OpenText(const Key& key, std::string_view cipherText) {
  TextOpener opener(key);
  std::string plain;
  opener.Update(cipherText, plain);
  opener.Finish(plain);
  return plain;
}

}  // namespace varto::crypt
