/*
 * Streams AES-256-GCM through OpenSSL's EVP interface. Each encryptor or decryptor owns one
 * context, which is keyed and given the additional data at construction, advanced piece by piece
 * by Update and closed by Finish. Output is appended by growing the caller's string, letting EVP
 * write into the new space and trimming to the count it reports. Provider failures become
 * CipherError, while a failed final check in decryption is a false return. An object serves one
 * text: its pieces in order, then a single Finish.
 */
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

#include "crypt/aes_gcm.hpp"
#include "crypt/cipher_error.hpp"

namespace varto::crypt {
namespace {

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Reports the oldest queued error, then empties the queue so that leftovers are not blamed on a
// later call.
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
  // The cipher is chosen first, without key or nonce, because the nonce length can be set only on
  // a known cipher and must be in place before the nonce is read.
  if (EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, enc) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize),
                          nullptr) != 1 ||
      EVP_CipherInit_ex(context.get(), nullptr, nullptr, key.data(), nonce.data(), enc) != 1) {
    ThrowOpenSslError("init");
  }
  int ignored = 0;
  // A null output pointer marks the input as additional data: it counts towards the tag, yields no
  // output and must come before the text.
  if (!aad.empty() && EVP_CipherUpdate(context.get(), nullptr, &ignored, Bytes(aad),
                                       CheckedLength(aad.size())) != 1) {
    ThrowOpenSslError("aad");
  }
  return context;
}

}  // namespace

struct AesGcmEncryptor::State {
  CipherContext context;
};

AesGcmEncryptor::AesGcmEncryptor(const Key& key, const Nonce& nonce, std::string_view aad)
    : state_(std::make_unique<State>(State{StartContext(true, key, nonce, aad)})) {}

AesGcmEncryptor::~AesGcmEncryptor() = default;

void AesGcmEncryptor::Update(std::string_view plain, std::string& out) {
  if (plain.empty()) return;
  const std::size_t at = out.size();
  // GCM gives no more bytes than it takes, so the piece's own size is room enough. The position is
  // kept as an offset because resize may move the buffer.
  out.resize(at + plain.size());
  int written = 0;
  if (EVP_EncryptUpdate(state_->context.get(), Bytes(out) + at, &written, Bytes(plain),
                        CheckedLength(plain.size())) != 1) {
    ThrowOpenSslError("encrypt");
  }
  out.resize(at + static_cast<std::size_t>(written));
}

void AesGcmEncryptor::Finish(std::string& out) {
  const std::size_t at = out.size();
  // Room for the tag is enough, as GCM's final step adds no cipher bytes. The tag can be read only
  // after that step.
  out.resize(at + kTagSize);
  int last = 0;
  if (EVP_EncryptFinal_ex(state_->context.get(), Bytes(out) + at, &last) != 1 ||
      EVP_CIPHER_CTX_ctrl(state_->context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          Bytes(out) + at + last) != 1) {
    ThrowOpenSslError("encrypt");
  }
  out.resize(at + static_cast<std::size_t>(last) + kTagSize);
}

struct AesGcmDecryptor::State {
  CipherContext context;
};

AesGcmDecryptor::AesGcmDecryptor(const Key& key, const Nonce& nonce, std::string_view aad)
    : state_(std::make_unique<State>(State{StartContext(false, key, nonce, aad)})) {}

AesGcmDecryptor::~AesGcmDecryptor() = default;

void AesGcmDecryptor::Update(std::string_view encrypted, std::string& out) {
  if (encrypted.empty()) return;
  const std::size_t at = out.size();
  out.resize(at + encrypted.size());
  int written = 0;
  if (EVP_DecryptUpdate(state_->context.get(), Bytes(out) + at, &written, Bytes(encrypted),
                        CheckedLength(encrypted.size())) != 1) {
    ThrowOpenSslError("decrypt");
  }
  out.resize(at + static_cast<std::size_t>(written));
}

bool AesGcmDecryptor::Finish(const Tag& tag, std::string& out) {
  Tag copy = tag;  // EVP takes the tag through a non-const pointer.
  // The expected tag must be set before the final call, which does the comparison.
  if (EVP_CIPHER_CTX_ctrl(state_->context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                          copy.data()) != 1) {
    ThrowOpenSslError("decrypt");
  }
  const std::size_t at = out.size();
  out.resize(at + kTagSize);
  int last = 0;
  // Failure here is an answer, not an exception: out returns to its length on entry, but plain
  // bytes from earlier Update calls stay in it for the caller to discard.
  if (EVP_DecryptFinal_ex(state_->context.get(), Bytes(out) + at, &last) != 1) {
    ERR_clear_error();
    out.resize(at);
    return false;
  }
  out.resize(at + static_cast<std::size_t>(last));
  return true;
}

void RandomBytes(std::span<std::uint8_t> buffer) {
  if (RAND_bytes(buffer.data(), CheckedLength(buffer.size())) != 1) {
    ThrowOpenSslError("random");
  }
}

}  // namespace varto::crypt
