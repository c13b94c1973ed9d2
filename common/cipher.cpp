/*
 * Calls the cipher library's C functions and copies each result into a string; a null result
 * becomes a CipherError with the library's last error.
 */
#include "cipher.hpp"

#include "../crypt/vartocrpt.h"

namespace varto {
namespace {

std::string Take(const char* result) {
  if (result == nullptr) throw CipherError(::VartoCrptLastError());
  return result;
}

}  // namespace

std::string EncryptStringPas(const std::string& text) {
  return Take(::EncryptStringPas(text.c_str()));
}

std::string DecryptStringPas(const std::string& text) {
  return Take(::DecryptStringPas(text.c_str()));
}

}  // namespace varto
