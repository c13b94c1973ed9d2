// A certificate's names, dates and fingerprint read with OpenSSL.
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/base/hex_text.hpp"
#include "common/tls/certificate_facts.hpp"
#include "common/tls/tls_stream.hpp"

namespace varto {
namespace {

// Lets a unique_ptr release the parsed certificate on every way out of DescribeCertificate,
// including a throw from one of the helpers.
struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};

std::runtime_error NotACertificate() { return std::runtime_error("Not a certificate"); }

// Prints into a memory BIO and copies the text out; a name with no entries gives an empty string.
std::string NameText(const X509_NAME* name) {
  const std::unique_ptr<BIO, BioFree> out(BIO_new(BIO_s_mem()));
  if (!out) throw std::runtime_error("Out of memory");
  // Encoded order, "CN=x, O=y", UTF-8 as it is, control characters escaped.
  constexpr unsigned long kFlags =
      XN_FLAG_SEP_CPLUS_SPC | XN_FLAG_FN_SN | ASN1_STRFLGS_UTF8_CONVERT | ASN1_STRFLGS_ESC_CTRL;
  if (X509_NAME_print_ex(out.get(), name, 0, kFlags) < 0) throw NotACertificate();
  // The bytes stay owned by the BIO, so they are copied by length before `out` frees them.
  char* bytes = nullptr;
  const long size = BIO_get_mem_data(out.get(), &bytes);
  return size > 0 ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
}

std::chrono::sys_seconds TimeOf(const ASN1_TIME* time) {
  tm parts{};
  // The null test must come first: ASN1_TIME_to_tm reads a null time as a request for the current
  // time and would succeed.
  if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) throw NotACertificate();
  // tm counts years from 1900 and months from 0: 125 and 2 become 2025 and March. The sum stays in
  // UTC because no local time conversion takes part.
  const std::chrono::year_month_day day{std::chrono::year(parts.tm_year + 1900),
                                        std::chrono::month(static_cast<unsigned>(parts.tm_mon + 1)),
                                        std::chrono::day(static_cast<unsigned>(parts.tm_mday))};
  return std::chrono::sys_days(day) + std::chrono::hours(parts.tm_hour) +
         std::chrono::minutes(parts.tm_min) + std::chrono::seconds(parts.tm_sec);
}

std::string Sha256(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  // The 32 digest bytes become 64 hex digits.
  return LowerHex(std::string_view(reinterpret_cast<const char*>(digest), size));
}

}  // namespace

CertificateFacts DescribeCertificate(const Certificate& certificate) {
  // d2i_X509 moves `bytes` past what it parsed, so `start` is kept to measure how far it got.
  const auto* start = reinterpret_cast<const unsigned char*>(certificate.der.data());
  const auto* bytes = start;
  const std::unique_ptr<X509, X509Free> parsed(
      d2i_X509(nullptr, &bytes, static_cast<long>(certificate.der.size())));
  // Bytes after the certificate would not be what the fingerprint names.
  if (!parsed || bytes != start + certificate.der.size()) throw NotACertificate();
  // The names and times point into `parsed` and are not freed here; the fingerprint covers the DER
  // bytes as given, not a new encoding.
  return {NameText(X509_get_subject_name(parsed.get())),
          NameText(X509_get_issuer_name(parsed.get())), TimeOf(X509_get0_notBefore(parsed.get())),
          TimeOf(X509_get0_notAfter(parsed.get())), Sha256(certificate.der)};
}

}  // namespace varto
