#pragma once
// What a certificate says about itself, for the pins, the expiry warning and
// the people who read the fingerprint to pin. The platform reads it:
// certificate_facts_openssl.cpp and certificate_facts_win.cpp.
#include <chrono>
#include <string>

#include "common/tls/tls_stream.hpp"

namespace varto {

// A certificate that ends within this wants the administrator: the service
// warns of it, and the check counts it as a warning.
inline constexpr std::chrono::days kCertificateEndsSoon{14};

struct CertificateFacts {
  // Distinguished names in their encoded order, "CN=name" parts joined by
  // ", ", UTF-8; control characters do not come through as such.
  std::string subject;
  std::string issuer;
  // The validity period, UTC.
  std::chrono::sys_seconds notBefore;
  std::chrono::sys_seconds notAfter;
  // The SHA-256 of the DER bytes: 64 lowercase hexadecimal digits.
  std::string sha256;
};

// Throws std::runtime_error when the bytes are not one certificate.
CertificateFacts DescribeCertificate(const Certificate& certificate);

}  // namespace varto
