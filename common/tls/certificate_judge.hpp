#pragma once
// The platform's certificate checks: certificate_judge_openssl.cpp (OpenSSL's
// X509 store with the system's CA bundle) and certificate_judge_win.cpp (the
// Windows "Root" store).
#include <memory>
#include <string>
#include <vector>

#include "common/tls/tls_stream.hpp"

namespace varto {

enum class CertificateVerdict { Valid, SelfSigned, Invalid, CannotBeJudged };

// The platform's certificate checks (OpenSSL's X509 store with the system's
// CA bundle on Linux; the Windows "Root" store).
class CertificateJudge {
 public:
  virtual ~CertificateJudge() = default;
  // The chain (top-most first) checked in itself, signatures and validity
  // periods along it, then its top against the system's trusted roots.
  // CannotBeJudged for an empty chain.
  virtual CertificateVerdict JudgeChain(const std::vector<Certificate>& chain) = 0;
  // One certificate against the ones seen before on this connection, as of
  // now: Invalid outside its validity period; SelfSigned when it is its own
  // issuer with a signature that verifies; Valid when `seen` holds it, or its
  // issuer with a signature over it that verifies; else Invalid. The seen
  // certificates' own periods are not checked.
  virtual CertificateVerdict JudgeAgainstSeen(const Certificate& certificate,
                                              const std::vector<Certificate>& seen) = 0;
  // Empty when the chain (top-most first) verifies to a root the system
  // trusts, every certificate within its validity, and the server's own
  // names `host` (a subjectAltName DNS name, or IP address for an address);
  // else why not, as a person reads it.
  virtual std::string WhyNotValidForHost(const std::vector<Certificate>& chain,
                                         const std::string& host) = 0;
};

std::unique_ptr<CertificateJudge> MakeCertificateJudge();

}  // namespace varto
