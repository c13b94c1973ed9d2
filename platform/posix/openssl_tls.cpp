// TLS streams on OpenSSL over non-blocking TCP sockets.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include "common/tls/tls_stream.hpp"
#include "platform/posix/tcp_socket.hpp"

namespace varto {
namespace {

struct ContextFree {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct SessionFree {
  void operator()(SSL_SESSION* session) const { SSL_SESSION_free(session); }
};
using SharedContext = std::shared_ptr<SSL_CTX>;
using UniqueSsl = std::unique_ptr<SSL, SslFree>;
using UniqueSession = std::unique_ptr<SSL_SESSION, SessionFree>;

std::string OpenSslErrorText() {
  std::string text;
  while (const unsigned long code = ERR_get_error()) {
    char detail[256];
    ERR_error_string_n(code, detail, sizeof detail);
    if (!text.empty()) text += "; ";
    text += detail;
  }
  return text.empty() ? "no detail" : text;
}

void ReportAlert(const SSL* ssl, int where, int value);

// A hello carries a key share for the first group of its list only, and a
// server that wants another asks again: one round trip more. The group a
// connection agreed on is one the server takes and the local policy allows,
// so a later connection to it offers that one alone. A group OpenSSL does
// not name by a NID leaves the list as it is.
void OfferAgreedGroup(SSL* ssl, int agreed) {
  if (agreed <= 0 || (agreed & TLSEXT_nid_unknown) != 0) return;
  if (SSL_set1_groups(ssl, &agreed, 1) != 1) ERR_clear_error();
}

SharedContext MakeContext() {
  SharedContext context(SSL_CTX_new(TLS_client_method()), ContextFree());
  if (!context) throw NetworkError("TLS setup failed: " + OpenSslErrorText());
  SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
  SSL_CTX_set_options(context.get(), SSL_OP_NO_COMPRESSION | SSL_OP_IGNORE_UNEXPECTED_EOF);
  // The certificates are judged by the connection's owner, never refused here.
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, nullptr);
  SSL_CTX_set_info_callback(context.get(), ReportAlert);
  return context;
}

class OpenSslStream final : public TlsStream {
  static constexpr std::size_t kReadAhead = std::size_t{64} * 1024;

 public:
  OpenSslStream(SharedContext context, const std::string& host, std::uint16_t port,
                const Deadline& deadline)
      : context_(std::move(context)), socket_(host, port, deadline), host_(host) {}

  void StartHandshake(const Deadline& deadline, TlsObserver& observer,
                      const TlsStream* resumeFrom) override {
    ssl_.reset(SSL_new(context_.get()));
    if (!ssl_ || SSL_set_fd(ssl_.get(), socket_.Descriptor()) != 1) {
      throw NetworkError("TLS setup failed: " + OpenSslErrorText());
    }
    observer_ = &observer;
    SSL_set_app_data(ssl_.get(), this);
    // Several records per system call: files run to hundreds of megabytes.
    SSL_set_read_ahead(ssl_.get(), 1);
    SSL_set_default_read_buffer_len(ssl_.get(), kReadAhead);
    // Server names go out with the hello; addresses may not.
    if (host_.find_first_not_of("0123456789.:") != std::string::npos) {
      SSL_set_tlsext_host_name(ssl_.get(), host_.c_str());
    }
    if (const auto* control = dynamic_cast<const OpenSslStream*>(resumeFrom)) {
      // The newest session of the control connection: with TLS 1.3 the one
      // from the ticket that came after its handshake.
      const UniqueSession session(SSL_get1_session(control->ssl_.get()));
      if (session) SSL_set_session(ssl_.get(), session.get());
      // Each file's data connection would otherwise pay the server's retry
      // request again.
      OfferAgreedGroup(ssl_.get(), static_cast<int>(SSL_get_negotiated_group(control->ssl_.get())));
    }
    // Only the hello goes out: the server's answer is waited for in
    // FinishHandshake.
    Step step = Attempt(kHandshake, [this] { return SSL_connect(ssl_.get()); });
    while (step == Step::WantWrite) {
      socket_.WaitWritable(deadline, kHandshake);
      step = Attempt(kHandshake, [this] { return SSL_connect(ssl_.get()); });
    }
    if (step == Step::Closed) throw ClosedInHandshake();
  }

  void FinishHandshake(const Deadline& deadline) override {
    if (!ssl_ || observer_ == nullptr) throw NetworkError("TLS handshake failed: not started");
    // A server that closes the stream midway has not completed the handshake.
    if (!Drive(kHandshake, deadline, [this] { return SSL_connect(ssl_.get()); })) {
      throw ClosedInHandshake();
    }
    ReportChain(*observer_);
  }

  std::size_t Read(std::span<char> buffer, const Deadline& deadline) override {
    std::size_t got = 0;
    if (!Drive("data from server", deadline,
               [&] { return SSL_read_ex(ssl_.get(), buffer.data(), buffer.size(), &got); })) {
      return 0;
    }
    // Records already received go out with it, in fewer and larger pieces,
    // but nothing is waited for: a close or a record without data shows at
    // the next call.
    while (got < buffer.size() && SSL_has_pending(ssl_.get()) == 1) {
      std::size_t more = 0;
      const std::span<char> rest = buffer.subspan(got);
      if (Attempt("data from server", [&] {
            return SSL_read_ex(ssl_.get(), rest.data(), rest.size(), &more);
          }) != Step::Done) {
        break;
      }
      got += more;
    }
    return got;
  }

