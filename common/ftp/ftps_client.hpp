#pragma once
// The FTPS client: implicit TLS on the control connection, passive data
// connections protected by TLS that resume the control connection's session.
// Each operation names the commands it sends and the replies it accepts; any
// other reply, a timeout or a network or TLS failure throws with the
// client's error text. Names go on the wire in its text (system_text.hpp); a
// name it cannot carry throws WireTextError before anything is sent.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/ftp/ftp_control.hpp"
#include "common/tls/tls_stream.hpp"

namespace varto {

// The TLS handshake of the control connection failed; the text is the TLS
// layer's.
class HandshakeError : public NetworkError {
 public:
  using NetworkError::NetworkError;
};

// An operation that needs the control connection while none is open.
class NotConnectedError : public NetworkError {
 public:
  using NetworkError::NetworkError;
};

// A reply to SIZE that gives no byte count. The server's SIZE is not relied
// on for the rest of the connection.
class UnusableSizeError : public FtpReplyError {
 public:
  using FtpReplyError::FtpReplyError;
};

// The port that a setting's text names: 21 when the text is not a whole
// number (an empty one included). Throws NetworkError "Invalid port <text>"
// for a whole number outside 1-65535 rather than cut it to 16 bits.
std::uint16_t PortSetting(const std::string& text);

class FtpsClient {
 public:
  // The connect, the TLS handshake and each whole reply of the control
  // connection, counted from the command.
  static constexpr Milliseconds kSocketTimeout{20000};
  // The longest silence of a data connection: each piece read, and each
  // slice written, within it.
  static constexpr Milliseconds kTransferTimeout{60000};
  // File data moves in pieces this large: TLS runs at full speed with them.
  static constexpr std::size_t kDataPieceSize = std::size_t{256} * 1024;
  static constexpr std::size_t kDataWriteSlice = std::size_t{16} * 1024;
  // What a listing may hold: the names are kept in memory, and a server that
  // sends more is hostile or broken. Names past kMaxListingBytes or
  // kMaxListingNames are read and dropped (they are listed again at a later
  // run), up to kMaxListingDrain bytes.
  static constexpr std::size_t kMaxListingLine = 8192;  // bytes, without CR LF
  static constexpr std::size_t kMaxListingBytes = std::size_t{4} * 1024 * 1024;
  static constexpr std::size_t kMaxListingNames = 100000;
  static constexpr std::uint64_t kMaxListingDrain = std::uint64_t{256} * 1024 * 1024;

  using TextLineHandler = std::function<void(const std::string&)>;
  using DataSink = std::function<void(std::string_view)>;
  // Fills the buffer's front, returns how much; 0 at the end.
  using DataSource = std::function<std::size_t(std::span<char>)>;

  FtpsClient(TlsConnector& connector, TlsObserver& observer);

  // Told the server's own certificate (empty DER when it showed none) and
  // the chain after every handshake, from the next Open on; it throws to
  // refuse the server (server_trust.hpp). None: any server.
  using ServerCheck =
      std::function<void(const Certificate& server, const std::vector<Certificate>& chain)>;
  void CheckServerWith(ServerCheck check) { check_ = std::move(check); }

