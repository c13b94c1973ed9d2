#pragma once
// Keeps the certificate chain a TLS connection was shown, to judge it in
// the test.
#include <vector>

#include "common/tls/tls_stream.hpp"

namespace varto::test {

class ChainRecorder final : public TlsObserver {
 public:
  void OnCertificate(const Certificate&, const std::vector<Certificate>& served) override {
    chain = served;
  }
  void OnTlsError(int, bool, bool) override {}
  std::vector<Certificate> chain;
};

}  // namespace varto::test
