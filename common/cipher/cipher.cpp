/*
 * Turns the cipher library's C calls into C++ ones: a null result becomes an exception carrying
 * the library's last error. Whole-text results are copied and the library's buffer is then wiped,
 * while a stream's pieces are handed on as views without a copy.
 */
#include "common/cipher/cipher.hpp"

#include "crypt/vartocrpt.h"

namespace varto {
namespace {

std::string Take(const char* result) {
  if (result == nullptr) throw crypt::CipherError(::VartoCrptLastError());
  // The copy must come before the wipe, which clears the library's own result.
  std::string text = result;
  ::VartoCrptWipeResult();
  return text;
}

std::string_view TakePiece(const char* result, std::size_t size) {
  // Only null means failure; an empty piece of size 0 is a valid result.
  if (result == nullptr) throw crypt::CipherError(::VartoCrptLastError());
  return {result, size};
}

}  // namespace

std::string EncryptStringPas(const std::string& text) {
  return Take(::EncryptStringPas(text.c_str()));
}

std::string DecryptStringPas(const std::string& text) {
  return Take(::DecryptStringPas(text.c_str()));
}

std::string CipherKeyFilePath() { return ::VartoCrptKeyFilePath(); }

void CipherStream::Free::operator()(VartoCrptStream* stream) const {
  ::VartoCrptStreamFree(stream);
}

CipherStream::CipherStream(VartoCrptStream* stream) : stream_(stream) {
  // Throwing here leaves nothing to free, as an empty unique_ptr does not call its deleter.
  if (!stream_) throw crypt::CipherError(::VartoCrptLastError());
}

CipherStream CipherStream::Encrypt() { return CipherStream(::VartoCrptEncryptStream()); }

CipherStream CipherStream::Decrypt() { return CipherStream(::VartoCrptDecryptStream()); }

std::string_view CipherStream::Update(std::string_view piece) {
  std::size_t size = 0;
  const char* result = ::VartoCrptStreamUpdate(stream_.get(), piece.data(), piece.size(), &size);
  return TakePiece(result, size);
}

std::string_view CipherStream::Finish() {
  std::size_t size = 0;
  const char* result = ::VartoCrptStreamFinish(stream_.get(), &size);
  return TakePiece(result, size);
}

}  // namespace varto
