#pragma once
// The platform's connector with a step of the test's own before the first
// connection: a cycle has listed its folder by then and opens its files
// after, so the step lands between the two.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "common/tls/tls_stream.hpp"

namespace varto::test {

class HookedConnector final : public TlsConnector {
 public:
  HookedConnector(std::unique_ptr<TlsConnector> inner, std::function<void()> beforeFirst)
      : inner_(std::move(inner)), beforeFirst_(std::move(beforeFirst)) {}

  std::unique_ptr<TlsStream> Connect(const std::string& host, std::uint16_t port,
                                     const Deadline& deadline) override {
    if (beforeFirst_) std::exchange(beforeFirst_, nullptr)();
    return inner_->Connect(host, port, deadline);
  }

 private:
  std::unique_ptr<TlsConnector> inner_;
  std::function<void()> beforeFirst_;
};

}  // namespace varto::test
