/*
 * Judges a connection's certificates, falling back on those already seen when the chain's verdict
 * is not acceptable.
 */
#include "common/tls/certificate_check.hpp"
#include "common/tls/certificate_judge.hpp"

namespace varto {
namespace {

bool Acceptable(CertificateVerdict verdict) {
  return verdict == CertificateVerdict::Valid || verdict == CertificateVerdict::SelfSigned;
}

}  // namespace

void ServerCertificateCheck::Clear() {
  seen_.clear();
  chainVerdict_.reset();
}

bool ServerCertificateCheck::Passes(const Certificate& certificate,
                                    const std::vector<Certificate>& chain) {
  // Later calls ignore their `chain` until Clear resets the verdict.
  if (!chainVerdict_) chainVerdict_ = judge_.JudgeChain(chain);
  const bool passes =
      Acceptable(*chainVerdict_) || Acceptable(judge_.JudgeAgainstSeen(certificate, seen_));
  // Added after judging: a certificate already in `seen` would vouch for itself.
  seen_.push_back(certificate);
  return passes;
}

}  // namespace varto
