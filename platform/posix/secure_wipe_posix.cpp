/*
 * Overwrites memory through OPENSSL_cleanse, which the optimizer does not drop.
 */
#include <openssl/crypto.h>

#include "common/base/secure_wipe.hpp"

namespace varto {

void SecureWipe(void* data, std::size_t size) { OPENSSL_cleanse(data, size); }

}  // namespace varto
