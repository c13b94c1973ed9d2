// The Windows TLS layer: SChannel over a Winsock TCP socket.
#include <windows.h>
#include <winsock2.h>

#include <wincrypt.h>
#include <winternl.h>
#define SCHANNEL_USE_BLACKLISTS
#include <schannel.h>
#define SECURITY_WIN32
#include <security.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/tls/tls_stream.hpp"
#include "platform/win/system_message.hpp"
#include "platform/win/tcp_socket_win.hpp"
#include "platform/win/unique_certificate.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"

namespace varto {
namespace {

// kContextRequest asks SChannel to allocate its output tokens (ISC_REQ_ALLOCATE_MEMORY), so each
// pvBuffer it fills must go back through FreeContextBuffer. The owner does that on every way out,
// exceptions included.
inline void FreeSecurityBuffer(void* buffer) { ::FreeContextBuffer(buffer); }
using UniqueSecurityBuffer = win::UniqueHandle<void*, FreeSecurityBuffer>;
using win::UniqueCertificate;

constexpr unsigned long kContextRequest = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                          ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY |
                                          ISC_REQ_STREAM;
// Room for one whole record before the stream sizes are known.
constexpr std::size_t kHandshakeRoom = 16384 + 2048;
// Also used inverted, as the mask of disabled protocols in TLS_PARAMETERS, so a protocol added
// here is offered by both credential forms. RequireModernProtocol has its own list and must be
// changed with it.
constexpr DWORD kWantedProtocols = SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT;
// Manual validation means SChannel does not judge the server's chain itself; ReportChain hands the
// certificates to the observer. NO_DEFAULT_CREDS keeps SChannel from picking a client certificate
// of the user on its own.
constexpr DWORD kCredentialFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;

// Gives the code in hex and, when the system knows one, its message: status 0x80090308 starts with
// "0x80090308". The ten characters and the terminator fit the buffer.
std::string StatusText(SECURITY_STATUS status) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(status));
  const std::optional<std::string> text = win::SystemMessage(static_cast<unsigned long>(status));
  return text ? std::string(hex) + " " + *text : std::string(hex);
}

// SecHandle is a pair of words with no empty value of its own, so it gets a
// small owner here rather than a UniqueHandle line.
class Credentials {
 public:
  // Copying is barred because two owners would free the same handle twice; streams share one
  // object through a shared_ptr instead.
  Credentials() = default;
  Credentials(const Credentials&) = delete;
  Credentials& operator=(const Credentials&) = delete;
  ~Credentials() {
    if (valid_) ::FreeCredentialsHandle(&handle_);
  }
  CredHandle* Get() { return &handle_; }

  // SCH_CREDENTIALS is what offers TLS 1.3 on Windows 11; older systems
  // refuse it or the 1.3 flag, so the older forms follow. Null with the
  // status when none is taken.
  static std::shared_ptr<Credentials> Acquire(SECURITY_STATUS& status) {
    // Tries up to three forms in order and stops at the first that is accepted: SCH_CREDENTIALS,
    // SCHANNEL_CRED with TLS 1.2 and 1.3, then SCHANNEL_CRED with TLS 1.2 alone. After a failure,
    // status holds the code of the last try.
    auto credentials = std::make_shared<Credentials>();
    TLS_PARAMETERS parameters{};
    // This structure lists what is forbidden, so the wanted set is inverted: every protocol bit
    // outside it is switched off.
    parameters.grbitDisabledProtocols = ~kWantedProtocols;
    SCH_CREDENTIALS modern{};
    modern.dwVersion = SCH_CREDENTIALS_VERSION;
    modern.dwFlags = kCredentialFlags;
    modern.cTlsParameters = 1;
    modern.pTlsParameters = &parameters;
    status = credentials->AcquireWith(&modern);
    for (const DWORD protocols : {kWantedProtocols, DWORD{SP_PROT_TLS1_2_CLIENT}}) {
      // Tested at the top, so that a success of the modern form skips both older ones.
      if (status == SEC_E_OK) break;
      SCHANNEL_CRED legacy{};
      legacy.dwVersion = SCHANNEL_CRED_VERSION;
      legacy.grbitEnabledProtocols = protocols;
      legacy.dwFlags = kCredentialFlags;
      status = credentials->AcquireWith(&legacy);
    }
    return status == SEC_E_OK ? credentials : nullptr;
  }

