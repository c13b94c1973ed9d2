#pragma once
// The platform's connector, one of whose control connections dies in the
// middle of its work: from its Nth command on, every step fails as over a
// connection the network has dropped.
#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "common/tls/tls_stream.hpp"

namespace varto::test {

class DyingStream final : public TlsStream {
 public:
  // `writes` commands get through; below 0, all of them.
  DyingStream(std::unique_ptr<TlsStream> inner, int writes)
      : inner_(std::move(inner)), writesLeft_(writes) {}

  void StartHandshake(const Deadline& deadline, TlsObserver& observer,
                      const TlsStream* resumeFrom) override {
    // A data connection resumes the session of the real control stream.
    const auto* dying = dynamic_cast<const DyingStream*>(resumeFrom);
    inner_->StartHandshake(deadline, observer, dying != nullptr ? dying->inner_.get() : resumeFrom);
  }
  void FinishHandshake(const Deadline& deadline) override { inner_->FinishHandshake(deadline); }
  std::size_t Read(std::span<char> buffer, const Deadline& deadline) override {
    Check();
    return inner_->Read(buffer, deadline);
  }
  void Write(std::string_view bytes, const Deadline& deadline) override {
    if (writesLeft_ == 0) dead_ = true;
    if (writesLeft_ > 0) --writesLeft_;
    Check();
    inner_->Write(bytes, deadline);
  }
  void Shutdown(const Deadline& deadline) override {
    Check();
    inner_->Shutdown(deadline);
  }
  std::string PeerAddress() const override { return inner_->PeerAddress(); }
  TlsSessionFacts SessionFacts() const override { return inner_->SessionFacts(); }

 private:
  void Check() const {
    if (dead_) throw NetworkError("Connection reset by the test");
  }

  std::unique_ptr<TlsStream> inner_;
  int writesLeft_;
  bool dead_ = false;
};

class DyingConnector final : public TlsConnector {
 public:
  // The `victim`th connection to `controlPort` (from 1) dies after `writes` commands.
  DyingConnector(std::unique_ptr<TlsConnector> inner, std::uint16_t controlPort, int victim,
                 int writes)
      : inner_(std::move(inner)), controlPort_(controlPort), victim_(victim), writes_(writes) {}

  std::unique_ptr<TlsStream> Connect(const std::string& host, std::uint16_t port,
                                     const Deadline& deadline) override {
    const bool dies = port == controlPort_ && ++controls_ == victim_;
    return std::make_unique<DyingStream>(inner_->Connect(host, port, deadline),
                                         dies ? writes_ : -1);
  }

 private:
  std::unique_ptr<TlsConnector> inner_;
  std::uint16_t controlPort_;
  int victim_;
  int writes_;
  std::atomic<int> controls_ = 0;
};

}  // namespace varto::test
