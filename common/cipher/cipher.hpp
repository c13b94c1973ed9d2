#pragma once
// The core's binding of the cipher library. Unlike the library's C interface,
// where a failure reads as an empty text, a failure here is the library's own
// crypt::CipherError with its reason, so that callers can refuse to use the
// result.
#include <memory>
#include <string>
#include <string_view>

#include "crypt/cipher_error.hpp"

struct VartoCrptStream;

namespace varto {

// The library's own copy of the result is wiped once it is taken.
std::string EncryptStringPas(const std::string& text);
std::string DecryptStringPas(const std::string& text);

// The cipher key file the library reads.
std::string CipherKeyFilePath();

// The library's stream: a file's bytes in pieces, the bytes the whole-text
// calls give for its whole text out in pieces. What a decrypting stream gives
// is not authenticated until Finish has returned: keep it apart and discard
// it when any call throws. Each result stays valid until the next call.
class CipherStream {
 public:
  static CipherStream Encrypt();
  static CipherStream Decrypt();

  std::string_view Update(std::string_view piece);
  std::string_view Finish();

 private:
  struct Free {
    void operator()(VartoCrptStream* stream) const;
  };
  explicit CipherStream(VartoCrptStream* stream);
  std::unique_ptr<VartoCrptStream, Free> stream_;
};

}  // namespace varto
