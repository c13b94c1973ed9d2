/*
 * Runs an FTP session over TLS. Open makes the control connection, Login reads the greeting and
 * signs in, and the operations after that send their commands through Control(), which refuses
 * when there is no usable connection. Listings, downloads and uploads set the type, open a data
 * connection with PASV and hand it to Transfer, which keeps command, handshake, data and final
 * reply in order. After a failed transfer the control connection is either back in step or closed.
 * serverHasSize_, learned at Login, decides whether file sizes are asked for.
 */
#include "common/ftp/ftps_client.hpp"

#include <algorithm>
#include <charconv>
#include <exception>
#include <vector>

#include "common/base/secure_wipe.hpp"
#include "common/base/system_text.hpp"
#include "common/base/text_number.hpp"
#include "common/base/trimmed.hpp"

namespace varto {
namespace {

// The byte count of a 213 reply to SIZE; none for any other reply.
std::optional<std::uint64_t> SizeInReply(const FtpReply& reply) {
  // Five characters at least: the code, a blank and one digit, as in "213 7".
  if (reply.code != 213 || reply.lines.size() != 1 || reply.lines.front().size() <= 4) {
    return std::nullopt;
  }
  const std::string_view digits =
      Trimmed(std::string_view(reply.lines.front()).substr(4), kSpaceAndTab);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole rest must be one number that fits 64 bits: "213 12 bytes" gives none.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

bool NamesSize(const FtpReply& features) {
  // The first and last lines frame the list and name no feature; a reply of one line gives false.
  for (std::size_t i = 1; i + 1 < features.lines.size(); ++i) {
    if (Trimmed(features.lines[i], kSpaceAndTab) == "SIZE") return true;
  }
  return false;
}

// Splits listing data into lines without their CR and LF. The server is not
// trusted: a line beyond its limit ends the listing, and past the listing's
// limits the bytes are only counted.
class LineSplitter {
 public:
  // The handler is kept by reference and must outlive the splitter.
  explicit LineSplitter(const FtpsClient::TextLineHandler& handler) : handler_(handler) {}

  void Feed(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      // Tested before a byte is taken, so a listing that ends exactly at a limit leaves nothing
      // unread. Once cut, it stays cut.
      if (cut_ || names_ == FtpsClient::kMaxListingNames ||
          taken_ + line_.size() + 1 > FtpsClient::kMaxListingBytes) {
        // The line begun and all that follows wait for a later run.
        unread_ += line_.size() + (bytes.size() - at);
        // Kept, the begun line would be counted again by the next Feed and handed on by Finish as
        // if it were a whole name.
        line_.clear();
        cut_ = true;
        return;
      }
      const char c = bytes[at];
      if (c == '\n') {
        // The CR is still in line_ here, so taken_ counts bytes as they came over the wire.
        taken_ += line_.size() + 1;
        Emit();
      } else if (line_.size() > FtpsClient::kMaxListingLine) {
        // Room was left for the CR before the LF, and no more.
        throw TooLongLine();
      } else {
        line_ += c;
      }
    }
  }
  // The last line may come without a line end. After a cut line_ is empty and nothing is added.
  void Finish() {
    if (!line_.empty()) {
      taken_ += line_.size();
      Emit();
    }
  }
  FtpsClient::ListingSummary Summary() const { return {names_, unread_}; }

 private:
  static NetworkError TooLongLine() {
    return NetworkError("Listing line longer than " + std::to_string(FtpsClient::kMaxListingLine) +
                        " bytes");
  }

  void Emit() {
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    // Feed lets one character more than the limit in; it is allowed only if it was the CR just
    // removed.
    if (line_.size() > FtpsClient::kMaxListingLine) throw TooLongLine();
    ++names_;
    if (handler_) handler_(FromWireText(line_));
    line_.clear();
  }

  const FtpsClient::TextLineHandler& handler_;
  std::string line_;
  std::size_t names_ = 0;
  std::uint64_t taken_ = 0;  // bytes of the lines handed on
  std::uint64_t unread_ = 0;
  bool cut_ = false;
};

}  // namespace

// Text that ParseInt32 finds no number in gives 21, the standard FTP port; a number out of range
// is an error instead.
std::uint16_t PortSetting(const std::string& text) {
  const auto port = ParseInt32(text);
  if (!port) return 21;
  // Checked before the cast, which would turn 65537 into port 1.
  if (*port < 1 || *port > 65535) throw NetworkError("Invalid port " + text);
  return static_cast<std::uint16_t>(*port);
}

FtpsClient::FtpsClient(TlsConnector& connector, TlsObserver& observer)
    : connector_(connector), controlObserver_(observer), dataObserver_(observer) {}

// Each call overwrites the last, so after the handshake the final certificate reported is left for
// Open and Transfer to pass to check_.
void FtpsClient::ServerCertificateRecorder::OnCertificate(const Certificate& certificate,
                                                          const std::vector<Certificate>& chain) {
  // The server's own comes last.
  server_ = certificate;
  chain_ = chain;
  owner_.OnCertificate(certificate, chain);
}

void FtpsClient::ServerCertificateRecorder::OnTlsError(int code, bool fatal, bool remote) {
  owner_.OnTlsError(code, fatal, remote);
}

// Fetch the connection here for each operation and keep no reference past Close, which destroys
// it.
FtpControl& FtpsClient::Control() {
  // Past a reply it could not read, the connection answers nothing usable.
  if (control_ && control_->Broken()) Close();
  if (!control_) throw NotConnectedError("Not connected");
  return *control_;
}

FtpReply FtpsClient::ReadReply() { return Control().Read(Deadline::After(kSocketTimeout)); }

// control_ is set only at the end, so a failed connect, handshake or check leaves the client
// unconnected.
void FtpsClient::Open(const std::string& host, std::uint16_t port) {
  Close();
  controlObserver_.Clear();
  std::unique_ptr<TlsStream> stream =
      connector_.Connect(host, port, Deadline::After(kSocketTimeout));
  try {
    stream->Handshake(Deadline::After(kSocketTimeout), controlObserver_, nullptr);
  } catch (const NetworkError& error) {
    // A timeout too: the server did not complete the handshake either way.
    throw HandshakeError(error.what());
  }
  // Runs before Login can send a user name or password; if check_ throws, the local stream goes
  // with it.
  if (check_)
    check_(controlObserver_.ServerCertificate().value_or(Certificate{}), controlObserver_.Chain());
  control_ = std::make_unique<FtpControl>(std::move(stream));
  serverHasSize_ = false;
}

// Must be the first operation after Open: the greeting is still unread, and another command would
// take it for its own reply.
void FtpsClient::Login(const std::string& user, const std::string& password) {
  FtpControl& control = Control();
  FtpReply greeting = ReadReply();
  // 120 says the service will be ready later; the real greeting follows as a second reply.
  if (greeting.code == 120) greeting = ReadReply();
  Accept(greeting, {220}, kGreeting);
  // 230 means the user is in without a password, and PASS is skipped.
  const FtpReply userReply = control.Exchange("USER " + user, {230, 331}, kSocketTimeout);
  if (userReply.code == 331) {
    std::string command = "PASS " + password;
    const WipeAtExit wipeCommand(command);
    control.Exchange(command, {230}, kSocketTimeout, "PASS");
  }
  const Deadline deadline = Deadline::After(kSocketTimeout);
  // Not an Exchange, because a server that refuses FEAT can still be used: serverHasSize_ just
  // stays false.
  control.Send("FEAT", deadline);
  const FtpReply features = control.Read(deadline);
  serverHasSize_ = (features.code == 211 || features.code == 221) && NamesSize(features);
}

int FtpsClient::SendCommand(const std::string& line, std::initializer_list<int> accepted) {
  return Control().Exchange(line, accepted, kSocketTimeout).code;
}

// The reply is read although its code does not matter; left unread, it would be taken for the
// answer to the next command.
void FtpsClient::SendCommandAnyReply(const std::string& line) {
  FtpControl& control = Control();
  const Deadline deadline = Deadline::After(kSocketTimeout);
  control.Send(line, deadline);
  control.Read(deadline);
}

// PBSZ has to come before PROT. Its reply is not judged, but without a 200 to PROT P this throws.
void FtpsClient::ProtectData() {
  SendCommandAnyReply("PBSZ 0");
  SendCommand("PROT P", {200});
}

std::string FtpsClient::PrintWorkingDirectory() {
  const FtpReply reply = Control().Exchange("PWD", {257}, kSocketTimeout);
  return FromWireText(ParsePwdDirectory(reply.lines.front()));
}

// The server gets the name in wire text, while errors show it as the caller gave it; the other
// commands with names do the same.
void FtpsClient::ChangeWorkingDirectory(const std::string& directory) {
  Control().Exchange("CWD " + ToWireText(directory), {250}, kSocketTimeout, "CWD " + directory);
}

std::unique_ptr<TlsStream> FtpsClient::OpenDataConnection() {
  FtpControl& control = Control();
  const FtpReply reply = control.Exchange("PASV", {227}, kSocketTimeout);
  const auto port = ParsePasvPort(reply.lines.front());
  if (!port) throw FtpReplyError("Invalid reply to PASV: " + reply.Text());
  // Connects to the host the control connection already talks to and takes only the port from the
  // reply.
  return connector_.Connect(control.Stream().PeerAddress(), *port,
                            Deadline::After(kTransferTimeout));
}

// Owns the data connection so that it can close it before waiting for the final reply. `move` does
// the reading or writing and reports failure by throwing.
void FtpsClient::Transfer(std::unique_ptr<TlsStream> data, const std::string& command,
                          const std::string& shown, const std::function<void(TlsStream&)>& move) {
  FtpControl& control = Control();
  // Starts before the data handshake, so the time spent there counts against the wait for the
  // first reply.
  const Deadline replyDeadline = Deadline::After(kSocketTimeout);
  control.Send(command, replyDeadline);
  // The data connection's hello goes out with the command: the server
  // answers it once it has taken the connection, not a round trip after its
  // 125/150 has reached us.
  dataObserver_.Clear();
  std::exception_ptr helloFailure;
  try {
    data->StartHandshake(Deadline::After(kTransferTimeout), dataObserver_, &control.Stream());
  } catch (const NetworkError&) {
    // The reply to the command comes first: a refusal is the error that counts.
    helloFailure = std::current_exception();
  }
  // Outside the try on purpose: a refused command has no second reply, and waiting for one in
  // AbandonTransfer would only run into the timeout.
  Accept(control.Read(replyDeadline), {125, 150}, shown);
  try {
    if (helloFailure) std::rethrow_exception(helloFailure);
    data->FinishHandshake(Deadline::After(kTransferTimeout));
    // Comes before any data is moved; a throw from check_ is handled like any other failure of the
    // transfer.
    if (const auto& server = dataObserver_.ServerCertificate(); server && check_) {
      check_(*server, dataObserver_.Chain());
    }
    move(*data);
  } catch (...) {
    // Closed first, so that the server sees the transfer end and sends the reply AbandonTransfer
    // waits for.
    data.reset();
    AbandonTransfer();
    throw;
  }
  data.reset();
  // The data alone does not prove success: without 226 or 250 the transfer counts as failed.
  Accept(ReadReply(), {226, 250}, shown);
}

FtpsClient::ListingSummary FtpsClient::ReadListing(const TextLineHandler& onName) {
  Control().Exchange("TYPE A", {200}, kSocketTimeout);
  ListingSummary summary;
  Transfer(OpenDataConnection(), "NLST", "NLST", [&](TlsStream& data) {
    LineSplitter lines(onName);
    std::vector<char> buffer(kDataPieceSize);
    // The limit starts anew with each piece, so it bounds the silence between pieces and not the
    // whole listing. A read of 0 bytes is the end.
    while (const std::size_t got = data.Read(buffer, Deadline::After(kTransferTimeout))) {
      lines.Feed(std::string_view(buffer.data(), got));
      // Read to its end, the listing leaves the server's final reply in
      // order; a server that never ends it is not waited for.
      if (lines.Summary().bytesLeftUnread > kMaxListingDrain) {
        throw NetworkError("Listing of more than " + std::to_string(kMaxListingDrain) +
                           " bytes past its limits");
      }
    }
    lines.Finish();
    summary = lines.Summary();
  });
  return summary;
}

FtpsClient::Listing FtpsClient::ListNames() {
  Listing listing;
  listing.bytesLeftUnread =
      ReadListing([&](const std::string& name) { listing.names.push_back(name); }).bytesLeftUnread;
  return listing;
}

// The sink gets pieces before the total is known, so after a throw the caller may hold part of a
// file and must not take it as complete.
void FtpsClient::ReceiveFile(const std::string& name, const DataSink& sink) {
  const std::string wireName = ToWireText(name);
  FtpControl& control = Control();
  control.Exchange("TYPE I", {200}, kSocketTimeout);
  std::optional<std::uint64_t> expected;
  std::unique_ptr<TlsStream> data = OpenDataConnection();
  if (serverHasSize_) {
    // The refusals are accepted because SIZE is only a help: any code but 213 leaves `expected`
    // empty and the file is received without a length check.
    const FtpReply size = control.Exchange("SIZE " + wireName, {200, 213, 500, 501, 550},
                                           kSocketTimeout, "SIZE " + name);
    expected = SizeInReply(size);
  }
  std::uint64_t received = 0;
  Transfer(std::move(data), "RETR " + wireName, "RETR " + name, [&](TlsStream& stream) {
    std::vector<char> buffer(kDataPieceSize);
    while (const std::size_t got = stream.Read(buffer, Deadline::After(kTransferTimeout))) {
      // More than announced is not the file SIZE named: nothing of it is
      // taken, and the server keeps the file.
      if (expected && got > *expected - received) {
        throw NetworkError("File " + name + " longer than the " + std::to_string(*expected) +
                           " bytes SIZE announced");
      }
      sink(std::string_view(buffer.data(), got));
      received += got;
    }
  });
  // Catches a connection that ended early even though the server reported success.
  if (expected && received != *expected) {
    throw NetworkError("File " + name + " incomplete: " + std::to_string(received) + " of " +
                       std::to_string(*expected) + " bytes received");
  }
}

// Asks `source` to fill the buffer until it returns 0. The count comes back only after the server
// has confirmed the transfer.
std::uint64_t FtpsClient::SendFile(const std::string& name, const DataSource& source) {
  const std::string wireName = ToWireText(name);
  Control().Exchange("TYPE I", {200}, kSocketTimeout);
  std::uint64_t sent = 0;
  Transfer(OpenDataConnection(), "STOR " + wireName, "STOR " + name, [&](TlsStream& data) {
    std::vector<char> buffer(kDataPieceSize);
    while (const std::size_t got = source(buffer)) {
      sent += got;
      // Each slice has the whole silence limit: a slow line still gets on.
      for (std::size_t at = 0; at < got; at += kDataWriteSlice) {
        const std::size_t slice = std::min(kDataWriteSlice, got - at);
        data.Write(std::string_view(buffer.data() + at, slice), Deadline::After(kTransferTimeout));
      }
    }
    // Done inside the move, so that a failure here counts as a failed transfer.
    data.Shutdown(Deadline::After(kTransferTimeout));
  });
  return sent;
}

std::uint64_t FtpsClient::StoredSize(const std::string& name) {
  if (!serverHasSize_) throw UnusableSizeError("The server does not answer SIZE");
  FtpControl& control = Control();
  const Deadline deadline = Deadline::After(kSocketTimeout);
  // Sent without a list of accepted codes, since 550 and an unusable answer lead to different
  // errors below.
  control.Send("SIZE " + ToWireText(name), deadline);
  const FtpReply reply = control.Read(deadline);
  // Right after our STOR, "no such file" means another client deleted or
  // replaced it meanwhile: the file is not on the server.
  if (reply.code == 550)
    throw std::runtime_error("File " + name + " is not on the server: " + reply.Text());
  const auto size = SizeInReply(reply);
  if (!size) {
    // Later calls then fail at once without asking, and ReceiveFile stops asking too, until a new
    // Login finds SIZE again.
    serverHasSize_ = false;
    throw UnusableSizeError("Invalid reply to SIZE " + name + ": " + reply.Text());
  }
  return *size;
}

// The two commands are a pair with nothing in between: 350 says the server holds the old name and
// waits for the new one.
void FtpsClient::Rename(const std::string& from, const std::string& to) {
  FtpControl& control = Control();
  control.Exchange("RNFR " + ToWireText(from), {350}, kSocketTimeout, "RNFR " + from);
  control.Exchange("RNTO " + ToWireText(to), {250}, kSocketTimeout, "RNTO " + to);
}

void FtpsClient::DeleteFile(const std::string& name) {
  Control().Exchange("DELE " + ToWireText(name), {250}, kSocketTimeout, "DELE " + name);
}

// Reads the one reply the server still owes, whatever its code, so the next command gets its own.
// If none comes the connection is closed. Nothing is thrown from here, so Transfer's original
// error reaches the caller.
void FtpsClient::AbandonTransfer() {
  try {
    ReadReply();
  } catch (const std::exception&) {
    Close();
  }
}

// Drops the connection without a QUIT; does nothing when there is none.
void FtpsClient::Close() { control_.reset(); }

TlsSessionFacts FtpsClient::SessionFacts() { return Control().Stream().SessionFacts(); }

}  // namespace varto
