#pragma once
// The core's binding of the cipher library. Unlike the library's C interface,
// where a failure reads as an empty text, a failure here is an exception with
// the library's reason, so that callers can refuse to use the result.
#include <stdexcept>
#include <string>

namespace varto {

class CipherError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string EncryptStringPas(const std::string& text);
std::string DecryptStringPas(const std::string& text);

}  // namespace varto
