#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <climits>

#include "../platform/win/unique_handle.hpp"
#include "aes_gcm.hpp"
#include "cipher_error.hpp"

namespace varto::crypt {
namespace {

inline void CloseAlgorithm(BCRYPT_ALG_HANDLE handle) { ::BCryptCloseAlgorithmProvider(handle, 0); }
inline void DestroyKey(BCRYPT_KEY_HANDLE handle) { ::BCryptDestroyKey(handle); }
using UniqueAlgorithm = win::UniqueHandle<BCRYPT_ALG_HANDLE, CloseAlgorithm>;
using UniqueKey = win::UniqueHandle<BCRYPT_KEY_HANDLE, DestroyKey>;

constexpr NTSTATUS kAuthTagMismatch = static_cast<NTSTATUS>(0xC000A002L);

void Check(NTSTATUS status, const char* step) {
  if (status < 0) {
    char code[16];
    wsprintfA(code, "0x%08lX", static_cast<unsigned long>(status));
    throw CipherError(std::string("AES-GCM ") + step + " failed: NTSTATUS " + code);
  }
}

ULONG CheckedLength(std::size_t size) {
  if (size > ULONG_MAX / 2) throw CipherError("AES-GCM: text too long");
  return static_cast<ULONG>(size);
}

PUCHAR Bytes(std::string_view text) {
  // CNG takes non-const pointers for input it does not change. An empty text
  // still gets a real address: to CNG a null output is a size query, which
  // skips the tag check.
  static char none = 0;
  return reinterpret_cast<PUCHAR>(text.empty() ? &none : const_cast<char*>(text.data()));
}

PUCHAR Bytes(const std::uint8_t* bytes) { return const_cast<PUCHAR>(bytes); }

UniqueKey MakeKey(UniqueAlgorithm& algorithm, const Key& key) {
  Check(::BCryptOpenAlgorithmProvider(algorithm.Put(), BCRYPT_AES_ALGORITHM, nullptr, 0),
        "provider");
  Check(::BCryptSetProperty(algorithm.Get(), BCRYPT_CHAINING_MODE,
                            reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_GCM)),
                            sizeof(BCRYPT_CHAIN_MODE_GCM), 0),
        "mode");
  UniqueKey handle;
  Check(::BCryptGenerateSymmetricKey(algorithm.Get(), handle.Put(), nullptr, 0, Bytes(key.data()),
                                     static_cast<ULONG>(key.size()), 0),
        "key");
  return handle;
}

BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO AuthInfo(const Nonce& nonce, std::string_view aad,
                                               PUCHAR tag) {
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
  BCRYPT_INIT_AUTH_MODE_INFO(info);
  info.pbNonce = Bytes(nonce.data());
  info.cbNonce = static_cast<ULONG>(nonce.size());
  info.pbAuthData = aad.empty() ? nullptr : Bytes(aad);
  info.cbAuthData = CheckedLength(aad.size());
  info.pbTag = tag;
  info.cbTag = static_cast<ULONG>(kTagSize);
  return info;
}

}  // namespace

std::string AesGcmSeal(const Key& key, const Nonce& nonce, std::string_view aad,
                       std::string_view plain) {
  UniqueAlgorithm algorithm;
  UniqueKey handle = MakeKey(algorithm, key);
  std::string sealed(plain.size() + kTagSize, '\0');
  auto info = AuthInfo(nonce, aad, Bytes(sealed) + plain.size());
  ULONG written = 0;
  Check(::BCryptEncrypt(handle.Get(), Bytes(plain), CheckedLength(plain.size()), &info, nullptr, 0,
                        Bytes(sealed), CheckedLength(plain.size()), &written, 0),
        "encrypt");
  return sealed;
}

std::optional<std::string> AesGcmOpen(const Key& key, const Nonce& nonce, std::string_view aad,
                                      std::string_view sealed) {
  if (sealed.size() < kTagSize) return std::nullopt;
  const std::string_view body = sealed.substr(0, sealed.size() - kTagSize);
  std::string tag(sealed.substr(body.size()));
  UniqueAlgorithm algorithm;
  UniqueKey handle = MakeKey(algorithm, key);
  std::string plain(body.size(), '\0');
  auto info = AuthInfo(nonce, aad, Bytes(tag));
  ULONG written = 0;
  const NTSTATUS status =
      ::BCryptDecrypt(handle.Get(), Bytes(body), CheckedLength(body.size()), &info, nullptr, 0,
                      Bytes(plain), CheckedLength(body.size()), &written, 0);
  if (status == kAuthTagMismatch) return std::nullopt;
  Check(status, "decrypt");
  return plain;
}

void RandomBytes(std::span<std::uint8_t> buffer) {
  Check(::BCryptGenRandom(nullptr, buffer.data(), CheckedLength(buffer.size()),
                          BCRYPT_USE_SYSTEM_PREFERRED_RNG),
        "random");
}

}  // namespace varto::crypt