 private:
  SECURITY_STATUS AcquireWith(void* authData) {
    // A writable array, since the API takes the package name as a non-const pointer.
    wchar_t package[] = UNISP_NAME_W;
    const SECURITY_STATUS status =
        ::AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, authData,
                                    nullptr, nullptr, &handle_, nullptr);
    // Only a successful call leaves a handle to free; after a refused form the destructor must
    // leave handle_ alone.
    valid_ = status == SEC_E_OK;
    return status;
  }

  CredHandle handle_{};
  bool valid_ = false;
};

// Owns the context handle, but the API fills it through Get(), so the owner cannot tell by itself
// when it is real. The caller must call SetValid() after the first successful handshake step;
// without it the context is never deleted.
class SecurityContext {
 public:
  SecurityContext() = default;
  SecurityContext(const SecurityContext&) = delete;
  SecurityContext& operator=(const SecurityContext&) = delete;
  ~SecurityContext() {
    if (valid_) ::DeleteSecurityContext(&handle_);
  }
  CtxtHandle* Get() { return &handle_; }
  bool Valid() const { return valid_; }
  void SetValid() { valid_ = true; }

 private:
  CtxtHandle handle_{};
  bool valid_ = false;
};

// A plaintext TLS alert record among the received bytes: what the server
// says before the keys are in use. Encrypted alerts cannot be read here.
struct Alert {
  // The TLS alert level: 1 is a warning, 2 is fatal.
  int level = 0;
  int description = 0;
};

// Walks the bytes record by record: a five-byte header (type, two version bytes, big-endian
// length), then the body. Type 21 is an alert, and a plain one has a body of exactly two bytes.
// For 21, 3, 3, 0, 2, 2, 40 it returns level 2, description 40. A cut-off record ends the walk
// without a result.
std::optional<Alert> FindPlainAlert(const std::vector<char>& bytes) {
  std::size_t at = 0;
  while (at + 5 <= bytes.size()) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const std::size_t length = (static_cast<std::size_t>(byte(3)) << 8) | byte(4);
    if (byte(0) == 21 && length == 2 && at + 7 <= bytes.size()) {
      return Alert{byte(5), byte(6)};
    }
    // Steps over header and body: a record of length 3 moves on by 8. A length past the end of the
    // bytes just ends the loop.
    at += 5 + length;
  }
  return std::nullopt;
}

// Copies the DER encoding, so the result outlives the certificate context.
std::string CertificateBytes(PCCERT_CONTEXT certificate) {
  return {reinterpret_cast<const char*>(certificate->pbCertEncoded), certificate->cbCertEncoded};
}