  // Drops any connection open, then the TCP connect (ConnectError when it
  // cannot be made) and at once the TLS handshake (HandshakeError). A server
  // that the check refuses makes the connection go before a command is
  // sent, with the check's error; a data connection's certificate is checked
  // too (one that resumes the control connection's TLS session shows none
  // and is the same server).
  void Open(const std::string& host, std::uint16_t port);
  // Greeting 220 (after a 120), USER 230 or 331, PASS 230 after 331 only;
  // FEAT, whose SIZE line is noted and whose refusal is ignored.
  void Login(const std::string& user, const std::string& password);
  // One command line; the reply code must be one of the accepted.
  int SendCommand(const std::string& line, std::initializer_list<int> accepted);
  // One command line whose reply, whatever it is, is read and dropped.
  void SendCommandAnyReply(const std::string& line);
  // PBSZ 0, whose reply is dropped (servers that follow RFC 4217 want a
  // buffer size first), then PROT P 200: the data connections in TLS.
  void ProtectData();
  // PWD: 257, the directory it names.
  std::string PrintWorkingDirectory();
  // CWD: 250.
  void ChangeWorkingDirectory(const std::string& directory);
  // What a listing handed on and what it left.
  struct ListingSummary {
    std::size_t names = 0;
    // The bytes past the limits, whose names were not handed on.
    std::uint64_t bytesLeftUnread = 0;
  };
  // TYPE A 200; PASV 227; NLST 125/150; each of the data's lines to
  // `onName` as it arrives; final 226/250. The lines within
  // kMaxListingBytes (line ends included) and kMaxListingNames are handed
  // on, the rest is counted. A line longer than kMaxListingLine ends it with
  // NetworkError "Listing line longer than 8192 bytes", more than
  // kMaxListingDrain bytes past the limits with "Listing of more than <n>
  // bytes past its limits".
  ListingSummary ReadListing(const TextLineHandler& onName);
  // The same, the names kept.
  struct Listing {
    std::vector<std::string> names;
    std::uint64_t bytesLeftUnread = 0;
  };
  Listing ListNames();
  // TYPE I 200; PASV 227; SIZE (when the server names it) 200/213/500/501/
  // 550; RETR 125/150; the data to the sink; final 226/250. A 213 size that
  // the data does not reach is an error; data past it ends the transfer at
  // once, and the piece that goes past is not given to the sink:
  // NetworkError "File <name> longer than the <n> bytes SIZE announced".
  void ReceiveFile(const std::string& name, const DataSink& sink);
  // TYPE I 200; PASV 227; STOR 125/150; the source's data, a TLS close alert;
  // final 226/250. The bytes sent.
  std::uint64_t SendFile(const std::string& name, const DataSource& source);
  // SIZE, asked only of a server that names it: 213 and the byte count.
  // 550 (no such file) throws std::runtime_error "File <name> is not on the
  // server: <reply>". Another reply, or a 213 without a whole number, throws
  // UnusableSizeError and ServerHasSize() is false from then on.
  std::uint64_t StoredSize(const std::string& name);
  // RNFR 350, RNTO 250.
  void Rename(const std::string& from, const std::string& to);
  // DELE: 250.
  void DeleteFile(const std::string& name);
  // No QUIT: the connection goes at once.
  void Close();
  // The operations above throw NotConnectedError when no connection is open.

  // What the control connection's TLS handshake agreed on; NotConnectedError
  // when no connection is open.
  TlsSessionFacts SessionFacts();

  // False also once a reply could not be read (BadReplyError).
  bool Connected() const { return control_ != nullptr && !control_->Broken(); }
  bool ServerHasSize() const { return serverHasSize_; }
  // The server's own certificate from the control connection's last
  // handshake; none before the first, or when the server showed none.
  const std::optional<Certificate>& ServerCertificate() const {
    return controlObserver_.ServerCertificate();
  }

 private:
  // Passes the TLS layer's reports on to the owner's observer and keeps the
  // last certificate of a handshake: the server's own. A stream reports to
  // its observer as long as it lives, so each kind of connection has one.
  class ServerCertificateRecorder final : public TlsObserver {
   public:
    explicit ServerCertificateRecorder(TlsObserver& owner) : owner_(owner) {}
    // Before a handshake: nothing seen.
    void Clear() {
      server_.reset();
      chain_.clear();
    }
    const std::optional<Certificate>& ServerCertificate() const { return server_; }
    const std::vector<Certificate>& Chain() const { return chain_; }
    void OnCertificate(const Certificate& certificate,
                       const std::vector<Certificate>& chain) override;
    void OnTlsError(int code, bool fatal, bool remote) override;

   private:
    TlsObserver& owner_;
    std::optional<Certificate> server_;
    std::vector<Certificate> chain_;
  };

  FtpControl& Control();
  // The next reply within kSocketTimeout.
  FtpReply ReadReply();
  // PASV, then the TCP connection to its port at the control peer's address.
  std::unique_ptr<TlsStream> OpenDataConnection();
  // The one path of RETR, STOR and NLST: the command on a data connection
  // already open and right after it the hello of the data connection's TLS
  // handshake, the command's 125/150, the rest of the handshake, `move` to
  // move the data, then the final 226/250. `shown` stands for the command in
  // errors. Past the 125/150 a failure abandons the transfer.
  void Transfer(std::unique_ptr<TlsStream> data, const std::string& command,
                const std::string& shown, const std::function<void(TlsStream&)>& move);
  // A transfer cut short on our side or on the data connection still has the
  // server's final reply to come: it is read and dropped so that the next
  // command gets its own reply. When it does not come, the connection goes.
  void AbandonTransfer();

  TlsConnector& connector_;
  ServerCertificateRecorder controlObserver_;
  ServerCertificateRecorder dataObserver_;
  std::unique_ptr<FtpControl> control_;
  ServerCheck check_;
  bool serverHasSize_ = false;
};

}  // namespace varto
