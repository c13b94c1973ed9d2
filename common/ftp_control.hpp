#pragma once
// The command/reply layer of the FTP control connection: command lines out,
// whole replies in, each wait bounded.
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>

#include "ftp_reply.hpp"
#include "tls_stream.hpp"

namespace varto {

// A reply outside the accepted set; its text names the command and the reply.
class FtpReplyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FtpControl {
 public:
  explicit FtpControl(std::unique_ptr<TlsStream> stream);

  TlsStream& Stream() { return *stream_; }

  // Sends the line with CR LF. Throws NetworkError.
  void Send(const std::string& line, Milliseconds timeout);

  // The next reply, from what has arrived already or from the connection.
  // Throws NetworkError on a timeout, a closed connection or a bad reply.
  FtpReply Read(Milliseconds timeout);

  // Send, then Read; throws FtpReplyError when the code is not accepted.
  // `shown` stands for the command in errors (a password is not shown).
  FtpReply Exchange(const std::string& line, std::initializer_list<int> accepted,
                    Milliseconds timeout, const std::string& shown = {});

 private:
  std::unique_ptr<TlsStream> stream_;
  FtpReplyReader reader_;
};

// Throws FtpReplyError unless the reply's code is one of the accepted.
void Accept(const FtpReply& reply, std::initializer_list<int> accepted, const std::string& after);

}  // namespace varto