// The server's certificate, then the issuers found among the ones it sent,
// returned top-most first.
std::vector<Certificate> ServerChain(CtxtHandle* context) {
  // Starts at the leaf and looks up each issuer by name in the store that came with it. It stops
  // at a self-issued certificate, at an issuer that was not sent, or at one already in the chain.
  // Leaf, intermediate, root is then reversed to root, intermediate, leaf.
  UniqueCertificate leaf;
  if (::QueryContextAttributesW(context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, leaf.Put()) != SEC_E_OK ||
      !leaf) {
    return {};
  }
  std::vector<Certificate> chain{{CertificateBytes(leaf.Get())}};
  // Keeps the found contexts alive, because current points into the last of them while the next
  // issuer is searched.
  std::vector<UniqueCertificate> issuers;
  PCCERT_CONTEXT current = leaf.Get();
  const HCERTSTORE sent = leaf.Get()->hCertStore;
  while (sent != nullptr &&
         !::CertCompareCertificateName(X509_ASN_ENCODING, &current->pCertInfo->Issuer,
                                       &current->pCertInfo->Subject)) {
    UniqueCertificate issuer(
        ::CertFindCertificateInStore(sent, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                     CERT_FIND_SUBJECT_NAME, &current->pCertInfo->Issuer, nullptr));
    if (!issuer) break;
    Certificate found{CertificateBytes(issuer.Get())};
    // Two certificates that name each other as issuer would otherwise keep the loop going forever.
    if (std::find(chain.begin(), chain.end(), found) != chain.end()) break;
    chain.push_back(std::move(found));
    current = issuer.Get();
    issuers.push_back(std::move(issuer));
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// A TLS client stream that moves through fixed stages: StartHandshake sends the first message,
// FinishHandshake completes the exchange, and only then do Read, Write and Shutdown work.
// Encrypted bytes from the socket collect in incoming_, and Decrypt moves their contents to
// plain_, from which Read serves its callers. SChannel reports how much of incoming_ it left
// unused, and KeepExtra trims the rest.
class SchannelStream final : public TlsStream {
 public:
  SchannelStream(win::TcpSocket socket, std::wstring target)
      : socket_(std::move(socket)), target_(std::move(target)) {}

  void StartHandshake(const Deadline& deadline, TlsObserver& observer,
                      const TlsStream* resumeFrom) override {
    if (context_.Valid()) throw NetworkError("TLS handshake failed: the stream is TLS already");
    // Set before anything can fail, since the failure helpers report through it. The pointer is
    // kept, so the observer must live as long as the stream is in use.
    observer_ = &observer;
    // SChannel resumes a session kept under the same credentials and target.
    if (const auto* previous = dynamic_cast<const SchannelStream*>(resumeFrom);
        previous != nullptr && previous->credentials_) {
      // Sharing the pointer keeps the credentials alive even when the earlier stream is destroyed
      // first.
      credentials_ = previous->credentials_;
      target_ = previous->target_;
    } else {
      SECURITY_STATUS status = SEC_E_OK;
      credentials_ = Credentials::Acquire(status);
      if (!credentials_) LocalFailure("TLS handshake failed: no credentials: ", status);
    }
    SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &out};
    unsigned long attributes = 0;
    // The first call has no context and no input; it creates the context and yields the opening
    // client message. SEC_I_CONTINUE_NEEDED is the one good answer here, as the server has not
    // spoken yet.
    const SECURITY_STATUS status = ::InitializeSecurityContextW(
        credentials_->Get(), nullptr, target_.data(), kContextRequest, 0, 0, nullptr, 0,
        context_.Get(), &outDesc, &attributes, nullptr);
    const UniqueSecurityBuffer token(out.pvBuffer);
    if (status != SEC_I_CONTINUE_NEEDED) HandshakeFailed(status, std::nullopt);
    // Marked before sending, so the context is deleted even if SendToken throws.
    context_.SetValid();
    SendToken(out, deadline);
  }

  void FinishHandshake(const Deadline& deadline) override {
    if (!context_.Valid() || complete_) throw NetworkError("TLS handshake failed: not started");
    ContinueHandshake(deadline);
    // Comes before complete_ is set: when the protocol is refused, Read and Write go on throwing.
    RequireModernProtocol();
    complete_ = true;
    ReportChain();
  }

  std::size_t Read(std::span<char> buffer, const Deadline& deadline) override {
    RequireHandshake();
    // Returns as soon as some plaintext is there, even if less than the buffer holds. With a
    // non-empty buffer, 0 means that the stream has ended.
    while (plain_.empty() && !closed_) {
      // Records already held are tried first; waiting on the socket before that could block until
      // the deadline for data that has already arrived. Receive runs only when there is nothing to
      // decrypt or the record is still incomplete.
      if (incoming_.empty() || !Decrypt(deadline)) Receive(deadline);
    }
    const std::size_t count = std::min(buffer.size(), plain_.size());
    std::copy_n(plain_.begin(), count, buffer.begin());
    plain_.erase(0, count);
    return count;
  }

  void Write(std::string_view bytes, const Deadline& deadline) override {
    RequireHandshake();
    std::vector<char> record;
    while (!bytes.empty()) {
      // One record carries at most cbMaximumMessage bytes: with a maximum of 16384, a write of
      // 40000 goes out as 16384, 16384 and 7232. An empty write sends nothing.
      const std::size_t piece = std::min<std::size_t>(bytes.size(), sizes_.cbMaximumMessage);
      // EncryptMessage works in place, so header, data and trailer lie next to each other in one
      // buffer and can be sent in one piece.
      record.assign(sizes_.cbHeader + piece + sizes_.cbTrailer, '\0');
      std::copy_n(bytes.begin(), piece, record.data() + sizes_.cbHeader);
      SecBuffer parts[4] = {
          {sizes_.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
          {static_cast<unsigned long>(piece), SECBUFFER_DATA, record.data() + sizes_.cbHeader},
          {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + sizes_.cbHeader + piece},
          {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc desc{SECBUFFER_VERSION, 4, parts};
      const SECURITY_STATUS status = ::EncryptMessage(context_.Get(), 0, &desc, 0);
      if (status != SEC_E_OK) LocalFailure("TLS write failed: ", status);
      // Summed from the sizes SChannel reports back, because the trailer actually used may be
      // shorter than the room set aside for it.
      const std::size_t total =
          std::size_t{parts[0].cbBuffer} + parts[1].cbBuffer + parts[2].cbBuffer;
      socket_.SendAll(std::span<const char>(record.data(), total), deadline);
      bytes.remove_prefix(piece);
    }
  }

  void Shutdown(const Deadline& deadline) override {
    RequireHandshake();
    // The control token only marks the context for closing; the InitializeSecurityContextW call
    // after it produces the close alert that is sent.
    DWORD kind = SCHANNEL_SHUTDOWN;
    SecBuffer control{sizeof kind, SECBUFFER_TOKEN, &kind};
    SecBufferDesc controlDesc{SECBUFFER_VERSION, 1, &control};
    SECURITY_STATUS status = ::ApplyControlToken(context_.Get(), &controlDesc);
    if (status != SEC_E_OK) LocalFailure("TLS shutdown failed: ", status);
    SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &out};
    unsigned long attributes = 0;
    status = ::InitializeSecurityContextW(credentials_->Get(), context_.Get(), target_.data(),
                                          kContextRequest, 0, 0, nullptr, 0, context_.Get(),
                                          &outDesc, &attributes, nullptr);
    const UniqueSecurityBuffer token(out.pvBuffer);
    if (FAILED(status)) LocalFailure("TLS shutdown failed: ", status);
    SendToken(out, deadline);
    // Then read until the peer closes: a socket closed with unread bytes
    // (session tickets, say) is reset, and a reset drops data not yet sent.
    while (!closed_) {
      // Data arriving this late is thrown away, which also keeps plain_ from growing while the
      // peer finishes sending.
      plain_.clear();
      if (incoming_.empty() || !Decrypt(deadline)) Receive(deadline);
    }
    plain_.clear();
  }

  std::string PeerAddress() const override { return socket_.PeerAddress(); }
  TlsSessionFacts SessionFacts() const override { return session_; }

 private:
  void RequireHandshake() const {
    if (!complete_) throw NetworkError("The connection is not TLS yet");
  }

  // Feeds the received handshake records to SChannel and sends its answers
  // until the context is complete; bytes past the handshake stay in
  // incoming_.
  void ContinueHandshake(const Deadline& deadline) {
    // Bytes may already be waiting when Decrypt calls this after the handshake, so the socket is
    // read only when there are none.
    bool needMore = incoming_.empty();
    bool withoutCertificate = false;
    for (;;) {
      if (needMore) ReceiveDuringHandshake(deadline);
      // Looked up before the call, so that a failure can name the server's own alert and not just
      // the local status.
      const std::optional<Alert> alert = FindPlainAlert(incoming_);
      SecBuffer in[2] = {
          {static_cast<unsigned long>(incoming_.size()), SECBUFFER_TOKEN, incoming_.data()},
          {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc inDesc{SECBUFFER_VERSION, 2, in};
      SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
      SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &out};
      unsigned long attributes = 0;
      const SECURITY_STATUS status = ::InitializeSecurityContextW(
          credentials_->Get(), context_.Get(), target_.data(), kContextRequest, 0, 0, &inDesc, 0,
          context_.Get(), &outDesc, &attributes, nullptr);
      const UniqueSecurityBuffer token(out.pvBuffer);
      if (status == SEC_E_INCOMPLETE_MESSAGE) {
        // incoming_ stays whole: the next pass appends to it and offers everything again from the
        // start of the record.
        needMore = true;
        continue;
      }
      // The server asked for a client certificate: go on without one, once.
      if (status == SEC_I_INCOMPLETE_CREDENTIALS && !withoutCertificate) {
        // The same bytes are offered again without reading more. A second request of this kind
        // falls through to HandshakeFailed, so the loop cannot spin on it.
        withoutCertificate = true;
        needMore = false;
        continue;
      }
      if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) HandshakeFailed(status, alert);
      SendToken(out, deadline);
      // Must follow every accepted step; otherwise the next pass would feed the same messages in
      // again.
      KeepExtra(in[1]);
      if (status == SEC_E_OK) break;
      needMore = incoming_.empty();
    }
    // Write and Receive size their buffers from these values, which exist only once the context is
    // complete.
    const SECURITY_STATUS status =
        ::QueryContextAttributesW(context_.Get(), SECPKG_ATTR_STREAM_SIZES, &sizes_);
    if (status != SEC_E_OK) HandshakeFailed(status, std::nullopt);
  }

  // Wine takes SCH_CREDENTIALS but ignores its protocol limits, so what was
  // agreed is checked before any byte of the session is sent.
  void RequireModernProtocol() {
    SecPkgContext_ConnectionInfo connection{};
    const SECURITY_STATUS status =
        ::QueryContextAttributesW(context_.Get(), SECPKG_ATTR_CONNECTION_INFO, &connection);
    if (status != SEC_E_OK) HandshakeFailed(status, std::nullopt);
    if ((connection.dwProtocol & SP_PROT_TLS1_3) != 0) {
      RecordSession("TLSv1.3");
      return;
    }
    if ((connection.dwProtocol & SP_PROT_TLS1_2) != 0) {
      RecordSession("TLSv1.2");
      return;
    }
    constexpr int kProtocolVersionAlert = 70;
    // In these reports the second argument tells whether the error is fatal, the third whether the
    // server sent it.
    observer_->OnTlsError(kProtocolVersionAlert, true, false);
    char protocol[16];
    std::snprintf(protocol, sizeof protocol, "0x%lX", connection.dwProtocol);
    throw NetworkError(std::string("TLS handshake failed: the server chose a protocol older than "
                                   "TLS 1.2 (") +
                       protocol + ")");
  }

  // The suite's standard name comes with SECPKG_ATTR_CIPHER_INFO; systems
  // older than Windows 10 do not give it, and the name stays empty.
  void RecordSession(const char* protocol) {
    session_.protocol = protocol;
    SecPkgContext_CipherInfo cipher{};
    cipher.dwVersion = SECPKGCONTEXT_CIPHERINFO_V1;
    if (::QueryContextAttributesW(context_.Get(), SECPKG_ATTR_CIPHER_INFO, &cipher) == SEC_E_OK) {
      // Guarantees a terminator before the array is read as a string.
      cipher.szCipherSuite[SZ_ALG_MAX_SIZE - 1] = L'\0';
      session_.cipherSuite = win::ToUtf8(cipher.szCipherSuite);
    }
  }

  // Decrypts the first record of incoming_; false when it is not complete.
  bool Decrypt(const Deadline& deadline) {
    SecBuffer parts[4] = {
        {static_cast<unsigned long>(incoming_.size()), SECBUFFER_DATA, incoming_.data()},
        {0, SECBUFFER_EMPTY, nullptr},
        {0, SECBUFFER_EMPTY, nullptr},
        {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc desc{SECBUFFER_VERSION, 4, parts};
    const SECURITY_STATUS status = ::DecryptMessage(context_.Get(), &desc, 0, nullptr);
    // Leaves before KeepExtra, so the partial record stays in incoming_ for the next read to
    // complete.
    if (status == SEC_E_INCOMPLETE_MESSAGE) return false;
    if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE && status != SEC_I_CONTEXT_EXPIRED) {
      LocalFailure("TLS read failed: ", status);
    }
    std::size_t data = 0;
    SecBuffer extra{0, SECBUFFER_EMPTY, nullptr};
    // SChannel rewrites the buffer types to say what it found. The plaintext lies inside incoming_
    // itself, so it must be copied out before KeepExtra moves or clears those bytes.
    for (const SecBuffer& part : parts) {
      if (part.BufferType == SECBUFFER_DATA) {
        plain_.append(static_cast<const char*>(part.pvBuffer), part.cbBuffer);
        data += part.cbBuffer;
      } else if (part.BufferType == SECBUFFER_EXTRA) {
        extra = part;
      }
    }
    KeepExtra(extra);
    if (status == SEC_I_RENEGOTIATE) {
      // TLS 1.3 messages after the handshake (session tickets, key updates)
      // and TLS 1.2 renegotiation go back through the handshake call.
      ContinueHandshake(deadline);
      return true;
    }
    // The close alert: SEC_I_CONTEXT_EXPIRED on Windows, an empty SEC_E_OK
    // under Wine.
    if (status == SEC_I_CONTEXT_EXPIRED || (data == 0 && incoming_.empty())) closed_ = true;
    return true;
  }

  // Keeps the unprocessed tail that SChannel reports, or nothing.
  void KeepExtra(const SecBuffer& extra) {
    // Only the count matters, as the unused bytes are the last ones: with 100 bytes held and 30
    // extra, the first 70 are erased.
    if (extra.BufferType == SECBUFFER_EXTRA && extra.cbBuffer > 0 &&
        extra.cbBuffer <= incoming_.size()) {
      incoming_.erase(incoming_.begin(),
                      incoming_.end() - static_cast<std::ptrdiff_t>(extra.cbBuffer));
    } else {
      incoming_.clear();
    }
  }

  // Appends what the socket has; false at the end of the TCP stream.
  bool ReceiveSome(const Deadline& deadline, std::size_t room) {
    const std::size_t had = incoming_.size();
    incoming_.resize(had + room);
    std::size_t got = 0;
    try {
      got = socket_.Receive(std::span<char>(incoming_.data() + had, room), deadline);
    } catch (...) {
      // Takes back the added room; otherwise its zero bytes would pass for received data.
      incoming_.resize(had);
      throw;
    }
    incoming_.resize(had + got);
    return got > 0;
  }

  void Receive(const Deadline& deadline) {
    // Room for one full record. sizes_ is filled at the end of the handshake, so this must not be
    // used earlier.
    const std::size_t room =
        std::size_t{sizes_.cbHeader} + sizes_.cbMaximumMessage + sizes_.cbTrailer;
    if (!ReceiveSome(deadline, room)) closed_ = true;
  }

  void ReceiveDuringHandshake(const Deadline& deadline) {
    if (ReceiveSome(deadline, kHandshakeRoom)) return;
    // The server may send an alert and hang up at once; the bytes left over then explain the
    // closed connection.
    if (const std::optional<Alert> alert = FindPlainAlert(incoming_)) {
      observer_->OnTlsError(alert->description, alert->level == 2, true);
      throw NetworkError("TLS handshake failed: the server sent alert " +
                         std::to_string(alert->description));
    }
    throw NetworkError("TLS handshake failed: the server closed the connection");
  }

  void SendToken(const SecBuffer& token, const Deadline& deadline) {
    // An empty token is normal: not every handshake step has something to send.
    if (token.pvBuffer == nullptr || token.cbBuffer == 0) return;
    socket_.SendAll(std::span<const char>(static_cast<const char*>(token.pvBuffer), token.cbBuffer),
                    deadline);
  }

  // Reports the server's alert when there is one, else the local status, and then throws.
  [[noreturn]] void HandshakeFailed(SECURITY_STATUS status, std::optional<Alert> alert) {
    std::string text = "TLS handshake failed: " + StatusText(status);
    if (alert) {
      observer_->OnTlsError(alert->description, alert->level == 2, true);
      text += " (the server sent alert " + std::to_string(alert->description) + ")";
    } else {
      observer_->OnTlsError(static_cast<int>(status), true, false);
    }
    throw NetworkError(text);
  }

  [[noreturn]] void LocalFailure(const std::string& what, SECURITY_STATUS status) {
    observer_->OnTlsError(static_cast<int>(status), true, false);
    throw NetworkError(what + StatusText(status));
  }

  void ReportChain() {
    // A chain that cannot be read (no certificate context) reports nothing.
    const std::vector<Certificate> chain = ServerChain(context_.Get());
    for (const Certificate& certificate : chain) observer_->OnCertificate(certificate, chain);
  }

  win::TcpSocket socket_;
  std::wstring target_;
  std::shared_ptr<Credentials> credentials_;
  TlsObserver* observer_ = nullptr;
  // Declared after credentials_, so it is destroyed first, while the credentials it was made with
  // are still held.
  SecurityContext context_;
  SecPkgContext_StreamSizes sizes_{};
  TlsSessionFacts session_;
  std::vector<char> incoming_;
  std::string plain_;
  bool complete_ = false;
  bool closed_ = false;
};

class SchannelConnector final : public TlsConnector {
 public:
  // Opens only the TCP connection; TLS begins with StartHandshake. The host name becomes the
  // target name given to SChannel.
  std::unique_ptr<TlsStream> Connect(const std::string& host, std::uint16_t port,
                                     const Deadline& deadline) override {
    return std::make_unique<SchannelStream>(win::TcpSocket::Connect(host, port, deadline),
                                            win::ToWide(host));
  }
};

}  // namespace

std::unique_ptr<TlsConnector> MakeTlsConnector() { return std::make_unique<SchannelConnector>(); }

}  // namespace varto
