#pragma once
// The check of the server's certificates that both programs make. It warns,
// it never refuses: the connection goes on whatever it finds.
#include <optional>
#include <vector>

#include "common/tls/certificate_judge.hpp"
#include "common/tls/tls_stream.hpp"

namespace varto {

class ServerCertificateCheck {
 public:
  explicit ServerCertificateCheck(CertificateJudge& judge) : judge_(judge) {}

  // A new connection: no certificate seen, no chain judged.
  void Clear();

  // One certificate as the TLS layer reports it. The chain of the
  // connection's first handshake (the control connection's) is judged once;
  // when it is neither valid nor self-signed, the certificate is judged
  // against those seen before on the connection. False when that fails too:
  // the certificate deserves a warning. Either way it then counts as seen.
  bool Passes(const Certificate& certificate, const std::vector<Certificate>& chain);

 private:
  CertificateJudge& judge_;
  std::vector<Certificate> seen_;
  std::optional<CertificateVerdict> chainVerdict_;
};

}  // namespace varto
