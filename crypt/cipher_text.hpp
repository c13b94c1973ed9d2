#pragma once
// The cipher text format. A text is the header line "VARTOCRPT/1" followed by
// the base64 of nonce (12 bytes), AES-256-GCM cipher bytes and tag (16 bytes)
// in lines of 76 characters; every line ends in CR LF. The header line is the
// additional authenticated data. Nonce first and tag last, so the same bytes
// can be produced and read as a stream.
#include <string>
#include <string_view>

#include "crypt/aes_gcm.hpp"

namespace varto::crypt {

inline constexpr std::string_view kCipherHeader = "VARTOCRPT/1";
inline constexpr std::size_t kCipherLineLength = 76;

std::string EncryptText(const Key& key, const Nonce& nonce, std::string_view plain);

// Why a text does not open, the same whole or in pieces.
inline constexpr char kNotBase64[] = "cipher text is damaged (not valid base64)";
inline constexpr char kCutShort[] = "cipher text is cut short";
inline constexpr char kNotAuthentic[] =
    "cipher text failed authentication (wrong key, damaged or altered)";

// The first line, line end and trailing whitespace removed, must be our
// header; throws CipherError saying whether it is another version or none.
void CheckHeaderLine(std::string_view line);

// Line ends and whitespace are ignored. Throws CipherError saying why a text
// is not ours, is cut short, damaged or altered.
std::string DecryptText(const Key& key, std::string_view cipherText);

}  // namespace varto::crypt
