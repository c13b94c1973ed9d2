#pragma once
#include <stdexcept>

namespace varto::crypt {

// Any failure of the cipher: a missing or bad key, a text that is not ours,
// damaged or altered, or a failure of the system's cipher provider.
class CipherError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace varto::crypt
