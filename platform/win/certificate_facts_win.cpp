// A certificate's names, dates and fingerprint read with CryptoAPI and CNG.
#include <windows.h>

#include <bcrypt.h>
#include <wincrypt.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/base/hex_text.hpp"
#include "common/tls/certificate_facts.hpp"
#include "common/tls/tls_stream.hpp"
#include "platform/win/unique_certificate.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"

namespace varto {
namespace {

using win::UniqueCertificate;
// The system's call also takes flags, which must be 0, so it is wrapped to fit UniqueHandle's
// one-argument closer.
inline void CloseAlgorithm(BCRYPT_ALG_HANDLE handle) { ::BCryptCloseAlgorithmProvider(handle, 0); }
using UniqueAlgorithm = win::UniqueHandle<BCRYPT_ALG_HANDLE, CloseAlgorithm>;
inline void DestroyHash(BCRYPT_HASH_HANDLE handle) { ::BCryptDestroyHash(handle); }
using UniqueHash = win::UniqueHandle<BCRYPT_HASH_HANDLE, DestroyHash>;

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// Shared by the parser and NameText, so a bad certificate and a bad name give the same error.
std::runtime_error NotACertificate() { return std::runtime_error("Not a certificate"); }

// Asks for the length first, then fills a buffer of that size.
std::string NameText(CERT_NAME_BLOB& name) {
  // Encoded order, "CN=x, O=y", values unquoted.
  constexpr DWORD kType = CERT_X500_NAME_STR | CERT_NAME_STR_NO_QUOTING_FLAG;
  const DWORD size = ::CertNameToStrW(X509_ASN_ENCODING, &name, kType, nullptr, 0);
  if (size == 0) throw NotACertificate();
  std::wstring text(size, L'\0');
  ::CertNameToStrW(X509_ASN_ENCODING, &name, kType, text.data(), size);
  // The size counts the terminating null: CN=a reports 5 and is cut to 4 characters.
  text.resize(size - 1);
  // A server's bytes: no control character reaches a log line or a terminal.
  for (wchar_t& c : text) {
    // Replaced one for one, so a line feed between a and b gives a?b.
    if (c < 0x20 || c == 0x7f) c = L'?';
  }
  return win::ToUtf8(text);
}

std::chrono::sys_seconds TimeOf(const FILETIME& time) {
  // FILETIME counts 100 ns from 1.1.1601.
  constexpr std::int64_t kTicksTo1970 = 116444736000000000;
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
  const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  // 10,000,000 ticks make a second, so 116444736010000000 gives 1 second after 1970. The
  // subtraction is signed to let earlier dates come out negative.
  return std::chrono::sys_seconds(
      std::chrono::seconds((static_cast<std::int64_t>(ticks) - kTicksTo1970) / 10000000));
}

// The hashing calls below all pass through here, so a failed step throws and no partial digest is
// returned.
void Check(NTSTATUS status) {
  if (!BCRYPT_SUCCESS(status)) throw std::runtime_error("SHA-256 failed");
}

std::string Sha256(const std::string& bytes) {
  UniqueAlgorithm algorithm;
  Check(::BCryptOpenAlgorithmProvider(algorithm.Put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0));
  // Declared after the algorithm so that it is destroyed before its provider is closed.
  UniqueHash hash;
  Check(::BCryptCreateHash(algorithm.Get(), hash.Put(), nullptr, 0, nullptr, 0, 0));
  // The cast only satisfies the API's non-const parameter; the bytes are read, not changed.
  Check(::BCryptHashData(hash.Get(), reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                         static_cast<ULONG>(bytes.size()), 0));
  unsigned char digest[32];
  // The length passed must be exactly that of the digest, 32 bytes for SHA-256.
  Check(::BCryptFinishHash(hash.Get(), digest, sizeof digest, 0));
  return LowerHex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

}  // namespace

CertificateFacts DescribeCertificate(const Certificate& certificate) {
  const UniqueCertificate parsed(::CertCreateCertificateContext(
      kEncoding, reinterpret_cast<const BYTE*>(certificate.der.data()),
      static_cast<DWORD>(certificate.der.size())));
  if (!parsed) throw NotACertificate();
  // Points into the parsed context, so it is good only while that lives; the helpers copy out what
  // they need.
  CERT_INFO& info = *parsed.Get()->pCertInfo;
  return {NameText(info.Subject), NameText(info.Issuer), TimeOf(info.NotBefore),
          TimeOf(info.NotAfter), Sha256(certificate.der)};
}

}  // namespace varto