  void Write(std::string_view bytes, const Deadline& deadline) override {
    while (!bytes.empty()) {
      std::size_t sent = 0;
      Drive("sending to server", deadline,
            [&] { return SSL_write_ex(ssl_.get(), bytes.data(), bytes.size(), &sent); });
      bytes.remove_prefix(sent);
    }
  }

  void Shutdown(const Deadline& deadline) override {
    Drive("closing TLS", deadline, [this] {
      const int result = SSL_shutdown(ssl_.get());
      return result < 0 ? result : 1;
    });
    // Then read until the peer closes: a socket closed with unread bytes
    // (session tickets, say) is reset, and a reset drops data not yet sent.
    std::array<char, 4096> ignored{};
    std::size_t got = 0;
    while (Drive("closing TLS", deadline,
                 [&] { return SSL_read_ex(ssl_.get(), ignored.data(), ignored.size(), &got); })) {
    }
  }

  std::string PeerAddress() const override { return socket_.PeerAddress(); }

  TlsSessionFacts SessionFacts() const override {
    TlsSessionFacts facts;
    if (!ssl_) return facts;
    facts.protocol = SSL_get_version(ssl_.get());
    if (const SSL_CIPHER* cipher = SSL_get_current_cipher(ssl_.get())) {
      // OpenSSL's own names differ from the standard ones for TLS 1.2.
      const char* name = SSL_CIPHER_standard_name(cipher);
      facts.cipherSuite = name != nullptr ? name : SSL_CIPHER_get_name(cipher);
    }
    return facts;
  }

  // Alerts sent and received go to the observer; a close alert is the normal
  // end of a stream and no error. Called from inside OpenSSL, so what the
  // observer throws waits until the OpenSSL call has returned.
  void OnAlert(int where, int value) {
    const int description = value & 0xFF;
    if (observer_ == nullptr || description == SSL3_AD_CLOSE_NOTIFY) return;
    try {
      observer_->OnTlsError(description, (value >> 8) == SSL3_AL_FATAL, (where & SSL_CB_READ) != 0);
    } catch (...) {
      if (!observerError_) observerError_ = std::current_exception();
    }
  }

 private:
  enum class Step { Done, Closed, WantRead, WantWrite };
  static constexpr char kHandshake[] = "TLS handshake";

  static NetworkError ClosedInHandshake() {
    return NetworkError("TLS handshake failed: the server closed the connection");
  }

  // One OpenSSL call; throws what failed.
  template <typename Call>
  Step Attempt(const char* what, Call call) {
    ERR_clear_error();
    const int result = call();
    if (observerError_) std::rethrow_exception(std::exchange(observerError_, nullptr));
    if (result > 0) return Step::Done;
    switch (SSL_get_error(ssl_.get(), result)) {
      case SSL_ERROR_WANT_READ:
        return Step::WantRead;
      case SSL_ERROR_WANT_WRITE:
        return Step::WantWrite;
      case SSL_ERROR_ZERO_RETURN:
        return Step::Closed;
      case SSL_ERROR_SYSCALL:
        if (ERR_peek_error() == 0) throw NetworkError(std::string(what) + ": connection reset");
        [[fallthrough]];
      default:
        throw NetworkError(std::string(what) + " failed: " + OpenSslErrorText());
    }
  }

  // Runs an OpenSSL call until it is done, waiting on the socket as it asks.
  // False when the peer closed the stream.
  template <typename Call>
  bool Drive(const char* what, const Deadline& deadline, Call call) {
    for (;;) {
      switch (Attempt(what, call)) {
        case Step::Done:
          return true;
        case Step::Closed:
          return false;
        case Step::WantRead:
          socket_.WaitReadable(deadline, what);
          break;
        case Step::WantWrite:
          socket_.WaitWritable(deadline, what);
          break;
      }
    }
  }

  void ReportChain(TlsObserver& observer) {
    std::vector<Certificate> chain;
    if (const STACK_OF(X509)* peer = SSL_get_peer_cert_chain(ssl_.get())) {
      for (int i = 0; i < sk_X509_num(peer); ++i) {
        unsigned char* der = nullptr;
        const int length = i2d_X509(sk_X509_value(peer, i), &der);
        if (length <= 0) continue;
        chain.push_back(
            {std::string(reinterpret_cast<char*>(der), static_cast<std::size_t>(length))});
        OPENSSL_free(der);
      }
    }
    // OpenSSL lists the server's own first; the observer hears the top first.
    std::reverse(chain.begin(), chain.end());
    for (const Certificate& certificate : chain) observer.OnCertificate(certificate, chain);
  }

  SharedContext context_;
  TcpSocket socket_;
  std::string host_;
  UniqueSsl ssl_;
  TlsObserver* observer_ = nullptr;
  std::exception_ptr observerError_;
};

void ReportAlert(const SSL* ssl, int where, int value) {
  if ((where & SSL_CB_ALERT) == 0) return;
  if (auto* stream = static_cast<OpenSslStream*>(SSL_get_app_data(ssl))) {
    stream->OnAlert(where, value);
  }
}

class OpenSslConnector final : public TlsConnector {
 public:
  std::unique_ptr<TlsStream> Connect(const std::string& host, std::uint16_t port,
                                     const Deadline& deadline) override {
    return std::make_unique<OpenSslStream>(Context(), host, port, deadline);
  }

 private:
  // Made at the first connection; the connections of a cycle share it.
  SharedContext Context() {
    const std::lock_guard lock(mutex_);
    if (!context_) context_ = MakeContext();
    return context_;
  }

  std::mutex mutex_;
  SharedContext context_;
};

}  // namespace

std::unique_ptr<TlsConnector> MakeTlsConnector() { return std::make_unique<OpenSslConnector>(); }

}  // namespace varto
