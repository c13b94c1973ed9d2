#include "cipher_text.hpp"

#include "base64.hpp"
#include "cipher_error.hpp"

namespace varto::crypt {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string WithoutBlanks(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (const char c : text) {
    if (!IsBlank(c)) kept += c;
  }
  return kept;
}

}  // namespace

std::string SealText(const Key& key, const Nonce& nonce, std::string_view plain) {
  std::string payload(reinterpret_cast<const char*>(nonce.data()), nonce.size());
  payload += AesGcmSeal(key, nonce, kCipherHeader, plain);
  const std::string body = Base64Encode(payload);
  std::string text;
  text.reserve(kCipherHeader.size() + 2 + body.size() + (body.size() / kCipherLineLength + 1) * 2);
  text += kCipherHeader;
  text += "\r\n";
  for (std::size_t at = 0; at < body.size(); at += kCipherLineLength) {
    text += body.substr(at, kCipherLineLength);
    text += "\r\n";
  }
  return text;
}

std::string OpenText(const Key& key, std::string_view cipherText) {
  const std::size_t lineEnd = cipherText.find_first_of("\r\n");
  const std::string_view header = TrimTrailingBlanks(cipherText.substr(0, lineEnd));
  if (header != kCipherHeader) {
    if (header.starts_with("VARTOCRPT/")) {
      throw CipherError("cipher text version " + std::string(header.substr(10)) +
                        " is not supported");
    }
    throw CipherError("not a VartoCrpt cipher text (header line missing)");
  }
  const std::string body =
      lineEnd == std::string_view::npos ? std::string() : WithoutBlanks(cipherText.substr(lineEnd));
  const auto payload = Base64Decode(body);
  if (!payload) {
    throw CipherError("cipher text is damaged (not valid base64)");
  }
  if (payload->size() < kNonceSize + kTagSize) {
    throw CipherError("cipher text is cut short");
  }
  Nonce nonce;
  payload->copy(reinterpret_cast<char*>(nonce.data()), kNonceSize);
  auto plain = AesGcmOpen(key, nonce, kCipherHeader, std::string_view(*payload).substr(kNonceSize));
  if (!plain) {
    throw CipherError("cipher text failed authentication (wrong key, damaged or altered)");
  }
  return std::move(*plain);
}

}  // namespace varto::crypt
