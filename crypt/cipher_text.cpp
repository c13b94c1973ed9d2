/*
 * Handles whole texts in memory by passing them as a single piece through the stream classes,
 * whose format and errors therefore apply here too.
 */
#include "crypt/cipher_text.hpp"

#include "crypt/cipher_error.hpp"
#include "crypt/cipher_stream.hpp"

namespace varto::crypt {

void CheckHeaderLine(std::string_view line) {
  if (line == kCipherHeader) return;
  if (line.starts_with("VARTOCRPT/")) {
    // The prefix is 10 characters, so "VARTOCRPT/2" is reported as version 2.
    throw CipherError("cipher text version " + std::string(line.substr(10)) + " is not supported");
  }
  throw CipherError("not a VartoCrpt cipher text (header line missing)");
}

std::string EncryptText(const Key& key, const Nonce& nonce, std::string_view plain) {
  TextEncryptor encryptor(key, nonce);
  std::string text;
  encryptor.Update(plain, text);
  encryptor.Finish(text);
  return text;
}

std::string DecryptText(const Key& key, std::string_view cipherText) {
  TextDecryptor decryptor(key);
  std::string plain;
  decryptor.Update(cipherText, plain);
  // Finish throws on a bad tag, so unauthenticated bytes never reach the caller.
  decryptor.Finish(plain);
  return plain;
}

}  // namespace varto::crypt
