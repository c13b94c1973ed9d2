#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

#include "aes_gcm.hpp"
#include "cipher_error.hpp"

namespace varto::crypt {
namespace {

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

[[noreturn]] void ThrowOpenSslError(const char* step) {
  char detail[256] = "no detail";
  if (const unsigned long code = ERR_get_error(); code != 0) {
    ERR_error_string_n(code, detail, sizeof detail);
  }
  ERR_clear_error();
  throw CipherError(std::string("AES-GCM ") + step + " failed: " + detail);
}

// EVP counts lengths in int; our texts are far below that, but say so.
int CheckedLength(std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) {
    throw CipherError("AES-GCM: text too long");
  }
  return static_cast<int>(size);
}

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

unsigned char* Bytes(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

CipherContext StartContext(bool encrypt, const Key& key, const Nonce& nonce, std::string_view aad) {
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context) ThrowOpenSslError("context");
  const int enc = encrypt ? 1 : 0;
  if (EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, enc) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize),
                          nullptr) != 1 ||
      EVP_CipherInit_ex(context.get(), nullptr, nullptr, key.data(), nonce.data(), enc) != 1) {
    ThrowOpenSslError("init");
  }
  int ignored = 0;
  if (!aad.empty() && EVP_CipherUpdate(context.get(), nullptr, &ignored, Bytes(aad),
                                       CheckedLength(aad.size())) != 1) {
    ThrowOpenSslError("aad");
  }
  return context;
}

}  // namespace

std::string AesGcmSeal(const Key& key, const Nonce& nonce, std::string_view aad,
                       std::string_view plain) {
  CipherContext context = StartContext(true, key, nonce, aad);
  std::string sealed(plain.size() + kTagSize, '\0');
  int written = 0;
  if (!plain.empty() && EVP_EncryptUpdate(context.get(), Bytes(sealed), &written, Bytes(plain),
                                          CheckedLength(plain.size())) != 1) {
    ThrowOpenSslError("encrypt");
  }
  int last = 0;
  if (EVP_EncryptFinal_ex(context.get(), Bytes(sealed) + written, &last) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          Bytes(sealed) + plain.size()) != 1) {
    ThrowOpenSslError("encrypt");
  }
  return sealed;
}

std::optional<std::string> AesGcmOpen(const Key& key, const Nonce& nonce, std::string_view aad,
                                      std::string_view sealed) {
  if (sealed.size() < kTagSize) return std::nullopt;
  const std::string_view body = sealed.substr(0, sealed.size() - kTagSize);
  std::string tag(sealed.substr(body.size()));
  CipherContext context = StartContext(false, key, nonce, aad);
  std::string plain(body.size(), '\0');
  int written = 0;
  if (!body.empty() && EVP_DecryptUpdate(context.get(), Bytes(plain), &written, Bytes(body),
                                         CheckedLength(body.size())) != 1) {
    ThrowOpenSslError("decrypt");
  }
  if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                          Bytes(tag)) != 1) {
    ThrowOpenSslError("decrypt");
  }
  int last = 0;
  if (EVP_DecryptFinal_ex(context.get(), Bytes(plain) + written, &last) != 1) {
    ERR_clear_error();
    return std::nullopt;
  }
  return plain;
}

void RandomBytes(std::span<std::uint8_t> buffer) {
  if (RAND_bytes(buffer.data(), CheckedLength(buffer.size())) != 1) {
    ThrowOpenSslError("random");
  }
}

}  // namespace varto::crypt
